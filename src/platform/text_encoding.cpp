#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Length of the UTF-8 sequence that starts with this byte; 1 for a byte that starts none.
std::size_t SequenceLength(unsigned char c) {
    if (c >= 0xF0 && c <= 0xF4) return 4;
    if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2) return 2;
    return 1;
}

}  // namespace

std::string Utf8ToCp932(const std::string& utf8) {
    std::string out;
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter only ASCII can be passed on faithfully.
        for (char c : utf8)
            out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        return out;
    }
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char buf[256];
    while (inLeft > 0) {
        char* outPtr = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buf, static_cast<std::size_t>(outPtr - buf));
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: one '?' for the character that cannot be converted.
        std::size_t n = SequenceLength(static_cast<unsigned char>(*in));
        for (std::size_t k = 1; k < n; ++k) {
            if (k >= inLeft || (static_cast<unsigned char>(in[k]) & 0xC0) != 0x80) {
                n = k;
                break;
            }
        }
        if (n > inLeft) n = inLeft;
        out += '?';
        in += n;
        inLeft -= n;
    }
    char* outPtr = buf;
    std::size_t outLeft = sizeof buf;
    ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buf, static_cast<std::size_t>(outPtr - buf));
    ::iconv_close(cd);
    return out;
}
