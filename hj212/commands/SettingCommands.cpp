// The setting commands of HJ 212-2025 stations: SetKey, SetEncoding and
// SetEncrypted. Each reads its first argument like any input and writes 0
// (taken) or -1 (refused, the setting as it was) to its second.
#include <cstring>

#include "hj212/commands/CommandHost.h"
#include "hj212/commands/Hj212System.h"
#include "hj212/commands/HostVars.h"
#include "hj212/frame/CpCipher.h"

namespace HJ {

namespace {

// ASCII letters compared without case; no locale involved.
bool same_letters(const std::string& text, const char* name) {
    // Equal lengths keep name[i] within the name in the loop below.
    if (text.size() != std::strlen(name)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char a = text[i];
        // Only the text is raised to upper case, so name must be passed in upper case: "gb18030"
        // matches "GB18030".
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (a != name[i]) return false;
    }
    return true;
}

// Overwrites the characters in place, so it has to run while the string still holds them; an empty
// string has nothing to overwrite.
void wipe(std::string& text) {
    if (!text.empty()) wipe_bytes(&text[0], text.size());
}

}  // namespace

// Keeps the sending cipher and the receive key in step: both change together or, for a refused
// key, neither does.
int HJ212_system::_cmd_set_key(const std::vector<std::string>& args) {
    TAVO_DATA& host = command_host(_host_data);
    std::string text;
    get_value_by_name(host, args[0], text);
    bool taken = true;
    if (text.empty()) {
        // Empty text is accepted as removing the key: Send tests has_key before it encrypts, so
        // segments then go out plain.
        _upload.has_key = false;
        _upload.cipher = Sm4(UploadSettings::kNoKey);
        set_receive_key(nullptr);
    } else {
        unsigned char key[Sm4::kKeySize];
        taken = parse_sm4_key(text, key);
        if (taken) {
            _upload.cipher = Sm4(key);
            _upload.has_key = true;
            set_receive_key(key);
        }
        // Runs for a refused key too; the cipher and the receive side have been given the key by
        // now.
        wipe_bytes(key, sizeof key);
    }
    // The script's text is the key itself, so this copy is wiped as well, after its last use.
    wipe(text);
    set_value_by_name(host, args[1], taken ? 0 : -1);
    return 0;
}

// Takes effect from the next Send, which converts the segment before it computes the length field
// and CRC.
int HJ212_system::_cmd_set_encoding(const std::vector<std::string>& args) {
    TAVO_DATA& host = command_host(_host_data);
    std::string name;
    get_value_by_name(host, args[0], name);
    bool taken = true;
    if (same_letters(name, "GB18030")) _upload.encoding = WireEncoding::Gb18030;
    else if (same_letters(name, "UTF-8") || same_letters(name, "UTF8")) _upload.encoding = WireEncoding::Utf8;
    else taken = false;
    set_value_by_name(host, args[1], taken ? 0 : -1);
    return 0;
}

// Changes only which CNs are encrypted; without a key Send encrypts none of them.
int HJ212_system::_cmd_set_encrypted(const std::vector<std::string>& args) {
    TAVO_DATA& host = command_host(_host_data);
    std::string list;
    get_value_by_name(host, args[0], list);
    const bool taken = _upload.encrypted.parse(list);
    set_value_by_name(host, args[1], taken ? 0 : -1);
    return 0;
}

}  // namespace HJ
