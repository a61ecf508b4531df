// A BMP file built in memory, with helpers to spoil it one field at a time.
#pragma once

#include <cstring>
#include <vector>

#include "image/dib.h"

// Offsets given to the setters count from the start of the file, so the info header begins at 14
// and whatever follows a 40-byte header begins at 54. Nothing is range checked, and the length and
// offset fields stay as they were when `bytes` is edited later.
struct BmpBytes {
    std::vector<BYTE> bytes;

    // A bottom-up file with a header of infoSize bytes (40, 52, 56, 64, 108, 124), `entries`
    // colour-table entries after it, and pixel rows filled with a simple pattern.
    static BmpBytes Make(int width, int height, WORD bits, int entries = -1, int infoSize = 40,
                         DWORD compression = BI_RGB) {
        // With a 40-byte header, `entries` of 3 also reserves the 12 bytes where bit-field masks
        // go; the caller then overwrites the colours.
        if (entries < 0) entries = bits <= 8 ? (1 << bits) : 0;
        const int stride = CDib::CalcStride(bits, width);
        // The header keeps the sign, which marks top-down rows; only the buffer size needs the
        // magnitude.
        const int absHeight = height < 0 ? -height : height;
        const int offBits = 14 + infoSize + 4 * entries;
        BmpBytes b;
        b.bytes.assign(static_cast<std::size_t>(offBits + stride * absHeight), 0);
        BYTE* p = b.bytes.data();
        p[0] = 'B';
        p[1] = 'M';
        WriteLE32(p + 2, static_cast<DWORD>(b.bytes.size()));
        WriteLE32(p + 10, static_cast<DWORD>(offBits));
        BITMAPINFOHEADER h;
        h.biSize = static_cast<DWORD>(infoSize);
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = bits;
        h.biCompression = compression;
        h.biSizeImage = static_cast<DWORD>(stride * absHeight);
        h.biClrUsed = static_cast<DWORD>(entries);
        h.Write(p + 14);
        for (int i = 0; i < entries; ++i) {
            BYTE* q = p + 14 + infoSize + 4 * i;
            q[0] = static_cast<BYTE>(i * 3);  // blue
            q[1] = static_cast<BYTE>(i * 5);  // green
            q[2] = static_cast<BYTE>(i * 7);  // red
        }
        for (std::size_t i = static_cast<std::size_t>(offBits); i < b.bytes.size(); ++i)
            b.bytes[i] = static_cast<BYTE>(i * 37 + 11);
        return b;
    }

    BYTE* data() { return bytes.data(); }
    UINT size() const { return static_cast<UINT>(bytes.size()); }
    DWORD OffBits() const { return ReadLE32(bytes.data() + 10); }
    void SetByte(std::size_t offset, BYTE v) { bytes[offset] = v; }
    void Set16(std::size_t offset, WORD v) { WriteLE16(bytes.data() + offset, v); }
    void Set32(std::size_t offset, DWORD v) { WriteLE32(bytes.data() + offset, v); }
    // `n` must not exceed the current size. The header still announces the old length afterwards.
    void Shrink(std::size_t n) {
        bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(n), bytes.end());
    }

    CDibPtr Load(std::string* why = nullptr) const {
        std::string local;
        return CDib::LoadDibFromMemory(bytes.data(), size(), why ? why : &local);
    }
};

inline std::vector<BYTE> WriteToMemory(const CDib& dib) {
    CMemFile f;
    // EXPECT, not ASSERT: a fatal assertion returns void, which a function with a result cannot
    // do.
    EXPECT_TRUE(dib.Write(&f));
    return f.Data();
}
