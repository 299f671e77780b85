#include "hj212/commands/Gb18030.h"

#include <iconv.h>

#include <cerrno>

namespace HJ {

namespace {

// Owns one converter descriptor.
class Converter {
public:
    Converter() : _cd(iconv_open("GB18030//IGNORE", "UTF-8")) {}
    ~Converter() {
        if (is_open()) iconv_close(_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value is (iconv_t)-1
    bool is_open() const { return _cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return _cd; }

private:
    iconv_t _cd;
};

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

bool is_ascii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

bool utf8_to_gb18030(const std::string& utf8, std::string& gb18030) {
    // ASCII is the same in GB18030, and most panels' images ship without
    // the converter modules: nearly all traffic must not depend on them.
    if (is_ascii(utf8)) {
        gb18030 = utf8;
        return true;
    }
    gb18030.clear();
    Converter converter;
    if (!converter.is_open()) return false;

    // A GB18030 character takes at most four bytes and never more than
    // twice its UTF-8 form, so twice the input always has room; the loop
    // still grows the output if a converter should want more.
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in_ptr = const_cast<char*>(utf8.data());  // iconv does not write the input
    std::size_t in_left = utf8.size();
    std::size_t produced = 0;
    bool flushing = false;
    for (;;) {
        char* out_ptr = &out[produced];
        std::size_t out_left = out.size() - produced;
        const std::size_t rc = flushing ? iconv(converter.get(), nullptr, nullptr, &out_ptr, &out_left)
                                        : iconv(converter.get(), &in_ptr, &in_left, &out_ptr, &out_left);
        produced = out.size() - out_left;
        if (rc == kFailed) {
            if (errno != E2BIG) return false;  // EILSEQ, EINVAL: not valid UTF-8
            out.resize(out.size() * 2);
            continue;
        }
        if (flushing) break;
        flushing = true;  // write any final shift state
    }
    out.resize(produced);
    gb18030.swap(out);
    return true;
}

}  // namespace HJ
