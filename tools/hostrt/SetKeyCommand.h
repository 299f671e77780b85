// The key a SetKey(Key,Ok) command gave the driver, read back the way the
// driver reads it: Key's value when it names a host variable, its own text
// otherwise; taken only when the driver wrote 0 to Ok. The host needs it to
// cut the delivered bytes as the driver does once a key is set.
#pragma once

#include <string>

class IDevRtdbCtrl;

namespace vantrel::host {

// True for a SetKey command whose Ok reads 0, with the key text it set
// (empty: the key was removed).
bool key_set_by(const std::string& command, IDevRtdbCtrl& db, std::string& key_text);

}  // namespace vantrel::host
