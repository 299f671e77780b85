// One read cycle of the receive thread: drain the link, then scan.
#include "hj212/link/Hj212Link.h"
#include "hostbridge/DevServer.h"
#include "hostbridge/TavoData.h"

namespace HJ {

namespace {
// The link's read wait, which paces the thread (it has no sleep of its own).
constexpr unsigned kReadWait = 40;
}  // namespace

void HJ212_link::_read_cycle() {
    if (_host_data == nullptr) return;
    CByteArray bytes;
    const int n = CDevServer::mfReadCommUseSleep(*_host_data, bytes, kReadWait);
    if (n <= 0) return;  // otherwise n is bytes.GetSize()
    // Every byte goes to the scan, NUL bytes included: a NUL must not cut
    // off the frames behind it in the same read (the check rejects a frame
    // that holds one).
    _receive_bytes(reinterpret_cast<const char*>(bytes.GetData()), static_cast<std::size_t>(n));
}

}  // namespace HJ
