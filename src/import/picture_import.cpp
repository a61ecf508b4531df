#include "import/picture_import.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "image/grey_dib.h"
#include "platform/file.h"

namespace {

constexpr const char* kNotAPicture =
    "not a picture Ortax can read (BMP, PNG, JPEG, TIFF, GIF, WebP, PBM/PGM/PPM)";

struct Signature {
    const char* qtFormat;  // the Qt plugin's name
    const char* name;      // as messages name it
};

bool StartsWith(const std::uint8_t* p, std::size_t n, const char* sig, std::size_t len) {
    return n >= len && std::memcmp(p, sig, len) == 0;
}

// The formats handed to Qt, by their first bytes; anything else is the BMP reader's.
const Signature* Sniff(const std::uint8_t* p, std::size_t n) {
    static const Signature kPng{"png", "PNG"}, kJpeg{"jpeg", "JPEG"}, kTiff{"tiff", "TIFF"},
        kGif{"gif", "GIF"}, kWebp{"webp", "WebP"}, kPbm{"pbm", "PBM"}, kPgm{"pgm", "PGM"},
        kPpm{"ppm", "PPM"};
    if (StartsWith(p, n, "\x89PNG\r\n\x1a\n", 8)) return &kPng;
    if (StartsWith(p, n, "\xFF\xD8\xFF", 3)) return &kJpeg;
    if (StartsWith(p, n, "II*\0", 4) || StartsWith(p, n, "MM\0*", 4)) return &kTiff;
    if (StartsWith(p, n, "GIF87a", 6) || StartsWith(p, n, "GIF89a", 6)) return &kGif;
    if (n >= 12 && StartsWith(p, n, "RIFF", 4) && std::memcmp(p + 8, "WEBP", 4) == 0) return &kWebp;
    if (n >= 3 && p[0] == 'P' && p[1] >= '1' && p[1] <= '6' &&
        (p[2] == ' ' || p[2] == '\t' || p[2] == '\n' || p[2] == '\r' || p[2] == '#')) {
        switch (p[1]) {
            case '1':
            case '4':
                return &kPbm;
            case '2':
            case '5':
                return &kPgm;
            default:
                return &kPpm;
        }
    }
    return nullptr;
}

std::string Damaged(const Signature& s, const std::string& detail = {}) {
    std::string m = std::string("the ") + s.name + " file is damaged or incomplete";
    if (!detail.empty()) m += " (" + detail + ")";
    return m;
}

CDibPtr Fail(std::string* pError, const std::string& why) {
    if (pError) *pError = why;
    return nullptr;
}

// Qt's allocation limit is one process-wide value. It is only ever raised, under the unique
// lock, while no decode (which holds the shared lock) can be reading it.
std::shared_mutex g_limitMutex;
int g_nLimitMb = -1;

int NeededLimitMb(std::int64_t nMaxPixels) {
    // Eight bytes a pixel covers the widest format a reader allocates (16 bits, 4 channels).
    const std::int64_t mb = (std::max<std::int64_t>(nMaxPixels, 1) * 8 + (1 << 20) - 1) >> 20;
    return static_cast<int>(std::min<std::int64_t>(mb, INT_MAX));
}

void RaiseLimit(int nMb) {
    {
        std::shared_lock lock(g_limitMutex);
        if (g_nLimitMb >= nMb) return;
    }
    std::unique_lock lock(g_limitMutex);
    if (g_nLimitMb < nMb) {
        QImageReader::setAllocationLimit(nMb);
        g_nLimitMb = nMb;
    }
}

// Decoder messages (libjpeg's and libpng's warnings come as Qt's image-IO logging) are gathered
// for the decode that runs on the same thread. Image-IO debug and info messages, which Qt keeps
// quiet by default, are enabled for that and dropped when no decode asks for them.
thread_local std::string* t_pMessages = nullptr;
QtMessageHandler g_previousHandler = nullptr;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

bool IsImageIoCategory(const char* name) {
    return name && std::strncmp(name, "qt.gui.imageio", 14) == 0;
}

void EnableImageIoMessages(QLoggingCategory* category) {
    if (g_previousFilter) g_previousFilter(category);
    if (IsImageIoCategory(category->categoryName())) {
        category->setEnabled(QtDebugMsg, true);
        category->setEnabled(QtInfoMsg, true);
        category->setEnabled(QtWarningMsg, true);
    }
}

void CollectMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (t_pMessages) {
        if (!t_pMessages->empty()) *t_pMessages += "; ";
        *t_pMessages += text.toStdString();
        return;
    }
    if (IsImageIoCategory(context.category) && (type == QtDebugMsg || type == QtInfoMsg)) return;
    if (g_previousHandler) g_previousHandler(type, context, text);
}

class MessageCapture {
public:
    MessageCapture() {
        static std::once_flag once;
        std::call_once(once, [] {
            g_previousHandler = qInstallMessageHandler(CollectMessages);
            g_previousFilter = QLoggingCategory::installFilter(EnableImageIoMessages);
        });
        t_pMessages = &m_text;
    }
    ~MessageCapture() { t_pMessages = nullptr; }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    const std::string& Text() const { return m_text; }
    bool Says(const char* lowerCaseWords) const {
        std::string lower = m_text;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower.find(lowerCaseWords) != std::string::npos;
    }

private:
    std::string m_text;
};

std::string SizeOverLimit(const char* name, std::int64_t w, std::int64_t h,
                          std::int64_t nMaxPixels) {
    return std::string("the ") + name + " picture is " + std::to_string(w) + " x " +
           std::to_string(h) + " pixels, more than the limit of " + std::to_string(nMaxPixels) +
           " pixels";
}

// A channel laid over white, rounded once to 8 bits: premultiplied (c + max - alpha) or
// straight (c * alpha + max * (max - alpha), over max). Qt's own premultiplication is not used:
// Qt 6.4 halves the alpha of 16-bit pixels when it premultiplies them.
inline BYTE OverPremultiplied8(int c, int alpha) {
    return static_cast<BYTE>(c + 255 - alpha);
}
inline BYTE Over8(int c, int alpha) {
    return static_cast<BYTE>((c * alpha + 255 * (255 - alpha) + 127) / 255);
}
inline BYTE Over16(std::uint64_t c, std::uint64_t alpha) {
    constexpr std::uint64_t kMax = 65535, kDiv = 65535ull * 257;  // 16 bits over, then to 8
    return static_cast<BYTE>((c * alpha + kMax * (kMax - alpha) + kDiv / 2) / kDiv);
}

QRgb OverWhite(QRgb c) {
    const int a = qAlpha(c);
    return qRgb(Over8(qRed(c), a), Over8(qGreen(c), a), Over8(qBlue(c), a));
}

bool IsGrey(QRgb c) {
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
}

CDibPtr OutOfMemory(std::string* pError) {
    return Fail(pError, "not enough memory for the picture");
}

// A palette picture: 1 bit for black and white, the grey table when every entry is grey,
// else 8 bits with its own table. Indices past the table read as black.
CDibPtr FromIndexed(const QImage& img, std::string* pError) {
    const int w = img.width(), h = img.height();
    QList<QRgb> table = img.colorTable();
    for (QRgb& c : table)
        c = OverWhite(c);
    const bool mono = img.format() == QImage::Format_Mono;
    bool blackWhite = table.size() <= 2, allGrey = true;
    for (QRgb c : table) {
        if (c != qRgb(0, 0, 0) && c != qRgb(255, 255, 255)) blackWhite = false;
        if (!IsGrey(c)) allGrey = false;
    }
    auto entry = [&](int i) { return i < table.size() ? table[i] : qRgb(0, 0, 0); };

    if (blackWhite) {
        CDibPtr dib = CDib::CreateDib({w, h}, 1);  // entry 0 black, entry 1 white
        if (!dib) return OutOfMemory(pError);
        for (int y = 0; y < h; ++y) {
            const uchar* s = img.constScanLine(y);
            BYTE* d = dib->RowAddress(y);
            std::memset(d, 0, static_cast<std::size_t>(dib->m_nStride));
            for (int x = 0; x < w; ++x) {
                const int i = mono ? (s[x >> 3] >> (7 - (x & 7))) & 1 : s[x];
                if (entry(i) == qRgb(255, 255, 255))
                    d[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
            }
        }
        return dib;
    }
    CDibPtr dib;
    if (allGrey) {
        dib = CreateGreyDib({w, h});
    } else {
        std::vector<PALETTEENTRY> entries;
        for (QRgb c : table)
            entries.push_back({BYTE(qRed(c)), BYTE(qGreen(c)), BYTE(qBlue(c)), 0});
        const CPalette palette(std::move(entries));
        dib = CDib::CreateDib({w, h}, 8, &palette);
    }
    if (!dib) return OutOfMemory(pError);
    for (int y = 0; y < h; ++y) {
        const uchar* s = img.constScanLine(y);
        BYTE* d = dib->RowAddress(y);
        for (int x = 0; x < w; ++x) {
            const int i = mono ? (s[x >> 3] >> (7 - (x & 7))) & 1 : s[x];
            // Own table: indices past it would pass through as colours, so they become black's
            // place in the grey case and stay as they are otherwise.
            d[x] = allGrey ? static_cast<BYTE>(qRed(entry(i))) : static_cast<BYTE>(i);
        }
    }
    return dib;
}

// Grey pictures: 8 bits with the 256-grey table.
CDibPtr FromGrey(const QImage& img, std::string* pError) {
    const int w = img.width(), h = img.height();
    CDibPtr dib = CreateGreyDib({w, h});
    if (!dib) return OutOfMemory(pError);
    const bool wide = img.format() == QImage::Format_Grayscale16;
    for (int y = 0; y < h; ++y) {
        BYTE* d = dib->RowAddress(y);
        if (wide) {
            const auto* s = reinterpret_cast<const quint16*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                d[x] = static_cast<BYTE>((s[x] + 128) / 257);
        } else {
            std::memcpy(d, img.constScanLine(y), static_cast<std::size_t>(w));
        }
    }
    return dib;
}

bool IsWide(const QImage& img) {
    return img.depth() > 32 || img.pixelFormat().redSize() > 8;
}

// Everything else, row by row over white: 24 bits, or the grey table for grey with alpha.
CDibPtr FromColour(const QImage& img, bool bGrey, std::string* pError) {
    const int w = img.width(), h = img.height();
    CDibPtr dib = bGrey ? CreateGreyDib({w, h}) : CDib::CreateDib({w, h}, 24);
    if (!dib) return OutOfMemory(pError);
    const bool wide = IsWide(img);
    const bool premultiplied = img.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage::Format target =
        wide ? QImage::Format_RGBA64
             : (premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        // One row at a time, so no second copy of a large picture is made.
        QImage row(img.constScanLine(y), w, 1, img.bytesPerLine(), img.format());
        if (img.format() != target) {
            row = row.convertToFormat(target);
            if (row.isNull()) return OutOfMemory(pError);
        }
        BYTE* d = dib->RowAddress(y);
        if (wide) {
            const auto* s = reinterpret_cast<const QRgba64*>(row.constScanLine(0));
            for (int x = 0; x < w; ++x) {
                const std::uint64_t a = s[x].alpha();
                if (bGrey) {
                    d[x] = Over16(s[x].red(), a);
                } else {
                    d[3 * x + 0] = Over16(s[x].blue(), a);
                    d[3 * x + 1] = Over16(s[x].green(), a);
                    d[3 * x + 2] = Over16(s[x].red(), a);
                }
            }
        } else {
            const auto* s = reinterpret_cast<const QRgb*>(row.constScanLine(0));
            auto over = premultiplied ? OverPremultiplied8 : Over8;
            for (int x = 0; x < w; ++x) {
                const int a = qAlpha(s[x]);
                if (bGrey) {
                    d[x] = over(qRed(s[x]), a);
                } else {
                    d[3 * x + 0] = over(qBlue(s[x]), a);
                    d[3 * x + 1] = over(qGreen(s[x]), a);
                    d[3 * x + 2] = over(qRed(s[x]), a);
                }
            }
        }
    }
    return dib;
}

// PNG's colour type 4, grey with alpha, which Qt reads as colour.
bool IsPngGreyAlpha(const std::uint8_t* p, std::size_t n) {
    return n > 25 && std::memcmp(p + 12, "IHDR", 4) == 0 && p[25] == 4;
}

// Whether the first frame's data runs past the end of the file: Qt's reader shows what it has
// of a cut frame and fills the rest without a word. A frame whose last block ends with the
// file has all its bytes. Anything else is left to Qt.
bool GifFirstFrameCut(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 13;  // signature and screen descriptor
    if (n < i) return false;
    if (p[10] & 0x80) i += std::size_t{3} << ((p[10] & 7) + 1);
    auto blocksComplete = [&](std::size_t k) {
        while (k < n) {
            if (p[k] == 0) return true;
            k += 1 + std::size_t{p[k]};
        }
        return k == n;
    };
    auto skipBlocks = [&](std::size_t& k) {
        while (k < n && p[k] != 0)
            k += 1 + std::size_t{p[k]};
        ++k;
    };
    while (i < n) {
        if (p[i] == 0x21) {  // extension: label, then blocks
            i += 2;
            if (i > n || !blocksComplete(i)) return true;
            skipBlocks(i);
        } else if (p[i] == 0x2C) {  // image descriptor, local table, code size, blocks
            if (i + 10 > n) return true;
            const std::uint8_t packed = p[i + 9];
            i += 10;
            if (packed & 0x80) i += std::size_t{3} << ((packed & 7) + 1);
            ++i;
            return i > n || !blocksComplete(i);
        } else {
            return false;
        }
    }
    return false;
}

// Qt expands a GIF frame to 32 bits; its colours (at most 256, by the format) are put back in a
// table of their own, in order of first appearance.
QImage BackToPalette(const QImage& img) {
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    QImage indexed(argb.size(), QImage::Format_Indexed8);
    if (argb.isNull() || indexed.isNull()) return {};
    QList<QRgb> table;
    std::unordered_map<QRgb, int> index;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* d = indexed.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = OverWhite(s[x]);
            auto [it, added] = index.emplace(c, static_cast<int>(table.size()));
            if (added) {
                if (table.size() == 256) return {};
                table.push_back(c);
            }
            d[x] = static_cast<uchar>(it->second);
        }
    }
    indexed.setColorTable(table);
    return indexed;
}

CDibPtr FromQImage(const QImage& decoded, bool bGreyAlpha, bool bPaletteFormat,
                   std::string* pError) {
    if (bPaletteFormat && decoded.depth() == 32) {
        const QImage indexed = BackToPalette(decoded);
        if (!indexed.isNull()) return FromIndexed(indexed, pError);
    }
    switch (decoded.format()) {
        case QImage::Format_MonoLSB:
            return FromIndexed(decoded.convertToFormat(QImage::Format_Mono), pError);
        case QImage::Format_Mono:
        case QImage::Format_Indexed8:
            return FromIndexed(decoded, pError);
        case QImage::Format_Grayscale8:
        case QImage::Format_Grayscale16:
            return FromGrey(decoded, pError);
        default:
            return FromColour(decoded, bGreyAlpha, pError);
    }
}

CDibPtr DecodeWithQt(const std::uint8_t* pData, std::size_t nBytes, const Signature& sig,
                     const ImportOptions& options, std::string* pError) {
    RaiseLimit(NeededLimitMb(options.nMaxPixels));
    std::shared_lock lock(g_limitMutex);
    MessageCapture messages;

    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pData),
                                                     static_cast<qsizetype>(nBytes));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return Fail(pError, Damaged(sig));
    QImageReader reader(&buffer, sig.qtFormat);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);  // the EXIF orientation
    if (!reader.canRead()) {
        if (reader.error() == QImageReader::UnsupportedFormatError)
            return Fail(pError, std::string("this Ortax cannot read ") + sig.name +
                                    " files: Qt's image-format plugin for it is not installed");
        return Fail(pError, Damaged(sig, messages.Text()));
    }
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.isEmpty()) return Fail(pError, Damaged(sig, "no pixels"));
        const std::int64_t pixels = static_cast<std::int64_t>(size.width()) * size.height();
        if (pixels > options.nMaxPixels)
            return Fail(pError,
                        SizeOverLimit(sig.name, size.width(), size.height(), options.nMaxPixels));
    }
    const bool gif = std::strcmp(sig.qtFormat, "gif") == 0;
    if (gif && GifFirstFrameCut(pData, nBytes))
        return Fail(pError, Damaged(sig, "the first frame's data ends early"));
    QImage img = reader.read();
    if (img.isNull()) {
        if (reader.error() == QImageReader::InvalidDataError && size.isValid() &&
            static_cast<std::int64_t>(size.width()) * size.height() * 8 >
                static_cast<std::int64_t>(g_nLimitMb) << 20)
            return OutOfMemory(pError);
        std::string detail = messages.Text();
        if (detail.empty() && reader.error() != QImageReader::UnknownError)
            detail = reader.errorString().toStdString();
        return Fail(pError, Damaged(sig, detail));
    }
    // libjpeg fills what is missing with grey and only warns.
    if (messages.Says("premature end")) return Fail(pError, Damaged(sig, messages.Text()));
    const std::int64_t pixels = static_cast<std::int64_t>(img.width()) * img.height();
    if (pixels > options.nMaxPixels)
        return Fail(pError, SizeOverLimit(sig.name, img.width(), img.height(), options.nMaxPixels));
    // The image model keeps a picture in one block of at most INT_MAX bytes.
    if (static_cast<std::int64_t>(CDib::CalcStride(24, img.width())) * img.height() > INT_MAX ||
        CDib::CalcStride(24, img.width()) < 0)
        return Fail(pError, std::string("the ") + sig.name + " picture is " +
                                std::to_string(img.width()) + " x " + std::to_string(img.height()) +
                                " pixels, too large for Ortax's image model");
    const bool png = std::strcmp(sig.qtFormat, "png") == 0;
    return FromQImage(img, png && IsPngGreyAlpha(pData, nBytes), gif, pError);
}

}  // namespace

CDibPtr ImportPictureFromMemory(const std::uint8_t* pData, std::size_t nBytes, std::string* pError,
                                const ImportOptions& options) {
    if (!pData && nBytes > 0) return Fail(pError, "no data");
    if (const Signature* sig = Sniff(pData, nBytes))
        return DecodeWithQt(pData, nBytes, *sig, options, pError);

    // No known signature: the BMP reader, which has never required the "BM" mark.
    const bool bMarked = nBytes >= 2 && pData[0] == 'B' && pData[1] == 'M';
    std::string why;
    if (nBytes >= BITMAPFILEHEADER::kSize && nBytes <= static_cast<std::size_t>(INT_MAX)) {
        CDibPtr dib =
            CDib::LoadDibFromMemory(pData, static_cast<UINT>(nBytes), &why, options.nMaxPixels);
        if (dib) return dib;
    } else if (nBytes > static_cast<std::size_t>(INT_MAX)) {
        why = "the file is larger than a BMP file can be";
    } else {
        why = "the file is shorter than a BMP header";
    }
    return Fail(pError, bMarked ? std::string(kNotAPicture) + ": " + why : kNotAPicture);
}

CDibPtr ImportPicture(const std::string& strPath, std::string* pError,
                      const ImportOptions& options) {
    CFile file;
    std::string why;
    if (!file.Open(strPath, CFile::modeRead, &why)) return Fail(pError, why);
    const std::uint64_t n = file.GetLength();
    std::vector<std::uint8_t> data;
    try {
        data.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return Fail(pError, "not enough memory to read the file");
    }
    std::uint64_t done = 0;
    while (done < n) {
        const UINT part = static_cast<UINT>(std::min<std::uint64_t>(n - done, 1u << 30));
        if (file.Read(data.data() + done, part) != part)
            return Fail(pError, file.GetLastError().empty() ? "unexpected end of file"
                                                            : file.GetLastError());
        done += part;
    }
    return ImportPictureFromMemory(data.data(), data.size(), pError, options);
}

int PictureFrameCount(const std::string& strPath) {
    QImageReader reader(QString::fromStdString(strPath));
    if (!reader.canRead()) return 0;
    const int n = reader.imageCount();
    return n > 0 ? n : 1;
}
