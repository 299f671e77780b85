#include "tools/platform/store/Footprint.h"

#include <string>
#include <utility>
#include <vector>

namespace vantrel::platform {

namespace {

// glibc's malloc rounds a block up and keeps a word before it.
constexpr std::size_t kBlockOverhead = 16;
// A shared record: make_shared's control block and allocation.
constexpr std::size_t kSharedOverhead = 32;

// The heap a string took beyond its own object (none while it fits the
// short-string buffer).
std::size_t heap(const std::string& s) {
    const char* inside = reinterpret_cast<const char*>(&s);
    const bool local = s.data() >= inside && s.data() < inside + sizeof s;
    return local ? 0 : s.capacity() + 1 + kBlockOverhead;
}

template <class T>
std::size_t vector_heap(const std::vector<T>& v) {
    return v.capacity() == 0 ? 0 : v.capacity() * sizeof(T) + kBlockOverhead;
}

std::size_t heap(const common::Items& items) {
    std::size_t n = vector_heap(items);
    for (const auto& item : items) n += heap(item.first) + heap(item.second);
    return n;
}

std::size_t heap(const std::vector<std::string>& strings) {
    std::size_t n = vector_heap(strings);
    for (const auto& s : strings) n += heap(s);
    return n;
}

std::size_t heap(const common::DecodedSegment& s) { return heap(s.fields) + heap(s.cp) + heap(s.bare); }

}  // namespace

std::size_t footprint(const common::FrameRecord& r) {
    std::size_t n = sizeof r + kSharedOverhead + heap(r.bytes);
    const common::FrameDescription& d = r.description;
    n += heap(d.check.reason) + heap(d.check.crc) + heap(d.check.crc_expected);
    n += heap(d.segment) + heap(d.warnings);
    if (r.wire) n += heap(*r.wire);
    for (const std::string* s : {&r.qn, &r.st, &r.cn, &r.pw, &r.mn, &r.flag_text, &r.data_time}) n += heap(*s);
    n += vector_heap(r.items);
    for (const common::RecordItem& i : r.items)
        n += heap(i.key) + heap(i.code) + heap(i.field) + heap(i.value) + heap(i.unit);
    return n;
}

std::size_t footprint(const common::Event& event) {
    // A parsed object takes several times its text: a node per member and
    // a string per key and value.
    return 4 * event.dump().size() + 256;
}

}  // namespace vantrel::platform
