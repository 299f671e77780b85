// The host context record the device commands work on.
#pragma once

struct TAVO_DATA;

namespace HJ {

class HJ212_system;

// The driver's record behind _host_data; a link object not yet tied to a
// driver gets a detached record without database or link, so every input
// resolves to the empty text and every write fails, as with no database.
TAVO_DATA& command_host(HJ212_system& system);

}  // namespace HJ
