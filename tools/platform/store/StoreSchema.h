// The store's file: created on first use, recognised by its application id
// and schema version, and never written when it is not one of ours.
#pragma once

#include <cstdint>
#include <string>

#include "tools/platform/store/StoreSql.h"

namespace vantrel::platform {

// "VTRL": marks a SQLite file as this platform's store.
constexpr int kStoreApplicationId = 0x5654524C;
constexpr int kStoreSchemaVersion = 1;

// The write-ahead log is folded back into the store (a checkpoint) once it
// holds this many pages, and cut back to kStoreWalLimitBytes after; the
// writer empties it when it has been idle for a second. So with
// transactions under 1 MiB (an upload is one of 20 to 80 KB) it stays
// under kStoreWalBoundBytes.
constexpr int kStoreWalCheckpointPages = 256;
constexpr std::int64_t kStoreWalLimitBytes = 1 << 20;
constexpr std::uintmax_t kStoreWalBoundBytes = 2u << 20;

// Opens path for writing: a missing or empty file gets the schema; a store
// of the current version is taken as it is. Anything else (not SQLite,
// another program's database, a newer or unknown version) is refused with a
// message, and the file is left as it was.
bool open_store_file(SqlDb& db, const std::string& path, std::string& error);
// Opens an existing store of the current version read-only.
bool open_store_for_reading(SqlDb& db, const std::string& path, std::string& error);

}  // namespace vantrel::platform
