#include <climits>

#include "hj212/commands/CommandHost.h"
#include "hj212/commands/Gb18030.h"
#include "hj212/commands/Hj212System.h"
#include "hj212/commands/HostVars.h"
#include "hj212/commands/Utf8.h"
#include "hj212/frame/CpCipher.h"
#include "hj212/frame/Crc.h"
#include "hj212/frame/Frame.h"
#include "hostbridge/TavoData.h"

namespace HJ {

namespace {

int time_parameter(const TAVO_DATA& host) { return host.m_pDevData != nullptr ? host.m_pDevData->GetTimeParam() : 0; }

// The host's UTF-8 text in the wire encoding; false when it cannot be.
bool to_wire(const std::string& segment, WireEncoding encoding, std::string& wire) {
    if (encoding == WireEncoding::Gb18030) return utf8_to_gb18030(segment, wire);
    if (!is_valid_utf8(segment)) return false;
    wire = segment;
    return true;
}

}  // namespace

int HJ212_system::_cmd_send(const std::vector<std::string>& args) {
    TAVO_DATA& host = command_host(_host_data);
    std::string segment;
    get_value_by_name(host, args[0], segment);
    // The host hands over NUL-terminated text; a NUL would cut the frame.
    const std::size_t nul = segment.find('\0');
    if (nul != std::string::npos) segment.resize(nul);

    // The length field and the CRC describe the bytes that go on the link
    // (before encryption, which keeps their number): convert first, then
    // frame.
    std::string wire_segment;
    const bool converted = to_wire(segment, _upload.encoding, wire_segment);
    const std::string& counted = converted ? wire_segment : segment;
    const std::string length = length_field(counted.size());
    const std::string crc = do_crc_check(counted);

    if (args.size() == 3) {
        // The host keeps UTF-8 text: its copy carries the host's segment
        // between the same length field and CRC.
        std::string host_frame = assemble_frame(length, segment, crc);
        set_value_by_name(host, args[2], host_frame);
    }

    bool sent = false;
    ICommunication* link = host.m_pComm.load();
    // A frame that could not be converted is not sent: the peer would get
    // bytes that its length field and CRC do not describe.
    if (converted && link != nullptr) {
        if (_upload.has_key && _upload.encrypted.contains(segment_cn(wire_segment)))
            encrypt_cp_content(_upload.cipher, wire_segment);
        const std::string wire = assemble_frame(length, wire_segment, crc);
        int count = static_cast<int>(wire.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : wire.size());
        sent = link->WriteData(reinterpret_cast<const unsigned char*>(wire.data()), &count, time_parameter(host)) != 0;
    }
    set_value_by_name(host, args[1], sent ? 0 : -1);
    return 0;
}

}  // namespace HJ
