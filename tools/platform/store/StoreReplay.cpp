/*
 * Loads the frames of a store into memory in id order, replacing each arrival time with its
 * distance from the first frame's.
 */
#include "tools/platform/store/StoreReplay.h"

#include "tools/common/RegularFile.h"
#include "tools/platform/store/StoreSchema.h"

namespace vantrel::platform {

bool load_stored_run(const std::string& path, std::vector<ReplayFrame>& out, std::string& error) {
    SqlDb db;
    if (!open_store_for_reading(db, path, error)) return false;
    SqlStatement s(db.handle(), "SELECT ms, raw FROM frames ORDER BY id");
    out.clear();
    std::int64_t first = 0;
    std::size_t bytes = 0;
    while (s.step() == SQLITE_ROW) {
        const std::int64_t ms = s.integer(0);
        if (out.empty()) first = ms;
        // Frames stored at ms 5000 and 5250 get 0 and 250.
        out.push_back(ReplayFrame{ms - first, s.text(1)});
        bytes += out.back().bytes.size();
        // Checked after each frame, so memory exceeds the limit by one frame at most; `out` keeps
        // the frames read so far.
        if (bytes > kMaxCaptureBytes) {
            error = path + " holds more than " + common::size_in_words(kMaxCaptureBytes) + " of frames";
            return false;
        }
    }
    if (out.empty()) {
        error = path + " holds no frame";
        return false;
    }
    return true;
}

}  // namespace vantrel::platform
