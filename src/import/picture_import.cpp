#include "import/picture_import.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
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

#include <dlfcn.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "image/grey_dib.h"
#include "image/picture_reader.h"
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
thread_local bool t_bTiffSaid = false;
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
        t_bTiffSaid = false;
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
    if (img.format() == QImage::Format_RGB32) {
        // Opaque (JPEG's): each channel is its own value over white, so the rows are copied
        // as they are, without a converted row each.
        for (int y = 0; y < h; ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            BYTE* d = dib->RowAddress(y);
            for (int x = 0; x < w; ++x)
                if (bGrey) {
                    d[x] = static_cast<BYTE>(qRed(s[x]));
                } else {
                    d[3 * x + 0] = static_cast<BYTE>(qBlue(s[x]));
                    d[3 * x + 1] = static_cast<BYTE>(qGreen(s[x]));
                    d[3 * x + 2] = static_cast<BYTE>(qRed(s[x]));
                }
        }
        return dib;
    }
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

// libtiff's messages (its default handlers print them on stderr, with the name Qt opens the
// file under) go to the decode's messages. libtiff is Qt's plugin's, found once it is loaded.
void TiffMessage(const char* /*module*/, const char* fmt, va_list ap) {
    // The first says what is wrong; the rest is libtiff's path to it.
    if (!t_pMessages || t_bTiffSaid) return;
    t_bTiffSaid = true;
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    // Qt opens every TIFF under the name "foo", which libtiff puts in its texts.
    std::string text = buf;
    for (std::size_t at; (at = text.find("foo: ")) != std::string::npos;)
        text.erase(at, 5);
    if (!t_pMessages->empty()) *t_pMessages += "; ";
    *t_pMessages += text;
}

void QuietTiff() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Handler = void (*)(const char*, const char*, va_list);
        using SetHandler = Handler (*)(Handler);
        for (const char* lib : {"libtiff.so.6", "libtiff.so.5"}) {
            void* h = ::dlopen(lib, RTLD_NOW | RTLD_NOLOAD);
            if (!h) continue;
            for (const char* name : {"TIFFSetErrorHandler", "TIFFSetWarningHandler"})
                if (void* f = ::dlsym(h, name)) reinterpret_cast<SetHandler>(f)(TiffMessage);
            ::dlclose(h);
            break;
        }
    });
}

// The sample format of a TIFF's first picture that Qt's reader does not take, as messages
// name it ("32-bit floating-point samples"); empty when it is not that.
std::string TiffUnsupportedSamples(QIODevice* pDevice) {
    auto at = [&](qint64 pos, char* p, qint64 n) {
        return pDevice->seek(pos) && pDevice->read(p, n) == n;
    };
    char head[8];
    if (!at(0, head, 8)) return {};
    const bool le = head[0] == 'I';
    auto u16 = [le](const char* p) {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        return static_cast<unsigned>(le ? b[0] | b[1] << 8 : b[1] | b[0] << 8);
    };
    auto u32 = [le](const char* p) {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        return le ? static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) |
                        static_cast<std::uint32_t>(b[3]) << 24
                  : static_cast<std::uint32_t>(b[3] | b[2] << 8 | b[1] << 16) |
                        static_cast<std::uint32_t>(b[0]) << 24;
    };
    const qint64 ifd = u32(head + 4);
    char count[2];
    if (!at(ifd, count, 2)) return {};
    unsigned bits = 0, format = 1;
    for (unsigned i = 0; i < std::min(u16(count), 512u); ++i) {
        char e[12];
        if (!at(ifd + 2 + 12 * static_cast<qint64>(i), e, 12)) return {};
        const unsigned tag = u16(e), n = static_cast<unsigned>(u32(e + 4));
        if (tag == 258) {
            char v[2];
            bits = n <= 2 ? u16(e + 8) : (at(u32(e + 8), v, 2) ? u16(v) : 0);
        } else if (tag == 339) {
            char v[2];
            format = n <= 2 ? u16(e + 8) : (at(u32(e + 8), v, 2) ? u16(v) : 1);
        }
    }
    const std::string b = std::to_string(bits) + "-bit ";
    if (format == 3) return b + "floating-point samples";
    if (format == 2) return b + "signed integer samples";
    if (format == 4 || format == 5 || format == 6) return b + "complex samples";
    if (bits > 16) return b + "samples";
    return {};
}

// libpng prints its errors on stderr, and Qt leaves it so. A PNG is therefore looked over
// first, as libpng would refuse it: its chunks and their checksums, the header, the palette, and
// the image data inflated (into nothing) to the length its rows need, each row's filter type
// known. Reading stops at IEND; what follows is never read. Empty when sound, else the reason.
std::string PngFault(QIODevice* pDevice, std::int64_t nMaxPixels, QSize* pOver) {
    auto readExact = [&](char* p, qint64 n) { return pDevice->read(p, n) == n; };
    char sig[8];
    if (!pDevice->seek(0) || !readExact(sig, 8)) return "the file ends inside its signature";
    auto be32 = [](const char* p) {
        const auto* b = reinterpret_cast<const unsigned char*>(p);
        return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
               static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    };
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    struct Closer {
        z_stream* p;
        ~Closer() { inflateEnd(p); }
    } closer{&z};
    // The rows of each pass (one pass unless interlaced): their count and their length.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> passes;
    std::size_t pass = 0;
    std::uint64_t row = 0, inRow = 0;
    bool header = false, palette = false, dataSeen = false, dataDone = false;
    int colour = 0;
    std::vector<char> buf(1 << 16);
    std::vector<unsigned char> out(1 << 16);
    std::string dataFault;
    for (;;) {
        char head[8];
        if (!readExact(head, 8)) return "the file ends before its IEND chunk";
        const std::uint32_t len = be32(head);
        const std::string type(head + 4, 4);
        if (len > 0x7FFFFFFFu) return "a chunk claims " + std::to_string(len) + " bytes";
        for (char c : type)
            if (!std::isalpha(static_cast<unsigned char>(c)))
                return "a chunk's type is not letters";
        if (!header && type != "IHDR") return "the IHDR chunk is not first";
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head + 4), 4);
        std::string first;  // the first bytes of the chunk, for IHDR
        for (std::uint32_t done = 0; done < len;) {
            const std::uint32_t part = std::min<std::uint32_t>(len - done, 1u << 16);
            if (!readExact(buf.data(), part)) return "the file ends inside its " + type + " chunk";
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), part);
            if (first.size() < 13) first.append(buf.data(), std::min<std::uint32_t>(part, 13));
            if (type == "IDAT" && !dataDone && dataFault.empty()) {
                z.next_in = reinterpret_cast<Bytef*>(buf.data());
                z.avail_in = part;
                while (z.avail_in > 0 && !dataDone) {
                    z.next_out = out.data();
                    z.avail_out = static_cast<uInt>(out.size());
                    const int r = inflate(&z, Z_NO_FLUSH);
                    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
                        dataFault = std::string("its image data is damaged (") +
                                    (z.msg ? z.msg : "inflate") + ")";
                        break;
                    }
                    const std::size_t got = out.size() - z.avail_out;
                    for (std::size_t k = 0; k < got && pass < passes.size(); ++k) {
                        if (inRow == 0 && out[k] > 4 && dataFault.empty())
                            dataFault = "a row has filter type " + std::to_string(out[k]);
                        if (++inRow == passes[pass].second + 1) {
                            inRow = 0;
                            if (++row == passes[pass].first) {
                                row = 0;
                                ++pass;
                                while (pass < passes.size() && passes[pass].first == 0)
                                    ++pass;
                            }
                        }
                    }
                    if (r == Z_STREAM_END) dataDone = true;
                    if (r == Z_BUF_ERROR && got == 0) break;
                }
            }
            done += part;
        }
        char crcBytes[4];
        if (!readExact(crcBytes, 4)) return "the file ends inside its " + type + " chunk";
        if (be32(crcBytes) != static_cast<std::uint32_t>(crc))
            return "the " + type + " chunk's checksum is wrong";
        if (!dataFault.empty()) return dataFault;
        if (type == "IHDR") {
            if (header || len != 13) return "its IHDR chunk is not 13 bytes";
            header = true;
            const std::uint64_t w = be32(first.data()), h = be32(first.data() + 4);
            const unsigned depth = static_cast<unsigned char>(first[8]);
            colour = static_cast<unsigned char>(first[9]);
            const unsigned channels = colour == 0   ? 1
                                      : colour == 2 ? 3
                                      : colour == 3 ? 1
                                      : colour == 4 ? 2
                                      : colour == 6 ? 4
                                                    : 0;
            const bool depthOk =
                (colour == 0 &&
                 (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
            if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || !depthOk ||
                first[10] != 0 || first[11] != 0 || (first[12] != 0 && first[12] != 1))
                return "its IHDR chunk is not valid";
            // Over the limit: said before any pixel data is read.
            if (static_cast<std::int64_t>(w * h) > nMaxPixels) {
                *pOver = QSize(static_cast<int>(w), static_cast<int>(h));
                return {};
            }
            const std::uint64_t bitsPerPixel = std::uint64_t{channels} * depth;
            auto rowBytes = [&](std::uint64_t pw) { return (pw * bitsPerPixel + 7) / 8; };
            if (first[12] == 0) {
                passes.emplace_back(h, rowBytes(w));
            } else {
                static const std::uint64_t kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0},
                                                           {0, 2}, {1, 0}, {0, 1}};
                static const std::uint64_t kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4},
                                                          {2, 4}, {2, 2}, {1, 2}};
                for (int p = 0; p < 7; ++p) {
                    const std::uint64_t pw =
                        w > kStart[p][0] ? (w - kStart[p][0] + kStep[p][0] - 1) / kStep[p][0] : 0;
                    const std::uint64_t ph =
                        h > kStart[p][1] ? (h - kStart[p][1] + kStep[p][1] - 1) / kStep[p][1] : 0;
                    passes.emplace_back(pw == 0 ? 0 : ph, rowBytes(pw));
                }
            }
            while (pass < passes.size() && passes[pass].first == 0)
                ++pass;
        } else if (type == "PLTE") {
            if (len == 0 || len % 3 != 0 || len > 768) return "its palette is not valid";
            palette = true;
        } else if (type == "IDAT") {
            if (colour == 3 && !palette) return "its palette is missing";
            dataSeen = true;
        } else if (type == "IEND") {
            if (!dataSeen) return "it has no image data";
            if (pass < passes.size()) return "its image data ends early";
            return {};
        } else if (std::isupper(static_cast<unsigned char>(type[0]))) {
            return "it has an unknown critical chunk " + type;
        }
    }
}

// Decodes from the device (a buffer, or a file read as the decoder asks, so that what follows
// the picture is never read). pHead holds the file's first bytes; pWhole, when given, all of it.
CDibPtr DecodeWithQt(QIODevice* pDevice, const std::uint8_t* pHead, std::size_t nHead,
                     const std::uint8_t* pWhole, std::size_t nWhole, const Signature& sig,
                     const ImportOptions& options, std::string* pError) {
    if (std::strcmp(sig.qtFormat, "png") == 0) {
        QSize over;
        const std::string fault = PngFault(pDevice, options.nMaxPixels, &over);
        if (over.isValid())
            return Fail(pError,
                        SizeOverLimit(sig.name, over.width(), over.height(), options.nMaxPixels));
        if (!fault.empty()) return Fail(pError, Damaged(sig, fault));
        if (!pDevice->seek(0)) return Fail(pError, Damaged(sig));
    }
    RaiseLimit(NeededLimitMb(options.nMaxPixels));
    std::shared_lock lock(g_limitMutex);
    MessageCapture messages;

    QImageReader reader(pDevice, sig.qtFormat);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);  // the EXIF orientation
    const bool tiff = std::strcmp(sig.qtFormat, "tiff") == 0;
    const bool bCanRead = reader.canRead();
    if (tiff) QuietTiff();
    if (!bCanRead) {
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
    if (gif && pWhole && GifFirstFrameCut(pWhole, nWhole))
        return Fail(pError, Damaged(sig, "the first frame's data ends early"));
    QImage img = reader.read();
    if (img.isNull()) {
        if (reader.error() == QImageReader::InvalidDataError && size.isValid() &&
            static_cast<std::int64_t>(size.width()) * size.height() * 8 >
                static_cast<std::int64_t>(g_nLimitMb) << 20)
            return OutOfMemory(pError);
        if (tiff) {
            const std::string samples = TiffUnsupportedSamples(pDevice);
            if (!samples.empty()) return Fail(pError, "unsupported TIFF file: " + samples);
        }
        std::string detail = messages.Text();
        if (detail.empty() && reader.error() != QImageReader::UnknownError)
            detail = reader.errorString().toStdString();
        if (messages.Says("sorry, can not handle") || messages.Says("not supported"))
            return Fail(pError, "unsupported " + std::string(sig.name) + " file (" + detail + ")");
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
    return FromQImage(img, png && IsPngGreyAlpha(pHead, nHead), gif, pError);
}

CDibPtr DecodeBytesWithQt(const std::uint8_t* pData, std::size_t nBytes, const Signature& sig,
                          const ImportOptions& options, std::string* pError) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pData),
                                                     static_cast<qsizetype>(nBytes));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return Fail(pError, Damaged(sig));
    return DecodeWithQt(&buffer, pData, nBytes, pData, nBytes, sig, options, pError);
}

// Bytes a picture of n pixels can take in any of the formats (16-bit ASCII PPM is the widest,
// at up to 18 a pixel), with room for its headers and metadata.
std::uint64_t BytesForPixels(std::int64_t n) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1));
    constexpr std::uint64_t kHeaders = 16u << 20;
    return pixels > (UINT64_MAX - kHeaders) / 24 ? UINT64_MAX : pixels * 24 + kHeaders;
}

// What the first bytes tell of a BMP picture's size, as the reason to refuse it when it is over
// the limit; empty when it is within it or they tell nothing.
std::string BmpOverLimit(const std::uint8_t* p, std::size_t n, std::int64_t nMaxPixels) {
    if (n < 14 + 12) return {};
    std::int64_t w = 0, h = 0;
    const DWORD biSize = ReadLE32(p + 14);
    if (biSize == BITMAPCOREHEADER::kSize) {
        w = ReadLE16(p + 18);
        h = ReadLE16(p + 20);
    } else if (biSize >= BITMAPINFOHEADER::kSize && n >= 14 + 40) {
        w = ReadLE32s(p + 18);
        h = ReadLE32s(p + 22);
        h = h < 0 ? -h : h;
    } else {
        return {};
    }
    if (w <= 0 || h <= 0 || w * h <= nMaxPixels) return {};
    return std::string(kNotAPicture) + ": the picture is " + std::to_string(w) + " x " +
           std::to_string(h) + " pixels, more than the limit of " + std::to_string(nMaxPixels) +
           " pixels";
}

}  // namespace

CDibPtr ImportPictureFromMemory(const std::uint8_t* pData, std::size_t nBytes, std::string* pError,
                                const ImportOptions& options) {
    if (!pData && nBytes > 0) return Fail(pError, "no data");
    if (const Signature* sig = Sniff(pData, nBytes))
        return DecodeBytesWithQt(pData, nBytes, *sig, options, pError);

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
    return ImportPictureFromFile(&file, pError, options);
}

namespace {

bool ReadAt(int fd, std::uint8_t* p, std::size_t n, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

CDibPtr ImportFromDisk(CFile* pFile, std::string* pError, const ImportOptions& options) {
    const int fd = pFile->Handle();
    const std::uint64_t len = pFile->GetLength();
    auto readError = [&] {
        return Fail(pError, "cannot read '" + pFile->GetFilePath() + "': " +
                                (errno ? std::string(std::strerror(errno)) : "unexpected end"));
    };
    std::uint8_t head[1 << 16];
    const std::size_t nHead = static_cast<std::size_t>(std::min<std::uint64_t>(len, sizeof head));
    errno = 0;
    if (!ReadAt(fd, head, nHead, 0)) return readError();
    const Signature* sig = Sniff(head, nHead);
    std::uint64_t need = len;
    if (sig && std::strcmp(sig->qtFormat, "gif") != 0 && std::strcmp(sig->qtFormat, "webp") != 0) {
        // Read as the decoder asks: nothing past the picture's end, nothing before its size
        // is known and within the limit.
        QFile device;
        if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !device.seek(0))
            return Fail(pError, Damaged(*sig));
        return DecodeWithQt(&device, head, nHead, nullptr, 0, *sig, options, pError);
    }
    if (sig) {
        // Read whole, up to what a picture of its size can take.
        std::uint64_t bound = 0;
        if (!PictureInputBound(head, nHead, options, &bound, pError)) return nullptr;
        need = std::min(len, bound);
    } else {
        const std::string over = BmpOverLimit(head, nHead, options.nMaxPixels);
        if (!over.empty()) return Fail(pError, over);
        need = CDib::FileBytesNeeded(head, nHead, len);
    }
    std::vector<std::uint8_t> data;
    try {
        data.resize(static_cast<std::size_t>(need));
    } catch (const std::bad_alloc&) {
        return OutOfMemory(pError);
    }
    if (!data.empty()) std::memcpy(data.data(), head, std::min<std::size_t>(nHead, data.size()));
    errno = 0;
    if (need > nHead && !ReadAt(fd, data.data() + nHead, data.size() - nHead, nHead))
        return readError();
    return ImportPictureFromMemory(data.data(), data.size(), pError, options);
}

std::mutex g_optionsMutex;
ImportOptions g_installed;

}  // namespace

CDibPtr ImportPictureFromFile(CFile* pFile, std::string* pError, const ImportOptions& options) {
    if (!pFile) return Fail(pError, "no file");
    try {
        if (pFile->Handle() >= 0) return ImportFromDisk(pFile, pError, options);
        if (auto* pMem = dynamic_cast<CMemFile*>(pFile))
            return ImportPictureFromMemory(pMem->Data().data(), pMem->Data().size(), pError,
                                           options);
        const std::uint64_t n = pFile->GetLength();
        if (n > BytesForPixels(options.nMaxPixels)) return Fail(pError, "the file is too large");
        std::vector<std::uint8_t> data(static_cast<std::size_t>(n));
        if (n && pFile->Read(data.data(), static_cast<UINT>(n)) != n)
            return Fail(pError, "unexpected end of file");
        return ImportPictureFromMemory(data.data(), data.size(), pError, options);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(pError);
    }
}

bool PictureInputBound(const std::uint8_t* pHead, std::size_t nHead, const ImportOptions& options,
                       std::uint64_t* pBound, std::string* pError) {
    std::uint64_t bound = BytesForPixels(options.nMaxPixels);
    if (const Signature* sig = Sniff(pHead, nHead)) {
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pHead),
                                                   static_cast<qsizetype>(nHead));
        QBuffer probe(&bytes);
        if (probe.open(QIODevice::ReadOnly)) {
            QImageReader reader(&probe, sig->qtFormat);
            reader.setDecideFormatFromContent(false);
            MessageCapture quiet;
            // The plugin is loaded by canRead; libtiff is quieted before it reads a directory.
            const bool bCanRead = reader.canRead();
            if (std::strcmp(sig->qtFormat, "tiff") == 0) QuietTiff();
            const QSize size = bCanRead ? reader.size() : QSize();
            if (size.isValid() && !size.isEmpty()) {
                const std::int64_t pixels = static_cast<std::int64_t>(size.width()) * size.height();
                if (pixels > options.nMaxPixels) {
                    if (pError)
                        *pError = SizeOverLimit(sig->name, size.width(), size.height(),
                                                options.nMaxPixels);
                    return false;
                }
                bound = std::min(bound, BytesForPixels(pixels));
            }
        }
    } else {
        const std::string over = BmpOverLimit(pHead, nHead, options.nMaxPixels);
        if (!over.empty()) {
            if (pError) *pError = over;
            return false;
        }
        bound = std::min<std::uint64_t>(bound, CDib::FileBytesNeeded(pHead, nHead, UINT64_MAX));
    }
    *pBound = bound;
    return true;
}

void InstallPictureImport(const ImportOptions& options) {
    {
        std::lock_guard lock(g_optionsMutex);
        g_installed = options;
    }
    SetPictureReader([options](CFile* pFile, std::string* pError) {
        return ImportPictureFromFile(pFile, pError, options);
    });
}

ImportOptions InstalledImportOptions() {
    std::lock_guard lock(g_optionsMutex);
    return g_installed;
}

int PictureFrameCount(const std::string& strPath) {
    QImageReader reader(QString::fromStdString(strPath));
    // The readers' messages are the import's to give; counting pages says nothing.
    MessageCapture quiet;
    if (!reader.canRead()) return 0;
    if (reader.format() == "tiff") QuietTiff();
    const int n = reader.imageCount();
    return n > 0 ? n : 1;
}
