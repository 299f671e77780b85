/*
 * Takes a driver object from creation to destruction and passes the script's commands and
 * collection cycles to it. Start has to succeed first: until then, and again after stop, command
 * and collect return -1 without touching the plug-in. Results go to the console as they come, and
 * after a command the observers learn whether it took a frame or changed the key.
 */
#include "tools/hostrt/HostRuntime.h"

#include "hj212/frame/Sm4.h"
#include "tools/hostrt/GetDataCommand.h"
#include "tools/hostrt/SetKeyCommand.h"

#include <algorithm>

#include "tools/hostrt/StoredConfigWriter.h"

namespace vantrel::host {

void populate_database(const Project& project, standin::InMemoryRtdb& db) {
    for (const Variable& v : project.variables) {
        if (v.type == DT_INT) db.AddInt(v.name, v.int_value);
        else if (v.type == DT_DOUBLE) db.AddDouble(v.name, v.double_value);
        else db.AddString(v.name, v.text_value);
    }
    for (const Channel& c : project.channels) db.AddChannel(c.channel, c.type);
}

// The driver gets the codes as an array indexed by channel number, so gaps must be filled.
// Channels 0 and 3 give four entries, with 0 at 1 and 2; if a channel is listed twice, the later
// entry wins.
std::vector<int> collect_codes(const Project& project) {
    int count = 0;
    for (const Channel& c : project.channels) count = std::max(count, c.channel + 1);
    std::vector<int> codes(static_cast<size_t>(count), 0);
    for (const Channel& c : project.channels) codes[static_cast<size_t>(c.channel)] = c.collect;
    return codes;
}

HostRuntime::HostRuntime(const Project& project, const PluginLoader& plugin, IDevRtdbCtrl& db, ICommunication& link,
                         Console& console)
    : _project(project), _plugin(plugin), _db(db), _link(link), _console(console), _codes(collect_codes(project)) {}

HostRuntime::~HostRuntime() { stop(); }

bool HostRuntime::start() {
    _ctrl = _plugin.create()(_project.device.c_str(), &_db);
    _console.host("CreateDeviceCtrl", _ctrl ? 0 : -1);
    if (!_ctrl) {
        _console.error("the plug-in created no driver object");
        return false;
    }
    _console.host("GetInterfaceVersion", _plugin.interface_version()(kHostInterfaceVersion, _ctrl));
    const std::vector<unsigned char> stored = write_stored_config(_project.config);
    // The results of this call and the next are reported but not judged: start returns true even
    // when they signal an error.
    _console.host("InitDevice", _ctrl->InitDevice(stored.data(), static_cast<int>(stored.size())));
    _console.host("UpdataCommunication", _ctrl->UpdataCommunication(&_link));
    return true;
}

int HostRuntime::command(const std::string& text, bool fold) {
    if (!_ctrl) return -1;
    // Before it runs: a key it names is hidden from the first line on.
    _console.learn_command(text);
    const int result = _ctrl->DevIOCtrl(text.c_str());
    _console.command(text, result, fold);
    // Has to run before another command, because it reads the Left variable this one has just
    // written.
    if (_on_take && frame_taken_by(text, result, _db)) _on_take();
    std::string key;
    if (result == 0 && _on_key && key_set_by(text, _db, key)) _on_key(key);
    // The observer receives a reference to this string, so one that needs the key later must have
    // copied it before returning.
    if (!key.empty()) HJ::wipe_bytes(&key[0], key.size());
    return result;
}

int HostRuntime::collect() {
    if (!_ctrl) return -1;
    // With no codes the driver does nothing, not even start receiving, so a
    // project without channels still passes one code.
    static constexpr int kNoChannel = 0;
    const int* codes = _codes.empty() ? &kNoChannel : _codes.data();
    const int count = _codes.empty() ? 1 : static_cast<int>(_codes.size());
    const int result = _ctrl->CollectDevData(codes, count);
    _console.collect(result);
    return result;
}

void HostRuntime::stop() {
    if (!_ctrl) return;
    _console.host("CleanupDevice", _ctrl->CleanupDevice());
    _console.host("DestroyDeviceCtrl", _plugin.destroy()(_ctrl));
    // Makes a second stop do nothing, which matters because the destructor calls stop again after
    // an explicit one.
    _ctrl = nullptr;
}

}  // namespace vantrel::host
