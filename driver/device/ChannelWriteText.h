// The command text a channel write becomes.
#pragma once

#include "host/DataType.h"
#include "host/classkit/CString.h"

namespace vantrel {

// "TAVO_WRITE(<channel+1>=<value>)" by type: 1 reads an int, 2 a double,
// 3 the characters themselves; any other type gives the empty text. The
// channel number counts from 1 and is computed in 64 bits, so INT_MAX gives
// 2147483648. value must not be null.
CString ChannelWriteText(int channel, DATATYPE type, const void* value);

}  // namespace vantrel
