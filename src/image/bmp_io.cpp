// Reading and writing BMP files.
//
// The reader is where outside bytes enter the program: every field is read only once its bytes
// are known to be there, every size is computed in 64 bits, and nothing is allocated that the
// file cannot fill, except for run-length encoded rows, whose picture the caller's pixel limit
// bounds.
//
// Loading goes in four steps: the header, the info block with its colour table, the colour
// masks, and the rows (copied, converted from masks, or decoded from runs).
#include <algorithm>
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

    // 64 bits: a field of 25 bits or more times 255 passes 2^32.
    BYTE Expand(DWORD v) const {
        return static_cast<BYTE>(static_cast<std::uint64_t>((v & mask) >> shift) * 255 / max);
    }
};

// What the header says, checked against the length of the data.
struct BmpLayout {
    BITMAPINFOHEADER hdr;
    bool core = false;  // 12-byte header: its table has 3-byte entries
    std::int64_t length = 0;
    std::int64_t offBits = 0;
    std::int64_t infoBlock = 0;  // bytes from the info header to the pixel data
    const BYTE* info = nullptr;
    const BYTE* pixels = nullptr;
    std::int64_t available = 0;  // bytes from the pixel data to the end
    int height = 0;
    bool topDown = false;
    bool bitfields = false;
    bool rle = false;
    std::int64_t stride = 0;
    std::int64_t imageSize = 0;
};

bool ReadHeader(const BYTE* pData, UINT nBytes, std::int64_t nMaxPixels, BmpLayout& L,
                std::string* pError) {
    const BITMAPFILEHEADER fh = BITMAPFILEHEADER::Read(pData);
    L.length = nBytes;
    if (L.length < kFileHeader) L.length = fh.bfSize;  // the caller vouches for bfSize bytes
    if (L.length < kFileHeader) return Fail(pError, "not a BMP file: shorter than its header");
    L.offBits = fh.bfOffBits;
    if (L.offBits <= kFileHeader)
        return Fail(pError, "pixel data offset " + std::to_string(L.offBits) +
                                " lies inside the 14-byte file header");
    if (L.offBits >= L.length)
        return Fail(pError, "pixel data offset " + std::to_string(L.offBits) +
                                " lies outside the file (" + std::to_string(L.length) + " bytes)");
    L.info = pData + kFileHeader;
    L.infoBlock = L.offBits - kFileHeader;
    if (L.infoBlock < 4) return Fail(pError, "info header incomplete");
    const DWORD biSize = ReadLE32(L.info);
    L.core = biSize == BITMAPCOREHEADER::kSize;
    if (!L.core && biSize < BITMAPINFOHEADER::kSize)
        return Fail(pError, "unsupported info header of " + std::to_string(biSize) + " bytes");
    if (biSize > L.infoBlock)
        return Fail(pError, "info header of " + std::to_string(biSize) +
                                " bytes is longer than the " + std::to_string(L.infoBlock) +
                                " bytes before the pixel data");

    // Everything below reads only inside [pData, pData + length).
    if (L.core) {
        const BITMAPCOREHEADER ch = BITMAPCOREHEADER::Read(L.info);
        L.hdr.biSize = BITMAPINFOHEADER::kSize;
        L.hdr.biWidth = ch.bcWidth;
        L.hdr.biHeight = ch.bcHeight;
        L.hdr.biPlanes = ch.bcPlanes;
        L.hdr.biBitCount = ch.bcBitCount;
        L.hdr.biCompression = BI_RGB;
    } else {
        L.hdr = BITMAPINFOHEADER::Read(L.info);
    }
    const WORD bits = L.hdr.biBitCount;
    if (bits == 0 || bits > 32)
        return Fail(pError, "unsupported bit count " + std::to_string(bits));
    const DWORD c = L.hdr.biCompression;
    L.bitfields = c == BI_BITFIELDS && (bits == 16 || bits == 32);
    L.rle = (c == BI_RLE8 && bits == 8) || (c == BI_RLE4 && bits == 4);
    if (c != BI_RGB && !L.bitfields && !L.rle)
        return Fail(pError, "unsupported compression (" + CompressionName(c) + " at " +
                                std::to_string(bits) + " bits)");
    if (L.hdr.biWidth <= 0) return Fail(pError, "invalid width " + std::to_string(L.hdr.biWidth));
    if (L.hdr.biHeight == 0 || L.hdr.biHeight == INT_MIN)
        return Fail(pError, "invalid height " + std::to_string(L.hdr.biHeight));
    L.topDown = L.hdr.biHeight < 0;
    L.height = L.topDown ? -L.hdr.biHeight : L.hdr.biHeight;
    L.stride = Stride64(bits, L.hdr.biWidth);
    if (L.stride < 0 || L.stride * L.height > INT_MAX)
        return Fail(pError, "image too large (" + std::to_string(L.hdr.biWidth) + " x " +
                                std::to_string(L.height) + " at " + std::to_string(bits) +
                                " bits)");
    L.imageSize = L.stride * L.height;
    L.available = L.length - L.offBits;
    // Runs may describe a picture larger than their data; uncompressed rows may not.
    if (!L.rle && L.available < L.imageSize)
        return Fail(pError, "pixel data truncated: " + std::to_string(L.available) + " of " +
                                std::to_string(L.imageSize) + " bytes present");
    if (nMaxPixels > 0 && static_cast<std::int64_t>(L.hdr.biWidth) * L.height > nMaxPixels)
        return Fail(pError, "the picture is " + std::to_string(L.hdr.biWidth) + " x " +
                                std::to_string(L.height) + " pixels, more than the limit of " +
                                std::to_string(nMaxPixels) + " pixels");
    L.pixels = pData + L.offBits;
    return true;
}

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
CDibPtr ConvertBitfields(const BmpLayout& L, const Channel (&ch)[3], std::string* pError) {
    const int width = L.hdr.biWidth, height = L.height;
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
    WriteLE32(dib->m_pInfo.get() + 24, static_cast<DWORD>(L.hdr.biXPelsPerMeter));
    WriteLE32(dib->m_pInfo.get() + 28, static_cast<DWORD>(L.hdr.biYPelsPerMeter));
    const int bytes = L.hdr.biBitCount / 8;
    for (int y = 0; y < height; ++y) {
        const BYTE* s = SourceRow(L.pixels, L.stride, height, L.topDown, y);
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

// The info block: kept as read, or the core header rebuilt in the 40-byte form. A decoded
// image is described as uncompressed, so that it is written back as one.
bool BuildInfoBlock(const BmpLayout& L, CDib& dib, std::string* pError) {
    BITMAPINFOHEADER hdr = L.hdr;
    const WORD bits = hdr.biBitCount;
    if (L.core) {
        std::int64_t entries =
            (L.infoBlock - static_cast<std::int64_t>(BITMAPCOREHEADER::kSize)) / 3;
        // The core form's table has exactly 2^bits entries; what follows it is filler.
        if (bits <= 8 && entries > (1 << bits)) entries = 1 << bits;
        hdr.biSizeImage = static_cast<DWORD>(L.imageSize);
        hdr.biClrUsed = static_cast<DWORD>(entries);
        dib.m_nInfoSize =
            static_cast<int>(static_cast<std::int64_t>(BITMAPINFOHEADER::kSize) + 4 * entries);
        dib.m_pInfo.reset(new BYTE[static_cast<std::size_t>(dib.m_nInfoSize)]());
        hdr.Write(dib.m_pInfo.get());
        const BYTE* src = L.info + BITMAPCOREHEADER::kSize;
        BYTE* dst = dib.m_pInfo.get() + BITMAPINFOHEADER::kSize;
        for (std::int64_t i = 0; i < entries; ++i, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 0;
        }
        return true;
    }
    // A palette picture without any table entry gets the grey table of its depth, as other
    // readers give it, so that it is written back as a complete file.
    const std::int64_t headerSize = ReadLE32(L.info);
    const bool bNoTable = bits <= 8 && L.infoBlock - headerSize < 4;
    const std::int64_t entries = bNoTable ? std::int64_t{1} << bits : 0;
    const std::int64_t kept = bNoTable ? headerSize : L.infoBlock;
    dib.m_nInfoSize = static_cast<int>(kept + 4 * entries);
    dib.m_pInfo.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(dib.m_nInfoSize)]);
    if (!dib.m_pInfo) return Fail(pError, "out of memory");
    std::memcpy(dib.m_pInfo.get(), L.info, static_cast<std::size_t>(kept));
    for (std::int64_t i = 0; i < entries; ++i) {
        BYTE* e = dib.m_pInfo.get() + kept + 4 * i;
        e[0] = e[1] = e[2] = static_cast<BYTE>(i * 255 / (entries - 1));
        e[3] = 0;
    }
    if (bNoTable) WriteLE32(dib.m_pInfo.get() + bih::kClrUsed, 0);
    if (L.topDown) WriteLE32(dib.m_pInfo.get() + bih::kHeight, static_cast<DWORD>(L.height));
    if (L.rle) {
        WriteLE32(dib.m_pInfo.get() + bih::kCompression, BI_RGB);
        WriteLE32(dib.m_pInfo.get() + bih::kSizeImage, static_cast<DWORD>(L.imageSize));
    }
    return true;
}

// Decodes RLE8 or RLE4 runs into the zeroed pixel memory. As the common decoders do, nothing
// here refuses the file: runs past a row's end and deltas past the right edge are clipped, a
// delta or end of line past the last row ends the picture, and data that stops before the
// end-of-bitmap mark keeps what was decoded. Pixels no run reaches stay index 0.
void DecodeRle(const BmpLayout& L, CDib& dib) {
    const bool four = L.hdr.biCompression == BI_RLE4;
    const std::int64_t w = L.hdr.biWidth, h = L.height;
    const BYTE* p = L.pixels;
    const BYTE* const end = L.pixels + L.available;
    std::int64_t x = 0, row = 0;  // row 0 is the first row of the data
    auto put = [&](std::int64_t px, BYTE v) {
        if (px >= w) return;
        const std::int64_t r = L.topDown ? h - 1 - row : row;  // memory is bottom-up
        BYTE* line = dib.m_pBits + r * L.stride;
        if (!four) {
            line[px] = v;
        } else {
            BYTE& b = line[px / 2];
            b = (px & 1) ? static_cast<BYTE>((b & 0xF0) | (v & 0x0F))
                         : static_cast<BYTE>((b & 0x0F) | (v << 4));
        }
    };
    while (row < h && end - p >= 2) {
        const BYTE n = p[0], v = p[1];
        p += 2;
        if (n > 0) {
            // An encoded run: n pixels of v, or of v's two nibbles in turn.
            for (int k = 0; k < n && x + k < w; ++k)
                put(x + k, four ? static_cast<BYTE>((k & 1) ? (v & 0x0F) : (v >> 4)) : v);
            x = std::min<std::int64_t>(x + n, w);
            continue;
        }
        if (v == 0) {  // end of line
            x = 0;
            ++row;
        } else if (v == 1) {  // end of bitmap
            break;
        } else if (v == 2) {  // delta
            if (end - p < 2) break;
            x = std::min<std::int64_t>(x + p[0], w);
            row += p[1];
            p += 2;
        } else {
            // An absolute run of v pixels, its bytes padded to a whole word.
            const std::int64_t bytes = four ? (v + 1) / 2 : v;
            const std::int64_t have = std::min<std::int64_t>(bytes, end - p);
            for (std::int64_t k = 0; k < v && x + k < w; ++k) {
                const std::int64_t byte = four ? k / 2 : k;
                if (byte >= have) break;
                put(x + k, four ? static_cast<BYTE>((k & 1) ? (p[byte] & 0x0F) : (p[byte] >> 4))
                                : p[byte]);
            }
            x = std::min<std::int64_t>(x + v, w);
            if (have < bytes) break;
            p += std::min<std::int64_t>(bytes + (bytes & 1), end - p);
        }
    }
}

void CopyRows(const BmpLayout& L, CDib& dib) {
    if (L.topDown) {
        for (int y = 0; y < L.height; ++y)
            std::memcpy(dib.RowAddress(y), SourceRow(L.pixels, L.stride, L.height, true, y),
                        static_cast<std::size_t>(L.stride));
    } else {
        std::memcpy(dib.m_pBits, L.pixels, static_cast<std::size_t>(L.imageSize));
    }
}

}  // namespace

std::uint64_t CDib::FileBytesNeeded(const BYTE* pHead, std::size_t nHead, std::uint64_t nLength) {
    constexpr std::uint64_t kUnsound = 1 << 20;
    const std::uint64_t unsound = std::min(nLength, kUnsound);
    if (nHead < static_cast<std::size_t>(kFileHeader) + BITMAPCOREHEADER::kSize) return unsound;
    const std::int64_t offBits = ReadLE32(pHead + 10);
    const DWORD biSize = ReadLE32(pHead + kFileHeader);
    std::int64_t w = 0, h = 0;
    WORD bits = 0;
    DWORD compression = BI_RGB;
    if (biSize == BITMAPCOREHEADER::kSize) {
        w = ReadLE16(pHead + kFileHeader + 4);
        h = ReadLE16(pHead + kFileHeader + 6);
        bits = ReadLE16(pHead + kFileHeader + 10);
    } else if (biSize >= BITMAPINFOHEADER::kSize &&
               nHead >= static_cast<std::size_t>(kFileHeader) + BITMAPINFOHEADER::kSize) {
        w = ReadLE32s(pHead + kFileHeader + 4);
        h = ReadLE32s(pHead + kFileHeader + 8);
        h = h < 0 ? -h : h;
        bits = ReadLE16(pHead + kFileHeader + 14);
        compression = ReadLE32(pHead + kFileHeader + 16);
    } else {
        return unsound;
    }
    // An info block with its table is a few KiB; one that claims more is not a picture's.
    if (w <= 0 || h <= 0 || bits == 0 || bits > 32 || offBits <= kFileHeader ||
        offBits > (std::int64_t{1} << 26))
        return unsound;
    const std::int64_t stride = Stride64(bits, w);
    if (stride < 0 || stride * h > INT_MAX) return unsound;
    std::int64_t data = stride * h;
    // Runs: two bytes a pixel and a row end a row is more than any useful encoding needs.
    if (compression == BI_RLE8 || compression == BI_RLE4)
        data = std::max(data, 2 * w * h + 4 * h + 4);
    const std::uint64_t need = static_cast<std::uint64_t>(offBits + data);
    return std::min(nLength, std::max(need, unsound));
}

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
    // The header first: what follows the pixel data is never read.
    BYTE head[256];
    const std::size_t nHead = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof head));
    std::vector<BYTE> buffer;
    const UINT gotHead = pFile->Read(head, static_cast<UINT>(nHead));
    if (gotHead != nHead) {
        Fail(pError,
             pFile->GetLastError().empty() ? "unexpected end of file" : pFile->GetLastError());
        return nullptr;
    }
    const std::uint64_t need = nBytes ? n : FileBytesNeeded(head, nHead, n);
    if (need > static_cast<std::uint64_t>(INT_MAX)) {
        Fail(pError, "file too large for a BMP image (" + std::to_string(n) + " bytes)");
        return nullptr;
    }
    try {
        buffer.resize(static_cast<std::size_t>(need));
    } catch (const std::bad_alloc&) {
        Fail(pError, "out of memory");
        return nullptr;
    }
    std::memcpy(buffer.data(), head, nHead);
    const UINT rest = static_cast<UINT>(need - nHead);
    const UINT got = rest ? pFile->Read(buffer.data() + nHead, rest) : 0;
    if (got != rest) {
        Fail(pError,
             pFile->GetLastError().empty() ? "unexpected end of file" : pFile->GetLastError());
        return nullptr;
    }
    return LoadDibFromMemory(buffer.data(), static_cast<UINT>(need), pError);
}

CDibPtr CDib::LoadDibFromMemory(const BYTE* pData, UINT nBytes, std::string* pError,
                                std::int64_t nMaxPixels) {
    if (!pData) {
        Fail(pError, "no data");
        return nullptr;
    }
    BmpLayout L;
    if (!ReadHeader(pData, nBytes, nMaxPixels, L, pError)) return nullptr;

    if (L.bitfields) {
        if (L.infoBlock < static_cast<std::int64_t>(bih::kBlueMask + 4)) {
            Fail(pError, "colour masks missing");
            return nullptr;
        }
        Channel ch[3];
        if (!ReadChannels(L.info, L.hdr.biBitCount, ch, pError)) return nullptr;
        if (!StandardMasks(ch, L.hdr.biBitCount)) return ConvertBitfields(L, ch, pError);
    }

    CDibPtr dib = NewDib(L.hdr.biBitCount);
    if (!dib || !BuildInfoBlock(L, *dib, pError)) return nullptr;
    dib->m_nStride = static_cast<int>(L.stride);
    dib->m_nImageSize = static_cast<int>(L.imageSize);
    if (!dib->CreateSection()) {
        Fail(pError, "out of memory");
        return nullptr;
    }
    if (L.rle) {
        std::memset(dib->m_pBits, 0, static_cast<std::size_t>(L.imageSize));
        DecodeRle(L, *dib);
    } else {
        CopyRows(L, *dib);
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
    CSaveLock lock;  // one save of a set at a time
    if (!lock.Acquire(lpszPathName, pError)) return FALSE;
    CAtomicFile file;
    if (!file.Open(lpszPathName, pError)) return FALSE;
    if (!Write(&file.File())) {
        if (pError) *pError = file.File().GetLastError();
        return FALSE;
    }
    return file.Commit(pError);
}
