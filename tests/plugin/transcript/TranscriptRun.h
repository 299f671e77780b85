// The fixed run: a device made through the plug-in's exports, the input
// groups delivered on a scripted link and taken out of the queue, the
// upload commands, malformed and unknown commands, cleanup. Everything the
// plug-in answers or writes goes into the transcript.
#pragma once

#include <string>
#include <vector>

#include "host/IDeviceCtrl.h"
#include "tests/support/PublicFrames.h"

namespace transcript {

struct PluginExports {
    CreateDeviceCtrlFn create = nullptr;
    GetInterfaceVersionFn version = nullptr;
    DestroyDeviceCtrlFn destroy = nullptr;
};

// The transcript text; false (with the reason in error) when the run could
// not be finished, such as a link the plug-in never drained.
bool run_transcript(const PluginExports& plugin, const std::vector<vantrel::testsupport::PublicFrame>& frames,
                    std::string& text, std::string& error);

}  // namespace transcript
