// The drain of the link.
#include <climits>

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
    for (int i = 0; i < kMaxPieces; ++i) {
        // Each piece is read in place behind the bytes so far: growing the
        // array hands the link a zeroed piece, as a separate buffer cleared
        // and copied over would, without the clearing and the copy.
        const int old = out.GetSize();
        out.SetSize(old + kPiece);
        int length = kPiece;
        const int got = comm->ReadData(reinterpret_cast<char*>(out.GetData() + old), &length, waitArg);
        // A link that claims more than the piece holds is not trusted past it.
        const int n = got <= 0 ? 0 : (got < kPiece ? got : kPiece);
        out.SetSize(old + n);
        if (got <= 0 || length <= 0) break;
    }
    return out.GetSize();
}
