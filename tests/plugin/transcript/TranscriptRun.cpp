/*
 * Drives one device from creation to destruction and logs each step, so that two runs can be
 * compared as text. Run owns a single Transcript, which the logging database and the logging link
 * also receive. Input goes in through the scripted link, and frames come out through GetData and
 * GetValue commands whose results land in database tags. Creation, InitDevice and
 * UpdataCommunication must come before the first delivery, and the command groups follow only when
 * every delivery was drained. Order matters throughout: moving, adding or dropping a call changes
 * the transcript.
 */
#include "tests/plugin/transcript/TranscriptRun.h"

#include <limits>

#include "host/DataType.h"
#include "standin/hosttools/HostClock.h"
#include "standin/scriptedlink/ScriptedLink.h"
#include "tests/plugin/transcript/Transcript.h"
#include "tests/plugin/transcript/TranscriptHost.h"
#include "tests/plugin/transcript/TranscriptInputs.h"

namespace transcript {

namespace {

// Long enough for a slow emulator; a link still full after it is a fault.
constexpr int kDrainTimeoutMs = 120000;
// More GetData calls than the queue holds frames.
constexpr int kMostTakes = 80;

// Asked of each frame taken out, in this order; "Absent" and the empty key put lookups of unusual
// names into the transcript beside the ordinary fields.
const char* const kFrameKeys[] = {"QN", "CN", "MN", "Flag", "CP", "DataTime", "w01018-Rtd", "Absent", ""};

void no_sleep(int, int) {}

// Stored configuration: the parameter count, the time parameter, no rows.
std::vector<unsigned char> stored_config(int time_param) {
    // Each value becomes four bytes, lowest first. With time_param 3 the result is 01 00 00 00, 03
    // 00 00 00, 00 00 00 00: twelve bytes. The cast to unsigned keeps the shifts well defined for
    // a negative value too.
    std::vector<unsigned char> out;
    for (int value : {1, time_param, 0}) {
        const unsigned u = static_cast<unsigned>(value);
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(u >> shift));
    }
    return out;
}

// What an input delivery looks like in the transcript: short ones whole,
// long ones by their size, head and tail (their frames show in full when
// they are taken out of the queue).
std::string delivery_text(const std::string& bytes) {
    // A delivery of 160 bytes is printed whole; one of 161 shows its first 80 and last 40 bytes.
    // The caller logs the full size beside it, so a change in length alone still shows.
    if (bytes.size() <= 160) return shown(bytes);
    return shown(bytes.substr(0, 80)) + " ... " + shown(bytes.substr(bytes.size() - 40));
}

// Holds what one device needs for its whole life. Members are initialised in declaration order, so
// the log precedes the database and link built on it, and the scripted link precedes its logging
// wrapper. _plugin is a reference: the caller's exports must outlive the Run.
class Run {
public:
    explicit Run(const PluginExports& plugin) : _plugin(plugin), _db(_log), _link(_scripted, _log) {}

    bool run(const std::vector<vantrel::testsupport::PublicFrame>& frames, std::string& error);
    std::string text() const { return _log.text(); }

private:
    void declare();
    int command(const std::string& text);
    int collect_status();
    bool deliver(const InputGroup& group, std::string& error);
    void take_out();
    void templates();
    void sends();
    void odd_commands();
    void channel_writes();

    const PluginExports& _plugin;
    Transcript _log;
    LoggingRtdb _db;
    vantrel::standin::ScriptedLink _scripted;
    LoggingLink _link;
    IDeviceCtrl* _ctrl = nullptr;
};

// Creates the channels and tags that later commands name. The integer tags that receive results
// start at -7. "Absent" and "NotAFrame" are left out on purpose of this list, as later commands
// use them as names without a tag.
void Run::declare() {
    _db.AddChannel(0, DT_INT);
    _db.AddChannel(1, DT_STRING);
    _db.AddInt("N", -7);
    _db.AddString("F", "");
    _db.AddInt("L", -7);
    _db.AddString("V", "");
    _db.AddInt("Ok", -7);
    _db.AddString("T", "");
    _db.AddString("R", "");
    _db.AddInt("IntOut", -7);
    _db.AddString("D", "");
    _db.AddString("Out", "");
    _db.AddString("Lit", "");
    _db.AddInt("Flow", 42);
    _db.AddDouble("CodValue", 12.5);
    _db.AddString("Tag", "Flow-1");
    _db.AddInt("B", 5);
    _db.AddString("StationId", "A1B2C3");
    _db.AddString("Now", "20240101120000");
    _db.AddString("Name", "\xE6\xB1\xA1\xE6\xB0\xB4\xE5\x8E\x82");  // 污水厂
    // The lowest int is written as a subtraction because 2147483648 does not fit in an int, so its
    // negation would not be an int expression.
    _db.AddInt("Neg", -2147483647 - 1);
    _db.AddDouble("Small", 1e-7);
    _db.AddDouble("Big", 1e300);
    _db.AddDouble("NanValue", std::numeric_limits<double>::quiet_NaN());
    _db.AddDouble("InfValue", -std::numeric_limits<double>::infinity());
    _db.AddDouble("Third", 1.0 / 3.0);
}

int Run::collect_status() {
    const int codes[1] = {0};
    return _ctrl->CollectDevData(codes, 1);
}

// Logs the command before running it, so whatever the database and link log during the call stands
// between the command and its result. The status is collected after each command, which ties a
// status change to the command that caused it.
int Run::command(const std::string& text) {
    _log.line("command " + shown(text));
    const int result = _ctrl->DevIOCtrl(text.c_str());
    const int status = collect_status();
    _log.line("  -> " + std::to_string(result) + ", status " + std::to_string(status));
    return result;
}

// Stops at the first delivery that is not drained in time; the queue is then left as it is and the
// reason goes to error.
bool Run::deliver(const InputGroup& group, std::string& error) {
    _log.line("input: " + group.name);
    for (const Delivery& d : group.deliveries) {
        _log.line("read " + std::to_string(d.bytes.size()) + " bytes " + delivery_text(d.bytes));
        // One drain per delivery: the pause ends it, and once the pause is
        // taken the drain before it has been scanned.
        _scripted.Push(d.bytes);
        _scripted.PushPause();
        if (!_scripted.WaitDrained(kDrainTimeoutMs)) {
            error = "the plug-in did not drain the link (" + group.name + ")";
            return false;
        }
    }
    take_out();
    return true;
}

// Empties the queue through commands alone. Each GetData puts a frame in F and its result in L; a
// negative L ends the loop before any GetValue could read an F left from the frame before. The
// kMostTakes bound ends it even if L never turns negative.
void Run::take_out() {
    command("GetQueueSize(N)");
    for (int i = 0; i < kMostTakes; ++i) {
        command("GetData(F,L)");
        if (_db.Get("L").i < 0) break;
        for (const char* key : kFrameKeys) command(std::string("GetValue(F,") + key + ",V,Ok)");
    }
}

void Run::templates() {
    _log.line("templates");
    const char* const templates[] = {
        "ST=32;CN=2011;MN=StationId;CP=&&DataTime=Now;w01018-Rtd=CodValue,w01018-Flag=N&&",
        "ST=32;CN=2011;MN=StationId",
        ",;;",
        "Flow;CodValue",
        "a=Flow, b = CodValue ;",
        "x=Flow=1",
        "AB=B",
        "Tag;Flow",
        "a=Flow; ;b=B",
        "",
        "CP=&&w01018-Rtd=Small;w00000-Rtd=Big;a=Third;b=Neg&&",
        "n=NanValue;i=InfValue",
        "Absent;x=Absent",
        "\xE5\x90\x8D\xE7\xA7\xB0=Name;Name",  // 名称=Name
        "Now=Now;Now",
        "\xFF\xFE=Flow",
    };
    // T is set anew for each template. The commands after the loop that name T therefore work on
    // the last entry, the one with bytes that are not UTF-8.
    for (const char* t : templates) {
        _db.AddString("T", t);
        command("MakeProtocol(T,R)");
    }
    command("MakeProtocol(T,IntOut)");
    command("MakeProtocol(T,Absent)");
    command("MakeProtocol(a=Flow;b=CodValue,R)");
    command("MakeProtocol(T,R,Out)");
    command("MakeProtocol(T)");
}

void Run::sends() {
    _log.line("sends");
    // The entry with an embedded NUL gives its length, 22, since a plain literal would end at the
    // NUL after "a=1". The last two entries sit on either side of a size step, 9999 and 10000
    // bytes: the second needs five digits for its length.
    const std::string segments[] = {
        "QN=20240101120000000;ST=32;CN=2011;PW=123456;MN=A1B2C3;Flag=5;"
        "CP=&&DataTime=20240101120000;w01018-Rtd=12.5,w01018-Flag=N&&",
        "QN=20240101120000000;ST=91;CN=9011;PW=123456;MN=A1B2C3;Flag=4;CP=&&QnRtn=1&&",
        "QN=20240101120000000;ST=32;CN=1014;PW=123456;MN=A1B2C3;Flag=5;CP=&&0123456789abcdef0123456789abcdef&&",
        "",
        "abc",
        // 站点污水 in a frame, m³, €, and a character outside the BMP.
        "ST=32;CN=3020;CP=&&i13004-Info=\xE7\xAB\x99\xE7\x82\xB9\xE6\xB1\xA1\xE6\xB0\xB4&&",
        "U=m\xC2\xB3;V=\xE2\x82\xAC;W=\xF0\x9F\x98\x80",
        // Not UTF-8: stray bytes, a cut sequence, an overlong one, a
        // surrogate, a code point past U+10FFFF.
        "CP=&&\xFF\xFE&&",
        "CP=&&\xE7\xAB&&",
        "CP=&&\xC0\xAF&&",
        "CP=&&\xED\xA0\x80&&",
        "CP=&&\xF4\x90\x80\x80&&",
        std::string("CN=2011;CP=&&a=1\0b=2&&", 22),
        std::string(9999, 's'),
        std::string(10000, 't'),
    };
    for (const std::string& s : segments) {
        _db.AddString("D", s);
        command("Send(D,Ok)");
        command("Send(D,Ok,Out)");
    }
    // The loop leaves the 10000-byte segment in D; the sends below need an ordinary one again.
    _db.AddString("D", segments[0]);
    command("Send(abc;CN=2011,Ok,Out)");
    command("Send(D,Absent)");
    command("Send(D,Ok,Absent)");
    command("Send(D,IntOut,N)");
    // Armed only now, so the sends above run without it. The two complete sends that follow must
    // stay in this order, as the first of them meets the armed link.
    _scripted.FailWrites(1);
    command("Send(D,Ok,Out)");
    command("Send(D,Ok)");
    command("Send(D)");
    command("Send(D,Ok,Out,R)");
}

void Run::odd_commands() {
    _log.line("odd commands");
    _db.AddString("Lit", "##0030CN=2011;CP=&&a=1;b=2,c=3&&ABCD\r\n");
    // a, b and c lie inside CP, separated by both ';' and ','; CP and CN are fields of the segment
    // itself, and d occurs nowhere.
    for (const char* key : {"a", "b", "c", "CP", "CN", "d"}) command(std::string("GetValue(Lit,") + key + ",V,Ok)");
    command("GetValue(Lit,a,V,Absent)");
    command("GetValue(NotAFrame;a=1,a,V,Ok)");
    const char* const commands[] = {
        "Foo(A)",
        "GetQueueSize",
        "GetQueueSize()",
        "GetQueueSize(N,L)",
        "getqueuesize(N)",
        "  GetQueueSize ( N ) ",
        "GetQueueSize(N",
        "GetQueueSize)N(",
        "",
        "()",
        "TAVO_WRITE(1=5)",
        "GetData(F)",
        "GetData(F,L,N)",
        "GetValue(F,CN,V)",
        "GetValue(F,CN,V,Ok,N)",
        "Send()",
        "GetSize(N)",
        "GetQueueSize(Absent)",
        "GetData(Absent,L)",
        "MakeProtocol\xE2\x80\x8B(T,R)",
    };
    for (const char* c : commands) command(c);
}

// Channel 1 was declared as a string and channel 0 as an int, so this covers matching and
// differing types, a channel number that was never declared, and a null value.
void Run::channel_writes() {
    _log.line("channel writes");
    int five = 5;
    double half = 1.5;
    char text[] = "GetQueueSize(N)";
    _log.line("write channel 1 int -> " + std::to_string(_ctrl->WriteChannel(1, DT_INT, &five)));
    _log.line("write channel 1 double -> " + std::to_string(_ctrl->WriteChannel(1, DT_DOUBLE, &half)));
    _log.line("write channel 1 string -> " + std::to_string(_ctrl->WriteChannel(1, DT_STRING, text)));
    _log.line("write channel -1 -> " + std::to_string(_ctrl->WriteChannel(-1, DT_INT, &five)));
    _log.line("write channel 0 null -> " + std::to_string(_ctrl->WriteChannel(0, DT_INT, nullptr)));
}

bool Run::run(const std::vector<vantrel::testsupport::PublicFrame>& frames, std::string& error) {
    declare();
    _log.line("create \"Dev1\"");
    _ctrl = _plugin.create("Dev1", &_db);
    if (_ctrl == nullptr) {
        error = "CreateDeviceCtrl gave no device";
        return false;
    }
    // From here to InitDevice the device has neither configuration nor link; its answers in that
    // state are part of the transcript.
    _log.line("interface version 5 -> " + std::to_string(_plugin.version(5, _ctrl)));
    command("GetQueueSize(N)");
    _log.line("status before InitDevice -> " + std::to_string(collect_status()));
    const std::vector<unsigned char> cfg = stored_config(3);
    _log.line("InitDevice -> " + std::to_string(_ctrl->InitDevice(cfg.data(), static_cast<int>(cfg.size()))));
    _log.line("status before the link -> " + std::to_string(collect_status()));
    command("GetQueueSize(N)");
    _log.line("UpdataCommunication -> " + std::to_string(_ctrl->UpdataCommunication(&_link)));
    _log.line("status -> " + std::to_string(collect_status()));

    // A failed delivery skips the remaining groups and all command sections, but not the cleanup
    // below, so the device is still shut down and destroyed.
    bool ok = true;
    for (const InputGroup& group : input_groups(frames)) {
        ok = deliver(group, error);
        if (!ok) break;
    }
    if (ok) {
        templates();
        sends();
        odd_commands();
        channel_writes();
    }

    _log.line("CleanupDevice -> " + std::to_string(_ctrl->CleanupDevice()));
    // Asked between CleanupDevice and DestroyDeviceCtrl, the only stretch in which a cleaned-up
    // device can still be called.
    command("GetQueueSize(N)");
    _log.line("status after cleanup -> " + std::to_string(collect_status()));
    _log.line("DestroyDeviceCtrl -> " + std::to_string(_plugin.destroy(_ctrl)));
    _ctrl = nullptr;
    // Read after the device is gone, so the count covers its whole life; the link belongs to Run
    // and outlives it.
    _log.line("device name calls " + std::to_string(_link.device_name_calls()));
    return ok;
}

}  // namespace

bool run_transcript(const PluginExports& plugin, const std::vector<vantrel::testsupport::PublicFrame>& frames,
                    std::string& text, std::string& error) {
    // Installed before the device exists and removed after Run is destroyed, so the whole life of
    // the device falls under the override. The text is copied out before Run goes, also for an
    // unfinished run, which lets the caller print or compare what there is.
    HostClock_Override(nullptr, &no_sleep);
    bool ok = false;
    {
        Run run(plugin);
        ok = run.run(frames, error);
        text = run.text();
    }
    HostClock_Override(nullptr, nullptr);
    return ok;
}

}  // namespace transcript
