// The drain of the link.
#include <climits>
#include <cstring>

#include "hostbridge/DevServer.h"

namespace {

constexpr int kPiece = 512;
// A peer that never pauses must not grow one drain without end nor keep the
// receive thread from testing its stop flag: 64 pieces (32 KiB) is well
// above the largest frame a reader accepts (10011 bytes).
constexpr int kMaxPieces = 64;

}  // namespace

int CDevServer::mfReadCommUseSleep(TAVO_DATA& data, CByteArray& out, unsigned wait) {
    ICommunication* comm = data.m_pComm.load();
    if (comm == nullptr) return -1;
    out.SetSize(0);
    const int waitArg = wait > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(wait);
    char piece[kPiece];
    for (int i = 0; i < kMaxPieces; ++i) {
        std::memset(piece, 0, sizeof piece);
        int length = kPiece;
        const int got = comm->ReadData(piece, &length, waitArg);
        if (got <= 0) break;
        // A link that claims more than the piece holds is not trusted past it.
        const int n = got < kPiece ? got : kPiece;
        const int old = out.GetSize();
        out.SetSize(old + n);
        std::memcpy(out.GetData() + old, piece, static_cast<std::size_t>(n));
        if (length <= 0) break;
    }
    return out.GetSize();
}
