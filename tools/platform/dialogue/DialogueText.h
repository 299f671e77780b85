// Readable lines for the dialogue's events (request, exchange, message,
// ack-dropped); an empty text for any other event.
#pragma once

#include <string>

#include "tools/platform/dialogue/Events.h"

namespace vantrel::platform {

std::string render_dialogue_text(const common::Event& event);

}  // namespace vantrel::platform
