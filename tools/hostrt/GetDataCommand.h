// Whether a device command took a frame from the driver's queue, read from
// the command and its outputs: the host counts the frames the driver holds
// to tell which ones a full queue dropped before the script took them.
#pragma once

#include <string>

class IDevRtdbCtrl;

namespace vantrel::host {

// True for a GetData(Frame,Left) the driver ran that found a frame: Left
// reads 0 or more after a result of 0. After "could not write an output
// variable" the driver took the oldest frame if it had one, which the
// command's outputs no longer tell: true as well.
bool frame_taken_by(const std::string& command, int result, IDevRtdbCtrl& db);

}  // namespace vantrel::host
