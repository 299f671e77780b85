// Streams of back-to-back valid frames and a cheap host for the benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "hj212/frame/Frame.h"
#include "host/ICommunication.h"
#include "host/IDevRtdbCtrl.h"

namespace bench {

// A valid frame of exactly `size` bytes (size >= 13).
inline std::string frame_of_size(std::size_t size, unsigned tag) {
    std::string seg = "QN=" + std::to_string(tag) + ";ST=32;CN=2011;PW=123456;MN=ST0001;CP=&&w01018-Rtd=";
    seg.resize(size - HJ::kFrameOverhead, '7');
    return HJ::build_frame(seg);
}

// Frames of frameSize bytes, back to back, up to about burst bytes.
inline std::string make_burst(std::size_t frame_size, std::size_t burst, std::size_t* frames) {
    std::string out;
    out.reserve(burst + frame_size);
    *frames = 0;
    while (out.size() + frame_size <= burst) out += frame_of_size(frame_size, static_cast<unsigned>((*frames)++));
    return out;
}

// Channel 0 of type integer, nothing else: the cheapest database a host has.
class CheapRtdb final : public IDevRtdbCtrl {
public:
    int last = 0;
    int GetValueTypeByName(const char*, DATATYPE&) override { return -1; }
    int GetValueByName(const char*, int&) override { return -1; }
    int GetValueByName(const char*, double&) override { return -1; }
    int GetValueByName(const char*, std::string&) override { return -1; }
    int SetValueByName(const char*, int) override { return -1; }
    int SetValueByName(const char*, double) override { return -1; }
    int SetValueByName(const char*, std::string&) override { return -1; }
    int GetValueTypeByChannel(int channel, DATATYPE& type) override {
        if (channel != 0) return -1;
        type = DT_INT;
        return 0;
    }
    int GetValueByChannel(int, int&) override { return -1; }
    int GetValueByChannel(int, double&) override { return -1; }
    int GetValueByChannel(int, std::string&) override { return -1; }
    int SetValueByChannel(int, int value) override {
        last = value;
        return 0;
    }
    int SetValueByChannel(int, double) override { return -1; }
    int SetValueByChannel(int, std::string&) override { return -1; }
    int GetValueIDByChannel(int, int&) override { return -1; }
    virtual ~CheapRtdb() = default;
};

// Hands out a prepared stream in pieces of whatever the reader asks for.
class StreamLink final : public ICommunication {
public:
    const std::string* stream = nullptr;
    std::size_t at = 0;
    int WriteData(const unsigned char*, int*, int) override { return 0; }
    int ReadData(char* buffer, int* length, int) override {
        const std::size_t left = stream->size() - at;
        const std::size_t n = left < static_cast<std::size_t>(*length) ? left : static_cast<std::size_t>(*length);
        std::memcpy(buffer, stream->data() + at, n);
        at += n;
        if (at == stream->size()) *length = 0;
        return static_cast<int>(n);
    }
    int SetDeviceName(const char*) override { return 0; }
    int GetCommType() override { return 1; }
    int SetTimeout(int) override { return 0; }
    virtual ~StreamLink() = default;
};

}  // namespace bench
