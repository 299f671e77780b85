// The receive path's key: handed over by a host thread under the mutex,
// taken up by the receive thread at its next frame. A generation counter
// lets the thread see a change without taking the lock per frame.
#include "hj212/frame/CpCipher.h"
#include "hj212/link/Hj212Link.h"

namespace HJ {

const unsigned char HJ212_link::KeyedCheck::kNoKey[Sm4::kKeySize] = {};

void HJ212_link::set_receive_key(const unsigned char* key) {
    MutexLock lock(_mutex);
    _next_has_key = key != nullptr;
    for (std::size_t i = 0; i < Sm4::kKeySize; ++i) _next_key[i] = key != nullptr ? key[i] : 0;
    ++_key_generation;
}

bool HJ212_link::KeyedCheck::active() {
    const std::uint32_t generation = _link._key_generation.load();
    if (generation != _generation) {
        MutexLock lock(_link._mutex);
        _has_key = _link._next_has_key;
        _cipher = Sm4(_link._next_key);
        _generation = _link._key_generation.load();
    }
    return _has_key;
}

bool HJ212_link::KeyedCheck::decrypt(const char* candidate, std::size_t len, std::string& plain) {
    return _has_key && decrypt_frame(_cipher, candidate, len, plain);
}

}  // namespace HJ
