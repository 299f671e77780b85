// The received frames waiting for the script: the newest kCapacity, oldest
// first, in a ring of fixed slots. A new frame is copied into a slot's own
// storage (a dropped frame's, when the ring is full), and a frame taken
// leaves the taker's old string in its slot, so at steady state no frame
// costs an allocation or moves a string. Not locked: the owner guards it.
#pragma once

#include <cstddef>
#include <string>

namespace HJ {

class FrameRing {
public:
    static constexpr std::size_t kCapacity = 64;

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    // The i-th oldest frame, i < size().
    const std::string& at(std::size_t i) const { return _slots[(_head + i) % kCapacity]; }

    // Copies a frame in as the newest; true when the oldest made way for it.
    // When the copy throws (no memory) the ring is as it was.
    bool push(const char* frame, std::size_t len) {
        if (_size < kCapacity) {
            _slots[(_head + _size) % kCapacity].assign(frame, len);
            ++_size;
            return false;
        }
        _slots[_head].assign(frame, len);
        _head = (_head + 1) % kCapacity;
        return true;
    }
    // Swaps the oldest frame into out: false on an empty ring (out unchanged).
    bool take(std::string& out) {
        if (_size == 0) return false;
        out.swap(_slots[_head]);
        _head = (_head + 1) % kCapacity;
        --_size;
        return true;
    }
    // Forgets every frame; their storage stays for the next ones.
    void clear() { _size = 0; }

private:
    std::string _slots[kCapacity];
    std::size_t _head = 0;
    std::size_t _size = 0;
};

}  // namespace HJ
