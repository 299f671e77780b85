// The host context record the device commands work on.
#pragma once

struct TAVO_DATA;

namespace HJ {

// The driver's record behind a link object's host data; one not yet tied to
// a driver gets a detached record without database or link, so every input
// resolves to the empty text and every write fails, as with no database.
TAVO_DATA& command_host(TAVO_DATA* host_data);

}  // namespace HJ
