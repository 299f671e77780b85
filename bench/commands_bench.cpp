// The device commands' own work, without the host's 5 ms pacing: each
// command runs through the dispatcher against an in-memory host database,
// next to its parts alone so that the figures say what dominates.
#include <benchmark/benchmark.h>

#include <string>

#include "hj212/commands/Gb18030.h"
#include "hj212/commands/Hj212System.h"
#include "hj212/commands/PickValue.h"
#include "hj212/commands/TemplateFiller.h"
#include "hj212/frame/Crc.h"
#include "hostbridge/DevRtdb.h"
#include "hostbridge/ParamAccess.h"
#include "hostbridge/TavoData.h"
#include "standin/rtdb/InMemoryRtdb.h"

namespace {

// A link that accepts every write and keeps nothing.
class NullLink final : public ICommunication {
public:
    int WriteData(const unsigned char*, int* length, int) override {
        // Only the requested length is added up; the data is not looked at and *length stays as it
        // came.
        bytes += static_cast<std::size_t>(*length);
        return 1;
    }
    int ReadData(char*, int* length, int) override {
        *length = 0;
        return 0;
    }
    int SetDeviceName(const char*) override { return 0; }
    int GetCommType() override { return 1; }
    int SetTimeout(int) override { return 0; }
    virtual ~NullLink() = default;
    std::size_t bytes = 0;
};

// The record points at members of the same object, so a copied Host would have a record pointing
// into the original.
struct Host {
    Host() {
        data.m_pRtdb = &rtdb;
        data.GetParamType_Fun = &CParamAccess::GetParamType_Fun;
        data.GetParamValue_Fun = &CParamAccess::GetParamValue_Fun;
        data.m_pComm = &link;
        dev.m_dwArParam.SetSize(kDevParamCount);
        data.m_pDevData = &dev;
        system.set_host_data(&data);
    }
    // dev is a member and not a heap object, so the record lets go of it before either is
    // destroyed.
    ~Host() { data.m_pDevData = nullptr; }
    // Declared before rtdb, which takes its address: members are initialised in this order.
    vantrel::standin::InMemoryRtdb db;
    CDevRtdb rtdb{&db};
    NullLink link;
    CDevData dev;
    HJ::HJ212_system system;
    TAVO_DATA data;
};

// "ST=32;CN=2011;MN=Station;CP=&&DataTime=Now;w01001-Rtd=V01,..." with 20 items.
std::string template20(Host* host) {
    std::string text = "ST=32;CN=2011;MN=Station;CP=&&DataTime=Now";
    // With a host, the variables that the template names are created too; with null, only the text
    // is built.
    if (host) {
        host->db.AddString("Station", "A1B2C3D4E5F6");
        host->db.AddString("Now", "20240101120000");
    }
    for (int i = 1; i <= 17; ++i) {
        // Two digits keep all names equally long: i = 3 gives ";w01003-Rtd=V03", and V03 holds
        // 15.5.
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        text += ";w010" + n + "-Rtd=V" + n;
        if (host) host->db.AddDouble("V" + n, 12.5 + i);
    }
    return text + "&&";
}

// A 1 KB data segment of mixed text, about a fifth of it Chinese.
std::string segment_1k() {
    std::string s = "ST=32;CN=2011;MN=A1B2C3;CP=&&DataTime=20240101120000";
    int i = 0;
    // The size is tested before each item is added, so the last one runs past the limit: with the
    // closing pair the segment has 1027 bytes. The throughput figures count it as 1000.
    while (s.size() < 1000) {
        s += ";a" + std::to_string(i) + "-Rtd=" + std::to_string(i * 7 % 100) + ".5";
        // Every fourth item adds two three-byte UTF-8 characters, so the conversion meets more
        // than ASCII.
        if (++i % 4 == 0) s += ",a-Info=\xe6\xb5\x8b\xe8\xaf\x95";
    }
    return s + "&&";
}

void BM_MakeProtocol20Items(benchmark::State& state) {
    Host host;
    // The command's arguments are names of database variables: T holds the template, R is for the
    // result. The inner call also adds the variables that the template refers to.
    host.db.AddString("T", template20(&host));
    host.db.AddString("R", "");
    for (auto _ : state) benchmark::DoNotOptimize(host.system.execute_device_cmd("MakeProtocol(T,R)"));
    // One item here is one whole command, so the rate is commands per second and not template
    // entries.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MakeProtocol20Items);

// The filler alone, with lookups that cost nothing.
void BM_FillTemplate20ItemsOnly(benchmark::State& state) {
    const std::string text = template20(nullptr);
    const auto lookup = [](const std::string& name) { return name + "1"; };
    for (auto _ : state) benchmark::DoNotOptimize(HJ::fill_template(text, lookup));
}
BENCHMARK(BM_FillTemplate20ItemsOnly);

// BM_Gb18030Convert1K and BM_Crc1K run on the same segment, so their times can be set against this
// one to see what share conversion and CRC have.
void BM_Send1K(benchmark::State& state) {
    Host host;
    host.db.AddString("D", segment_1k());
    host.db.AddInt("S", 0);
    for (auto _ : state) benchmark::DoNotOptimize(host.system.execute_device_cmd("Send(D,S)"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_Send1K);

void BM_Gb18030Convert1K(benchmark::State& state) {
    const std::string segment = segment_1k();
    // Lives outside the loop, so its storage can be used again by later iterations.
    std::string out;
    for (auto _ : state) benchmark::DoNotOptimize(HJ::utf8_to_gb18030(segment, out));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_Gb18030Convert1K);

// Opening and closing the converter, which every Send does once.
void BM_Gb18030OpenOnly(benchmark::State& state) {
    const std::string empty;
    std::string out;
    for (auto _ : state) benchmark::DoNotOptimize(HJ::utf8_to_gb18030(empty, out));
}
BENCHMARK(BM_Gb18030OpenOnly);

void BM_Crc1K(benchmark::State& state) {
    const std::string segment = segment_1k();
    for (auto _ : state) benchmark::DoNotOptimize(HJ::do_crc_check(segment));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_Crc1K);

void BM_GetValue1KFrame(benchmark::State& state) {
    Host host;
    // The length digits and the CRC are fixed text, not worked out from the segment, so this frame
    // serves the key search and not the receive path.
    std::string frame = "##1000" + segment_1k() + "ABCD\r\n";
    host.db.AddString("Frame", frame);
    host.db.AddString("V", "");
    host.db.AddInt("F", 0);
    // A key near the end: the search runs over most of the frame.
    for (auto _ : state) benchmark::DoNotOptimize(host.system.execute_device_cmd("GetValue(Frame,a60-Rtd,V,F)"));
}
BENCHMARK(BM_GetValue1KFrame);

// Same frame and key as BM_GetValue1KFrame but without dispatcher and database, so the difference
// between the two is what those cost.
void BM_PickValue1KOnly(benchmark::State& state) {
    const std::string frame = "##1000" + segment_1k() + "ABCD\r\n";
    std::string value;
    for (auto _ : state) benchmark::DoNotOptimize(HJ::pick_value(frame, "a60-Rtd", value));
}
BENCHMARK(BM_PickValue1KOnly);

}  // namespace
