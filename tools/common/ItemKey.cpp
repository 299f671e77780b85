/*
 * Cuts a key at its first '-' and uses has_field to tell "w01018-" from "w01018", since both leave
 * field empty.
 */
#include "tools/common/ItemKey.h"

namespace vantrel::common {

ItemKey split_item_key(const std::string& key) {
    ItemKey k;
    const std::size_t dash = key.find('-');
    if (dash == std::string::npos) {
        k.code = key;
        return k;
    }
    k.code = key.substr(0, dash);
    k.field = key.substr(dash + 1);
    k.has_field = true;
    return k;
}

}  // namespace vantrel::common
