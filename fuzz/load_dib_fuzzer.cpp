// Feeds arbitrary bytes to the BMP reader; every image it accepts is written back, read
// again, and touched at its corners, so that a header the reader lets through but the rest of
// the model cannot handle shows up here.
#include <cstddef>
#include <cstdint>

#include "image/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Below 14 bytes the reader would trust bfSize; callers never pass such lengths.
    if (size < BITMAPFILEHEADER::kSize || size > (1u << 24)) return 0;
    std::string why;
    // A few run-length bytes may claim the whole default limit; a smaller one keeps every unit
    // fast and inside the fuzzer's memory limit, and takes the same refusal path.
    constexpr std::int64_t kFuzzMaxPixels = std::int64_t{1} << 24;
    CDibPtr dib = CDib::LoadDibFromMemory(data, static_cast<UINT>(size), &why, kFuzzMaxPixels);
    if (!dib) return 0;

    const int w = dib->GetWidth(), h = dib->GetHeight();
    const CPoint corners[] = {{0, 0},         {w - 1, 0},     {0, h - 1},
                              {w - 1, h - 1}, {w / 2, h / 2}, {w, h}};
    for (const CPoint& pt : corners) {
        const COLORREF c = dib->GetPixelColor(pt);
        dib->SetPixelColor(pt, c);
    }

    CMemFile out;
    if (!dib->Write(&out)) __builtin_trap();
    CDibPtr again =
        CDib::LoadDibFromMemory(out.Data().data(), static_cast<UINT>(out.Data().size()), &why);
    if (!again || again->GetWidth() != w || again->GetHeight() != h ||
        again->GetBitCount() != dib->GetBitCount() || again->m_nImageSize != dib->m_nImageSize)
        __builtin_trap();
    return 0;
}
