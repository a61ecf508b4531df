// The image model: device-independent bitmaps held in BMP layout.
//
// A CDib keeps its info block (header, colour table, anything else the header brought) and
// its bottom-up pixel rows exactly as a BMP file holds them. One subclass per depth (1, 4, 8,
// 16, 24, 32 bits) makes a pixel access one address computation and one memory access; the
// base class serves every other bit count through bit-stream access.
//
// Coordinates: (0, 0) is the top-left pixel, y grows downward; rectangles are a top-left point
// and a size. A stored value is a pixel's raw bits; a colour is a COLORREF 0x00BBGGRR.
// The bounds-checked accessors treat a point outside the image as stored value 0 (read) or do
// nothing (write); the Direct ones test nothing and the caller guarantees the point is inside.
//
// Images are not thread-safe; the owner orders access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/bmp_headers.h"
#include "platform/file.h"
#include "platform/palette.h"
#include "platform/wintypes.h"

class CDib;
class CDC;
// The BMP reader's own guard where its caller gives no pixel limit, against a few run-length
// bytes that claim gigabytes. The user's limit has its home in the import library
// (ImportOptions); this is the same figure.
inline constexpr std::int64_t kDibReaderMaxPixels = 500'000'000;

using CDibPtr = std::unique_ptr<CDib>;

class CDib {
public:
    CDib() = default;
    virtual ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // Creators; each returns a new image or null.
    static CDibPtr NewDib(WORD nBitCount);
    static CDibPtr CreateDib(const CSize& size, WORD nBitCount, const CPalette* pPalette = nullptr);
    static CDibPtr CloneDib(const CSize& size, const CDib* pTemplate);
    // Reads a whole BMP file from the file's current position; nBytes 0 means the rest of the
    // file. A refused file gives null and, when pError is given, the reason.
    static CDibPtr LoadDib(CFile* pFile, UINT nBytes = 0, std::string* pError = nullptr);
    // nBytes below 14 means "unknown": the file header's bfSize is taken instead. RLE8 and RLE4
    // rows are decoded (the image is then an uncompressed one). nMaxPixels above 0 refuses a
    // picture of more pixels before anything is allocated; the default guards every caller
    // against a few run-length bytes that claim gigabytes.
    static CDibPtr LoadDibFromMemory(const BYTE* pData, UINT nBytes, std::string* pError = nullptr,
                                     std::int64_t nMaxPixels = kDibReaderMaxPixels);
    // How many bytes of a BMP file of nLength bytes the reader needs, judged from its first
    // nHead bytes: the pixel data's end for a sound header (run-length data bounded by its
    // picture's size), at most 1 MiB when the header cannot be a picture's (the reader refuses
    // it from those bytes). Never more than nLength.
    static std::uint64_t FileBytesNeeded(const BYTE* pHead, std::size_t nHead,
                                         std::uint64_t nLength);

    // Bytes per row, a multiple of 4; -1 when a row would not fit an int.
    static int CalcStride(WORD nBitCount, int nWidth);

    void Free();
    BYTE* GetPixelAddress(const CPoint& pt) const;

    virtual BOOL CreateCompatible(const CSize& size, const CDib* pTemplate);
    virtual BOOL Create(const CSize& size, WORD nBitCount, const CPalette* pPalette = nullptr);
    // Writes the image as a BMP file at the file's position; FALSE when the file refuses a write.
    virtual BOOL Write(CFile* pFile) const;
    // Writes through a temporary file renamed into place: a failure leaves the old file as it was.
    virtual BOOL Save(LPCTSTR lpszPathName, std::string* pError = nullptr) const;

    CBitmap* GetBitmap() const { return m_pBitmap.get(); }

    CSize GetSize() const { return {GetWidth(), GetHeight()}; }
    int GetWidth() const { return ReadLE32s(m_pInfo.get() + bih::kWidth); }
    int GetHeight() const { return ReadLE32s(m_pInfo.get() + bih::kHeight); }
    virtual WORD GetBitCount() const { return ReadLE16(m_pInfo.get() + bih::kBitCount); }

    BOOL ClipRect(CPoint& pt, CSize& size, CPoint* pOther) const;

    virtual DWORD ColorToPixel(COLORREF cr) const;
    virtual COLORREF PixelToColor(DWORD dwValue) const;

    DWORD GetPixel(const CPoint& pt) const { return IsInside(pt) ? GetPixelDirect(pt) : 0; }
    virtual DWORD GetPixelDirect(const CPoint& pt) const;
    COLORREF GetPixelColor(const CPoint& pt) const { return PixelToColor(GetPixel(pt)); }
    COLORREF GetPixelColorDirect(const CPoint& pt) const {
        return PixelToColor(GetPixelDirect(pt));
    }
    BOOL SetPixel(const CPoint& pt, DWORD dwValue) {
        return IsInside(pt) ? SetPixelDirect(pt, dwValue) : FALSE;
    }
    virtual BOOL SetPixelDirect(const CPoint& pt, DWORD dwValue);
    BOOL SetPixelColor(const CPoint& pt, COLORREF cr) { return SetPixel(pt, ColorToPixel(cr)); }
    BOOL SetPixelColorDirect(const CPoint& pt, COLORREF cr) {
        return SetPixelDirect(pt, ColorToPixel(cr));
    }

    BOOL Fill(DWORD dwValue, int x = 0, int y = 0, int cx = 0, int cy = 0);
    BOOL Blt(int x, int y, CDib* pSrc, int xSrc = 0, int ySrc = 0, int cx = 0, int cy = 0);

    void SetTransparentPixel(DWORD dwValue);
    void SetTransparentColor(COLORREF cr);
    DWORD GetTransparentPixel() const { return m_nTransparentMode == 1 ? m_dwTransparentPixel : 0; }
    COLORREF GetTransparentColor() const { return m_nTransparentMode == 2 ? m_crTransparent : 0; }

    // Workers on rectangles already clipped to the image (and to the source).
    virtual BOOL FillDirect(DWORD dwValue, const CPoint& pt, const CSize& size);
    virtual BOOL BltDirect(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc, const CSize& size);
    virtual BOOL BltTransparentPixel(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                                     const CSize& size);
    virtual BOOL BltTransparentColor(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                                     const CSize& size);

    bool IsInside(const CPoint& pt) const {
        return pt.x >= 0 && pt.y >= 0 && pt.x < GetWidth() && pt.y < GetHeight();
    }
    bool IsEmpty() const { return !m_pInfo; }
    // The colour table begins right after the info header, whose size is the header's biSize.
    const BYTE* ColorTable() const { return m_pInfo.get() + ReadLE32(m_pInfo.get()); }
    RGBQUAD GetColorEntry(int i) const;

    // The pixel memory for the current info block; the one place where it is made.
    BYTE* CreateSection();

    // Drawing on a surface. The surface only copies pixel blocks, so the raster operations drawn
    // are SRCCOPY and kRopTransparent (the transparency key); any other one draws nothing and gives
    // FALSE. The source rectangle is clipped to the image and the destination moves along; FALSE
    // when nothing is left. A palette image selects its palette around the drawing.
    BOOL Draw(CDC* pDC, int x, int y, DWORD dwRop);
    BOOL DrawRect(CDC* pDC, int x, int y, int cx, int cy, int xSrc, int ySrc, DWORD dwRop);
    // Mode 0 draws opaque; modes 1 and 2 keep the surface where the pixel matches the key.
    // The masks are built on first use and kept until Free or a new key: pixels changed by
    // other writers than StoreRgb and SetPixelDC meanwhile need FreeMasks.
    BOOL DrawTransparent(CDC* pDC, int x, int y, int cx, int cy, int xSrc, int ySrc);
    // Sets one pixel of the image to the colour (nearest entry for a palette image); the
    // surface is not needed. FALSE outside the image.
    BOOL SetPixelDC(const CPoint& pt, COLORREF cr, CDC* pDC);

    // Null pPalette: the image's own palette, built on first demand and kept until Free.
    // Otherwise the caller's palette, filled by BuildPalette. Null without a colour table.
    CPalette* GetPalette(CPalette* pPalette = nullptr);
    // Fills the caller's palette with the colour table (resized to m_nColors entries) and
    // returns it; null, the palette untouched, without a colour table.
    CPalette* BuildPalette(CPalette& palette) const;
    // A new palette of the colour table for the caller; null without a colour table.
    std::unique_ptr<CPalette> BuildPalette() const;
    void FreeMasks();

    // The colours of the rectangle (inside the image) as 0x00RRGGBB words, nStride words
    // apart per row: exactly PixelToColor(GetPixelDirect(pt)) of every pixel.
    virtual void ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const;
    // The view's way to draw into the pixels: a cx x cy block of 0x00RRGGBB words (the fourth
    // byte ignored) stored at (x, y) as SetPixelColor would store each; clipped to the image,
    // FALSE when nothing is left.
    BOOL StoreRgb(int x, int y, int cx, int cy, const std::uint32_t* pRows,
                  std::ptrdiff_t nRowStride);
    // StoreRgb's writers on rows inside the image: cx stored values from (x, y), or cx
    // 0x00RRGGBB words converted with ColorToPixel.
    virtual void StoreValueRow(int x, int y, int cx, const DWORD* pValues);
    virtual void StoreRgbRow(int x, int y, int cx, const std::uint32_t* pWords);

    std::unique_ptr<BYTE[]> m_pInfo;  // info header and colour table, as in the file
    int m_nInfoSize = 0;
    BYTE* m_pBits = nullptr;  // first byte of the bottom row; owned by m_pBitmap
    int m_nImageSize = 0;
    int m_nStride = 0;
    std::unique_ptr<CBitmap> m_pBitmap;
    int m_nColors = 0;
    int m_nTransparentMode = 0;  // 0 opaque, 1 by stored value, 2 by colour
    DWORD m_dwTransparentPixel = 0;
    COLORREF m_crTransparent = 0;
    std::unique_ptr<CPalette> m_pPalette;  // of the colour table, built on first demand
    CDibPtr m_pMaskDib;  // mode 1: 1-bit image, 1 where the stored value is the key
    // Mode 2: one byte per pixel, top row first, GetWidth() bytes a row; 1 where the colour
    // is the key.
    std::unique_ptr<BYTE[]> m_pMaskBitmap;

    // Row y (0 the top row) of the bottom-up pixel memory.
    BYTE* RowAddress(int y) const {
        return m_pBits + static_cast<std::ptrdiff_t>(GetHeight() - 1 - y) * m_nStride;
    }
    // DrawTransparent's masks, built when missing; FALSE when memory runs out.
    BOOL BuildValueMask();
    BOOL BuildColourMask();

protected:
    DWORD TableColorToPixel(COLORREF cr) const;
    COLORREF TablePixelToColor(DWORD v) const;
};

class CDib1 : public CDib {
public:
    WORD GetBitCount() const override { return 1; }
    void ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const override;
    void StoreValueRow(int x, int y, int cx, const DWORD* pValues) override;
    DWORD GetPixelDirect(const CPoint& pt) const override;
    BOOL SetPixelDirect(const CPoint& pt, DWORD dwValue) override;
    BOOL FillDirect(DWORD dwValue, const CPoint& pt, const CSize& size) override;
    BOOL BltDirect(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                   const CSize& size) override;
    BOOL BltTransparentPixel(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                             const CSize& size) override;
};

class CDib4 : public CDib {
public:
    WORD GetBitCount() const override { return 4; }
    void ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const override;
    void StoreValueRow(int x, int y, int cx, const DWORD* pValues) override;
    DWORD GetPixelDirect(const CPoint& pt) const override;
    BOOL SetPixelDirect(const CPoint& pt, DWORD dwValue) override;
    BOOL FillDirect(DWORD dwValue, const CPoint& pt, const CSize& size) override;
    BOOL BltDirect(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                   const CSize& size) override;
    BOOL BltTransparentPixel(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                             const CSize& size) override;
};

class CDib8 : public CDib {
public:
    WORD GetBitCount() const override { return 8; }
    void ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const override;
    void StoreValueRow(int x, int y, int cx, const DWORD* pValues) override;
    DWORD GetPixelDirect(const CPoint& pt) const override;
    BOOL SetPixelDirect(const CPoint& pt, DWORD dwValue) override;
    BOOL FillDirect(DWORD dwValue, const CPoint& pt, const CSize& size) override;
    BOOL BltDirect(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                   const CSize& size) override;
    BOOL BltTransparentPixel(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                             const CSize& size) override;
};

class CDib16 : public CDib {
public:
    WORD GetBitCount() const override { return 16; }
    void ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const override;
    void StoreValueRow(int x, int y, int cx, const DWORD* pValues) override;
    void StoreRgbRow(int x, int y, int cx, const std::uint32_t* pWords) override;
    DWORD ColorToPixel(COLORREF cr) const override;
    COLORREF PixelToColor(DWORD dwValue) const override;
    DWORD GetPixelDirect(const CPoint& pt) const override;
    BOOL SetPixelDirect(const CPoint& pt, DWORD dwValue) override;
    BOOL FillDirect(DWORD dwValue, const CPoint& pt, const CSize& size) override;
    BOOL BltDirect(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                   const CSize& size) override;
    BOOL BltTransparentPixel(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                             const CSize& size) override;
};

class CDib24 : public CDib {
public:
    WORD GetBitCount() const override { return 24; }
    void ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const override;
    void StoreValueRow(int x, int y, int cx, const DWORD* pValues) override;
    void StoreRgbRow(int x, int y, int cx, const std::uint32_t* pWords) override;
    DWORD ColorToPixel(COLORREF cr) const override;
    COLORREF PixelToColor(DWORD dwValue) const override;
    DWORD GetPixelDirect(const CPoint& pt) const override;
    BOOL SetPixelDirect(const CPoint& pt, DWORD dwValue) override;
    BOOL FillDirect(DWORD dwValue, const CPoint& pt, const CSize& size) override;
    BOOL BltDirect(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                   const CSize& size) override;
    BOOL BltTransparentPixel(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                             const CSize& size) override;
};

class CDib32 : public CDib {
public:
    WORD GetBitCount() const override { return 32; }
    void ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const override;
    void StoreValueRow(int x, int y, int cx, const DWORD* pValues) override;
    void StoreRgbRow(int x, int y, int cx, const std::uint32_t* pWords) override;
    DWORD ColorToPixel(COLORREF cr) const override;
    COLORREF PixelToColor(DWORD dwValue) const override;
    DWORD GetPixelDirect(const CPoint& pt) const override;
    BOOL SetPixelDirect(const CPoint& pt, DWORD dwValue) override;
    BOOL FillDirect(DWORD dwValue, const CPoint& pt, const CSize& size) override;
    BOOL BltDirect(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                   const CSize& size) override;
    BOOL BltTransparentPixel(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                             const CSize& size) override;
};
