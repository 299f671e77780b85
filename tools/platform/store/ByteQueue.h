// A first-in first-out queue bounded by what its items hold in memory, not
// by their count: a count bound lets a flood of long frames take gigabytes.
// What is taken out stays counted until it is released, so a batch in
// flight is inside the bound too. Not thread-safe: the owner locks.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace vantrel::platform {

template <class T>
class ByteQueue {
public:
    explicit ByteQueue(std::size_t max_bytes) : _max_bytes(max_bytes) {}
    void set_max_bytes(std::size_t max_bytes) { _max_bytes = max_bytes; }

    // False, and the item is not kept, when it would pass the bound; an
    // empty queue takes any one item, so no item is too long to pass ever.
    bool push(T item, std::size_t bytes) {
        if (_held > 0 && (bytes > _max_bytes || _held > _max_bytes - bytes)) return false;
        _items.push_back(Entry{std::move(item), bytes});
        _held += bytes;
        if (_held > _peak) _peak = _held;
        return true;
    }

    // Moves up to max items to out (appended); returns their bytes, which
    // stay held until release().
    std::size_t take(std::size_t max, std::vector<T>& out) {
        std::size_t bytes = 0;
        for (std::size_t n = 0; n < max && !_items.empty(); ++n) {
            out.push_back(std::move(_items.front().item));
            bytes += _items.front().bytes;
            _items.pop_front();
        }
        return bytes;
    }

    void release(std::size_t bytes) { _held = bytes > _held ? 0 : _held - bytes; }

    // After a drain: gives the deque's blocks back and returns the most the
    // queue held since the last drain (the caller decides whether that was
    // worth returning the heap to the system).
    std::size_t drained() {
        std::deque<Entry>().swap(_items);
        const std::size_t peak = _peak;
        _peak = _held;
        return peak;
    }

    bool empty() const { return _items.empty(); }
    std::size_t size() const { return _items.size(); }
    std::size_t held() const { return _held; }
    std::size_t max_bytes() const { return _max_bytes; }

private:
    struct Entry {
        T item;
        std::size_t bytes;
    };

    std::size_t _max_bytes;
    std::deque<Entry> _items;
    std::size_t _held = 0;  // queued and taken but not released
    std::size_t _peak = 0;
};

}  // namespace vantrel::platform
