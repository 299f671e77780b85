// Arbitrary stored-configuration bytes through the archive and the reader,
// as InitDevice reads them (a short stream is padded with zero bytes by the
// archive, so a hostile row count reads hundreds of zero rows).
#include <cstddef>
#include <cstdint>

#include "fuzz/StoredConfigRun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    return storedconfig::read_stored_config(bytes, size);
}
