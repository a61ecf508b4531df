// Reading and writing BMP files.
//
// The reader is where outside bytes enter the program: every field is read only once its bytes
// are known to be there, every size is computed in 64 bits, and nothing is allocated that the
// file cannot fill.
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "image/dib.h"

namespace {

constexpr std::int64_t kFileHeader = BITMAPFILEHEADER::kSize;

bool Fail(std::string* pError, const std::string& why) {
    if (pError) *pError = why;
    return false;
}

std::string CompressionName(DWORD c) {
    switch (c) {
        case BI_RLE8:
            return "RLE8";
        case BI_RLE4:
            return "RLE4";
        case BI_BITFIELDS:
            return "BI_BITFIELDS";
        case BI_JPEG:
            return "JPEG or RLE24";
        case BI_PNG:
            return "PNG";
        default:
            return "type " + std::to_string(c);
    }
}

// Row size as CDib::CalcStride computes it, in 64 bits.
std::int64_t Stride64(WORD bits, std::int64_t width) {
    if (width <= INT_MAX) {
        const int s = CDib::CalcStride(bits, static_cast<int>(width));
        if (s >= 0) return s;
    }
    return -1;
}

struct Channel {
    DWORD mask = 0;
    int shift = 0;
    std::uint64_t max = 0;  // largest value of the field

    BYTE Expand(DWORD v) const { return static_cast<BYTE>(((v & mask) >> shift) * 255 / max); }
};

// Masks must be nonzero, each one run of bits, within the pixel, and not overlapping.
bool ReadChannels(const BYTE* info, WORD bits, Channel (&ch)[3], std::string* pError) {
    const DWORD limit = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    DWORD seen = 0;
    for (int i = 0; i < 3; ++i) {
        const DWORD m = ReadLE32(info + bih::kRedMask + 4 * i);
        if (m == 0 || (m & ~limit) != 0 || (m & seen) != 0)
            return Fail(pError, "invalid colour masks");
        const int shift = std::countr_zero(m);
        const DWORD run = m >> shift;
        if ((run & (run + 1)) != 0) return Fail(pError, "invalid colour masks (not contiguous)");
        seen |= m;
        ch[i].mask = m;
        ch[i].shift = shift;
        ch[i].max = run;
    }
    return true;
}

bool StandardMasks(const Channel (&ch)[3], WORD bits) {
    if (bits == 16) return ch[0].mask == 0x7C00 && ch[1].mask == 0x03E0 && ch[2].mask == 0x001F;
    return ch[0].mask == 0xFF0000 && ch[1].mask == 0x00FF00 && ch[2].mask == 0x0000FF;
}

// Source row y (0 the top row) of pixel data stored bottom-up, or top-down when topDown.
const BYTE* SourceRow(const BYTE* pixels, std::int64_t stride, int height, bool topDown, int y) {
    const std::int64_t r = topDown ? y : height - 1 - y;
    return pixels + r * stride;
}

// Builds a 24-bit image holding the colours that non-standard masks describe.
CDibPtr ConvertBitfields(const BYTE* pixels, const BITMAPINFOHEADER& hdr, int height, bool topDown,
                         std::int64_t stride, const Channel (&ch)[3], std::string* pError) {
    const int width = hdr.biWidth;
    const std::int64_t outStride = Stride64(24, width);
    if (outStride < 0 || outStride * height > INT_MAX) {
        Fail(pError, "image too large");
        return nullptr;
    }
    CDibPtr dib = CDib::CreateDib(CSize(width, height), 24);
    if (!dib) {
        Fail(pError, "out of memory");
        return nullptr;
    }
    WriteLE32(dib->m_pInfo.get() + 24, static_cast<DWORD>(hdr.biXPelsPerMeter));
    WriteLE32(dib->m_pInfo.get() + 28, static_cast<DWORD>(hdr.biYPelsPerMeter));
    const int bytes = hdr.biBitCount / 8;
    for (int y = 0; y < height; ++y) {
        const BYTE* s = SourceRow(pixels, stride, height, topDown, y);
        BYTE* d = dib->RowAddress(y);
        for (int x = 0; x < width; ++x, s += bytes, d += 3) {
            const DWORD v = bytes == 2 ? ReadLE16(s) : ReadLE32(s);
            d[0] = ch[2].Expand(v);
            d[1] = ch[1].Expand(v);
            d[2] = ch[0].Expand(v);
        }
    }
    return dib;
}

}  // namespace

CDibPtr CDib::LoadDib(CFile* pFile, UINT nBytes, std::string* pError) {
    if (!pFile) {
        Fail(pError, "no file");
        return nullptr;
    }
    std::uint64_t n = nBytes;
    if (n == 0) {
        const std::uint64_t len = pFile->GetLength(), pos = pFile->GetPosition();
        n = len > pos ? len - pos : 0;
    }
    if (n < static_cast<std::uint64_t>(kFileHeader)) {
        Fail(pError, "not a BMP file: " + std::to_string(n) + " bytes, shorter than its header");
        return nullptr;
    }
    if (n > static_cast<std::uint64_t>(INT_MAX)) {
        Fail(pError, "file too large for a BMP image (" + std::to_string(n) + " bytes)");
        return nullptr;
    }
    std::vector<BYTE> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        Fail(pError, "out of memory");
        return nullptr;
    }
    const UINT got = pFile->Read(buffer.data(), static_cast<UINT>(n));
    if (got != n) {
        Fail(pError,
             pFile->GetLastError().empty() ? "unexpected end of file" : pFile->GetLastError());
        return nullptr;
    }
    return LoadDibFromMemory(buffer.data(), static_cast<UINT>(n), pError);
}

CDibPtr CDib::LoadDibFromMemory(const BYTE* pData, UINT nBytes, std::string* pError) {
    if (!pData) {
        Fail(pError, "no data");
        return nullptr;
    }
    const BITMAPFILEHEADER fh = BITMAPFILEHEADER::Read(pData);
    std::int64_t length = nBytes;
    if (length < kFileHeader) length = fh.bfSize;  // the caller vouches for bfSize bytes
    if (length < kFileHeader) {
        Fail(pError, "not a BMP file: shorter than its header");
        return nullptr;
    }
    const std::int64_t offBits = fh.bfOffBits;
    if (offBits <= kFileHeader || offBits >= length) {
        Fail(pError, "pixel data offset " + std::to_string(offBits) + " lies outside the file (" +
                         std::to_string(length) + " bytes)");
        return nullptr;
    }
    const BYTE* info = pData + kFileHeader;
    const std::int64_t infoBlock = offBits - kFileHeader;
    if (infoBlock < 4) {
        Fail(pError, "info header incomplete");
        return nullptr;
    }
    const DWORD biSize = ReadLE32(info);
    const bool core = biSize == BITMAPCOREHEADER::kSize;
    if (!core && biSize < BITMAPINFOHEADER::kSize) {
        Fail(pError, "unsupported info header of " + std::to_string(biSize) + " bytes");
        return nullptr;
    }
    if (biSize > infoBlock) {
        Fail(pError, "info header of " + std::to_string(biSize) + " bytes is longer than the " +
                         std::to_string(infoBlock) + " bytes before the pixel data");
        return nullptr;
    }

    // Everything below reads only inside [pData, pData + length).
    BITMAPINFOHEADER hdr;
    if (core) {
        const BITMAPCOREHEADER ch = BITMAPCOREHEADER::Read(info);
        hdr.biSize = BITMAPINFOHEADER::kSize;
        hdr.biWidth = ch.bcWidth;
        hdr.biHeight = ch.bcHeight;
        hdr.biPlanes = ch.bcPlanes;
        hdr.biBitCount = ch.bcBitCount;
        hdr.biCompression = BI_RGB;
    } else {
        hdr = BITMAPINFOHEADER::Read(info);
    }
    const WORD bits = hdr.biBitCount;
    CDibPtr dib = NewDib(bits);
    if (!dib) {
        Fail(pError, "unsupported bit count " + std::to_string(bits));
        return nullptr;
    }
    const bool bitfields = hdr.biCompression == BI_BITFIELDS;
    if (hdr.biCompression != BI_RGB && !(bitfields && (bits == 16 || bits == 32))) {
        Fail(pError, "unsupported compression (" + CompressionName(hdr.biCompression) + " at " +
                         std::to_string(bits) + " bits)");
        return nullptr;
    }
    if (hdr.biWidth <= 0) {
        Fail(pError, "invalid width " + std::to_string(hdr.biWidth));
        return nullptr;
    }
    if (hdr.biHeight == 0 || hdr.biHeight == INT_MIN) {
        Fail(pError, "invalid height " + std::to_string(hdr.biHeight));
        return nullptr;
    }
    const bool topDown = hdr.biHeight < 0;
    const int height = topDown ? -hdr.biHeight : hdr.biHeight;
    const std::int64_t stride = Stride64(bits, hdr.biWidth);
    if (stride < 0 || stride * height > INT_MAX) {
        Fail(pError, "image too large (" + std::to_string(hdr.biWidth) + " x " +
                         std::to_string(height) + " at " + std::to_string(bits) + " bits)");
        return nullptr;
    }
    const std::int64_t imageSize = stride * height;
    const std::int64_t available = length - offBits;
    if (available < imageSize) {
        Fail(pError, "pixel data truncated: " + std::to_string(available) + " of " +
                         std::to_string(imageSize) + " bytes present");
        return nullptr;
    }
    const BYTE* pixels = pData + offBits;

    if (bitfields) {
        if (infoBlock < static_cast<std::int64_t>(bih::kBlueMask + 4)) {
            Fail(pError, "colour masks missing");
            return nullptr;
        }
        Channel ch[3];
        if (!ReadChannels(info, bits, ch, pError)) return nullptr;
        if (!StandardMasks(ch, bits))
            return ConvertBitfields(pixels, hdr, height, topDown, stride, ch, pError);
    }

    // The info block: kept as read, or the core header rebuilt in the 40-byte form.
    if (core) {
        std::int64_t entries = (infoBlock - static_cast<std::int64_t>(BITMAPCOREHEADER::kSize)) / 3;
        // The core form's table has exactly 2^bits entries; what follows it is filler.
        if (bits <= 8 && entries > (1 << bits)) entries = 1 << bits;
        hdr.biSizeImage = static_cast<DWORD>(imageSize);
        hdr.biClrUsed = static_cast<DWORD>(entries);
        dib->m_nInfoSize = static_cast<int>(BITMAPINFOHEADER::kSize + 4 * entries);
        dib->m_pInfo.reset(new BYTE[static_cast<std::size_t>(dib->m_nInfoSize)]());
        hdr.Write(dib->m_pInfo.get());
        const BYTE* src = info + BITMAPCOREHEADER::kSize;
        BYTE* dst = dib->m_pInfo.get() + BITMAPINFOHEADER::kSize;
        for (std::int64_t i = 0; i < entries; ++i, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 0;
        }
    } else {
        dib->m_nInfoSize = static_cast<int>(infoBlock);
        dib->m_pInfo.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(infoBlock)]);
        if (!dib->m_pInfo) {
            Fail(pError, "out of memory");
            return nullptr;
        }
        std::memcpy(dib->m_pInfo.get(), info, static_cast<std::size_t>(infoBlock));
        if (topDown) WriteLE32(dib->m_pInfo.get() + bih::kHeight, static_cast<DWORD>(height));
    }

    dib->m_nStride = static_cast<int>(stride);
    dib->m_nImageSize = static_cast<int>(imageSize);
    if (!dib->CreateSection()) {
        Fail(pError, "out of memory");
        return nullptr;
    }
    if (topDown) {
        for (int y = 0; y < height; ++y)
            std::memcpy(dib->RowAddress(y), SourceRow(pixels, stride, height, true, y),
                        static_cast<std::size_t>(stride));
    } else {
        std::memcpy(dib->m_pBits, pixels, static_cast<std::size_t>(imageSize));
    }
    dib->m_nColors = (dib->m_nInfoSize - static_cast<int>(ReadLE32(dib->m_pInfo.get()))) / 4;
    return dib;
}

BOOL CDib::Write(CFile* pFile) const {
    if (!pFile || IsEmpty()) return FALSE;
    BITMAPFILEHEADER fh;
    fh.bfType = 0x4D42;  // "BM"
    fh.bfSize = static_cast<DWORD>(kFileHeader + m_nInfoSize + m_nImageSize);
    fh.bfOffBits = static_cast<DWORD>(kFileHeader + m_nInfoSize);
    BYTE head[BITMAPFILEHEADER::kSize];
    fh.Write(head);
    return pFile->Write(head, sizeof head) &&
           pFile->Write(m_pInfo.get(), static_cast<UINT>(m_nInfoSize)) &&
           pFile->Write(m_pBits, static_cast<UINT>(m_nImageSize));
}

BOOL CDib::Save(LPCTSTR lpszPathName, std::string* pError) const {
    if (!lpszPathName || IsEmpty()) return Fail(pError, "nothing to save");
    CAtomicFile file;
    if (!file.Open(lpszPathName, pError)) return FALSE;
    if (!Write(&file.File())) {
        if (pError) *pError = file.File().GetLastError();
        return FALSE;
    }
    return file.Commit(pError);
}
