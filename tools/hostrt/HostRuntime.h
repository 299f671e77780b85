// Drives one driver object the way the panel's runtime does: create,
// version handshake, stored configuration, link, collection cycle, device
// commands, clean-up. Every call is made from the one thread that owns this
// object, so calls on the driver object never overlap.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/ICommunication.h"
#include "host/IDeviceCtrl.h"
#include "standin/rtdb/InMemoryRtdb.h"
#include "tools/hostrt/Console.h"
#include "tools/hostrt/PluginLoader.h"
#include "tools/hostrt/ProjectFile.h"

namespace vantrel::host {

// The host's interface version announced to the plug-in.
constexpr int kHostInterfaceVersion = 1;

// Declares the project's variables and channels in the database.
void populate_database(const Project& project, standin::InMemoryRtdb& db);
// The collect code of every channel 0..max, 0 where the project has none.
std::vector<int> collect_codes(const Project& project);

class HostRuntime {
public:
    HostRuntime(const Project& project, const PluginLoader& plugin, IDevRtdbCtrl& db, ICommunication& link,
                Console& console);
    ~HostRuntime();  // Stop()
    HostRuntime(const HostRuntime&) = delete;
    HostRuntime& operator=(const HostRuntime&) = delete;

    // Create .. UpdataCommunication; false (with the reason reported) when
    // the plug-in gives no driver object.
    bool start();
    // fold: a repeat may be folded in readable output (not for typed commands).
    int command(const std::string& text, bool fold = true);
    int collect();
    // Told the key text of each SetKey the driver took (empty: removed).
    void on_key(std::function<void(const std::string&)> seen) { _on_key = std::move(seen); }
    // Told of each command that took a frame from the driver's queue.
    void on_take(std::function<void()> seen) { _on_take = std::move(seen); }
    // CleanupDevice, DestroyDeviceCtrl; safe to call twice.
    void stop();

private:
    const Project& _project;
    const PluginLoader& _plugin;
    IDevRtdbCtrl& _db;
    ICommunication& _link;
    Console& _console;
    std::vector<int> _codes;
    IDeviceCtrl* _ctrl = nullptr;
    std::function<void(const std::string&)> _on_key;
    std::function<void()> _on_take;
};

}  // namespace vantrel::host
