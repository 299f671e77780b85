// The entry every device command and channel write goes through.
#pragma once

#include "host/classkit/CArray.h"
#include "host/classkit/CStringArray.h"
#include "hostbridge/TavoData.h"

namespace tavo_device {
// Runs one command text on the device's link object and leaves the outcome
// in values[0]; paces the caller to at least about 5 ms per call. Returns 0.
int SvrDevIOCtrl(TAVO_DATA& data, CString& command, CArray<double, double>& values, CStringArray& texts);
}  // namespace tavo_device
