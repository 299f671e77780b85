// The runtime's type code of a host variable or channel.
#pragma once

// A plain int rather than an enum: callers preset it to values outside the
// known codes (-2, 0) and the runtime may leave such values in it.
typedef int DATATYPE;

enum : int {
    DT_INT = 1,     // 32-bit signed integer
    DT_DOUBLE = 2,  // double
    DT_STRING = 3,  // text
};
