// The record of a scripted run of the plug-in: one line per event, bytes
// escaped, so that two runs compare as text. Thread-safe: the receive
// thread writes channel 0 into it.
#pragma once

#include <mutex>
#include <string>

namespace transcript {

class Transcript {
public:
    void line(const std::string& text);
    std::string text() const;

private:
    mutable std::mutex _mutex;
    std::string _text;
};

// The bytes as the transcript shows them (printable ASCII, C escapes).
std::string shown(const std::string& bytes);
// A double as "%.17g" prints it.
std::string number(double value);

}  // namespace transcript
