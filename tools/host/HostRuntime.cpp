/*
 * Takes one driver object through its life: Start creates and initialises it, Command and Collect
 * call it, Stop cleans it up and destroys it. The results are reported to the console. m_ctrl
 * marks the state: while it is null, Command and Collect return -1 and Stop does nothing.
 */
#include "tools/host/HostRuntime.h"

#include <algorithm>

#include "tools/host/StoredConfigWriter.h"

namespace hostrt {

void PopulateDatabase(const Project& project, testhost::InMemoryRtdb& db) {
    for (const Variable& v : project.variables) {
        if (v.type == DT_INT) db.AddInt(v.name, v.intValue);
        else if (v.type == DT_DOUBLE) db.AddDouble(v.name, v.doubleValue);
        else db.AddString(v.name, v.textValue);
    }
    for (const Channel& c : project.channels) db.AddChannel(c.channel, c.type);
}

// The index is the channel number, so channels 0 and 3 give four codes, with 0 at places 1 and 2.
// If a channel is listed twice, the later entry wins. Numbers must not be negative.
std::vector<int> CollectCodes(const Project& project) {
    int count = 0;
    for (const Channel& c : project.channels) count = std::max(count, c.channel + 1);
    std::vector<int> codes(static_cast<size_t>(count), 0);
    for (const Channel& c : project.channels) codes[static_cast<size_t>(c.channel)] = c.collect;
    return codes;
}

HostRuntime::HostRuntime(const Project& project, const PluginLoader& plugin, IDevRtdbCtrl& db, ICommunication& link,
                         Console& console)
    : m_project(project),
      m_plugin(plugin),
      m_db(db),
      m_link(link),
      m_console(console),
      m_codes(CollectCodes(project)) {}

// Stop still uses the plug-in and the console, so both must outlive this object.
HostRuntime::~HostRuntime() { Stop(); }

bool HostRuntime::Start() {
    m_ctrl = m_plugin.create()(m_project.device.c_str(), &m_db);
    // The call returns a pointer, so 0 and -1 are made up here for the report.
    m_console.Host("CreateDeviceCtrl", m_ctrl ? 0 : -1);
    if (!m_ctrl) {
        m_console.Error("the plug-in created no driver object");
        return false;
    }
    m_console.Host("GetInterfaceVersion", m_plugin.interfaceVersion()(kHostInterfaceVersion, m_ctrl));
    const std::vector<unsigned char> stored = WriteStoredConfig(m_project.config);
    // This result and the next are reported but do not make Start fail.
    m_console.Host("InitDevice", m_ctrl->InitDevice(stored.data(), static_cast<int>(stored.size())));
    m_console.Host("UpdataCommunication", m_ctrl->UpdataCommunication(&m_link));
    return true;
}

int HostRuntime::Command(const std::string& text, bool fold) {
    if (!m_ctrl) return -1;
    const int result = m_ctrl->DevIOCtrl(text.c_str());
    m_console.Command(text, result, fold);
    return result;
}

int HostRuntime::Collect() {
    if (!m_ctrl) return -1;
    // With no codes the driver does nothing, not even start receiving, so a
    // project without channels still passes one code.
    static const int kNoChannel = 0;
    const int* codes = m_codes.empty() ? &kNoChannel : m_codes.data();
    const int count = m_codes.empty() ? 1 : static_cast<int>(m_codes.size());
    const int result = m_ctrl->CollectDevData(codes, count);
    m_console.Collect(result);
    return result;
}

void HostRuntime::Stop() {
    if (!m_ctrl) return;
    m_console.Host("CleanupDevice", m_ctrl->CleanupDevice());
    m_console.Host("DestroyDeviceCtrl", m_plugin.destroy()(m_ctrl));
    // Makes a second Stop harmless, such as the destructor's after an explicit one.
    m_ctrl = nullptr;
}

}  // namespace hostrt
