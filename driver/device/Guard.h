// Keeps exceptions on the driver's side of the host interface: the host
// only understands result codes.
#pragma once

#include <new>

#include "hostbridge/ResultCodes.h"

namespace vantrel {

// Runs body() and returns its code; any exception (in practice a failed
// allocation or thread start) becomes kNoResources.
template <class Body>
int Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return kNoResources;
    }
}

}  // namespace vantrel
