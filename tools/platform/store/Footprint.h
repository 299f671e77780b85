// What a queued frame record or event holds in memory, for the store's
// queue bound: the record's own size, the heap its strings and vectors
// took, and the allocator's overhead per block.
#pragma once

#include <cstddef>

#include "tools/common/EventText.h"
#include "tools/common/FrameRecord.h"

namespace vantrel::platform {

std::size_t footprint(const common::FrameRecord& record);
// An event kept as JSON (an exchange, a connect): an estimate from its text.
std::size_t footprint(const common::Event& event);

}  // namespace vantrel::platform
