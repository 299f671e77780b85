// Fuzzes the device-command entry: script texts and channel writes against a
// host database with variables of every type, through a CDevCtrl.
//
// Input: one control byte, then lines. Control bits: 0 a link is handed
// over; 1 the first collect releases the receive thread, which reads the
// first line as link bytes (every "\r" standing for "\r\n"); 2 the lines
// are channel writes instead of commands (first byte of a line: type and
// channel, the rest the value).
#include <sched.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "driver/device/DevCtrl.h"
#include "standin/hosttools/HostClock.h"
#include "standin/rtdb/InMemoryRtdb.h"

namespace {

// A link that hands out one chunk and then nothing. Once empty it yields the
// core: the receive thread spins on ReadData, and a spinning thread would
// take the core the commands run on.
class OneShotLink final : public ICommunication {
public:
    explicit OneShotLink(std::string bytes) : _bytes(std::move(bytes)) {}
    int WriteData(const unsigned char*, int* length, int) override { return length && *length >= 0 ? 1 : 0; }
    int ReadData(char* buffer, int* length, int) override {
        std::unique_lock<std::mutex> lock(_mutex);
        if (_bytes.empty()) {
            if (length) *length = 0;
            lock.unlock();
            sched_yield();
            return 0;
        }
        const int capacity = length ? *length : 0;
        int n = static_cast<int>(_bytes.size()) < capacity ? static_cast<int>(_bytes.size()) : capacity;
        if (n > 0) std::memcpy(buffer, _bytes.data(), static_cast<std::size_t>(n));
        _bytes.erase(0, static_cast<std::size_t>(n));
        if (length) *length = 0;
        return n;
    }
    int SetDeviceName(const char*) override { return 0; }
    int GetCommType() override { return 1; }
    int SetTimeout(int) override { return 0; }

private:
    std::mutex _mutex;
    std::string _bytes;
};

void no_sleep(int, int) {}

void populate(vantrel::standin::InMemoryRtdb& db) {
    db.AddInt("I", 42);
    db.AddInt("N", 0);
    db.AddDouble("D", 12.5);
    db.AddString("S", "##0021ST=32;CN=2011;CP=&&&&3480\r\n");
    db.AddString("Cp", "DataTime=20240101000000;w01018-Rtd=1.5,w01018-Flag=N");
    db.AddString("T", "ST=32;CN=2011;CP=&&DataTime=I;w01018-Rtd=D&&");
    db.AddString("Out", "");
    db.AddUntyped("U", 7);
    for (int c = 0; c < 4; ++c) db.AddChannel(c, c == 0 ? DT_INT : c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    HostClock_Override(nullptr, &no_sleep);
    const unsigned control = data[0];
    std::vector<std::string> lines;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t start = 0;
    while (start <= rest.size() && lines.size() < 32) {
        std::size_t end = rest.find('\n', start);
        if (end == std::string::npos) end = rest.size();
        lines.push_back(rest.substr(start, end - start));
        start = end + 1;
    }

    vantrel::standin::InMemoryRtdb db;
    populate(db);
    std::string link_bytes;
    if ((control & 2u) && !lines.empty()) {
        for (char ch : lines[0]) {
            link_bytes += ch;
            if (ch == '\r') link_bytes += '\n';
        }
    }
    OneShotLink link(link_bytes);
    CDevCtrl dev("Fuzz", &db);
    static const unsigned char config[] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    dev.InitDevice(config, sizeof config);
    if (control & 1u) dev.UpdataCommunication(&link);
    if (control & 2u) {
        const int codes[4] = {3, 3, 3, 3};
        dev.CollectDevData(codes, 4);
    }
    for (const std::string& line : lines) {
        if (control & 4u) {
            if (line.empty()) continue;
            const unsigned head = static_cast<unsigned char>(line[0]);
            const DATATYPE type = static_cast<DATATYPE>(head & 3u) + 1;  // 1..4
            const int channel = static_cast<int>(head >> 2) - 8;         // some negative
            std::string value = line.substr(1);
            value.resize(value.size() < 8 ? 8 : value.size(), '\0');
            dev.WriteChannel(channel, type, &value[0]);
        } else {
            dev.DevIOCtrl(line.c_str());
        }
    }
    const int codes[2] = {3, 0};
    dev.CollectDevData(codes, 2);
    dev.CleanupDevice();
    return 0;
}
