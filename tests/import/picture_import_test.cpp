// Reading pictures other than BMP: each format's variants from small pictures made here, the
// CDib each becomes, the pixel limit, the messages for damaged files, and decoding from threads.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "image/grey_dib.h"
#include "import/picture_import.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The format has to be named, as a buffer has no file suffix to take it from. A quality or
// compression of -1 leaves the writer's default in place. A failed write is reported here and
// gives back whatever was written so far.
Bytes Encode(const QImage& img, const char* format, int quality = -1, int compression = -1) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (compression >= 0) writer.setCompression(compression);
    EXPECT_TRUE(writer.write(img)) << format << ": " << writer.errorString().toStdString();
    const QByteArray b = buffer.data();
    return Bytes(b.begin(), b.end());
}

// Callers that don't look at the message may pass null; it then goes into a local string. The
// first member of the options is the pixel limit, so a test can pass {34}.
CDibPtr Import(const Bytes& b, std::string* why = nullptr, ImportOptions options = {}) {
    std::string local;
    return ImportPictureFromMemory(b.data(), b.size(), why ? why : &local, options);
}

// A 7 x 5 picture of distinct colours, so a swapped channel or a row upside down shows.
QImage Colours() {
    // Red rises with x, blue falls with x and green follows y. The largest values are 190, 200 and
    // 205, so no channel wraps. A row of 7 pixels is 21 bytes at 24 bits, which needs padding, so
    // a wrong stride shows as well.
    QImage img(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            img.setPixel(x, y, qRgb(30 * x + 10, 50 * y + 5, 200 - 20 * x));
    return img;
}

// Neighbouring pixels differ along both axes. The last pixel comes to 6 * 37 + 4 * 11 = 266, which
// the cast turns into 10; the picture only needs to be the same on each call.
QImage Greys() {
    QImage img(7, 5, QImage::Format_Grayscale8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            img.scanLine(y)[x] = static_cast<uchar>(x * 37 + y * 11);
    return img;
}

// Returns the largest difference in one channel of one pixel, 0 when both pictures agree exactly.
// The loop follows the expected picture's size, so a CDib that is larger is not noticed here and
// the size has to be checked separately.
int MaxDifference(const CDib& dib, const QImage& expected) {
    int worst = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const COLORREF c = dib.GetPixelColor({x, y});
            const QRgb e = expected.pixel(x, y);
            worst =
                std::max({worst, std::abs(GetRValue(c) - qRed(e)),
                          std::abs(GetGValue(c) - qGreen(e)), std::abs(GetBValue(c) - qBlue(e))});
        }
    }
    return worst;
}

// One file to import and what must come of it. The two functions run inside the test, so no
// picture is built while the static table is set up. The expected picture is given separately
// because some imports change the colours on purpose.
struct Variant {
    const char* name;
    std::function<Bytes()> make;
    std::function<QImage()> expected;
    int bits;       // of the CDib
    int tolerance;  // 0 for lossless files
};

// Nine pixels need a second byte in each row, so the bit order and the row padding both matter. On
// an indexed image setPixel takes a table index, so true is entry 1, white.
QImage Mono() {
    QImage img(9, 3, QImage::Format_Mono);
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x)
            img.setPixel(x, y, (x + y) % 3 == 0);
    return img;
}

// Each row starts two entries further than the one above, so a vertical flip changes the picture:
// row 0 starts with entry 0 and row 3 with entry 2.
QImage Palette() {
    QImage img(6, 4, QImage::Format_Indexed8);
    img.setColorTable({qRgb(200, 0, 0), qRgb(0, 150, 0), qRgb(0, 0, 250), qRgb(90, 90, 20)});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            img.setPixel(x, y, (x + 2 * y) % 4);
    return img;
}

// 16 bits a channel, values that round up and down.
QImage Deep() {
    // At x = 0 red is 128, which rounds to 0, and at y = 0 green is 129, which rounds to 1. Simply
    // dropping the low byte would give 0 for both.
    QImage img(5, 3, QImage::Format_RGBX64);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            img.setPixelColor(
                x, y,
                QColor::fromRgba64(QRgba64::fromRgba64(
                    static_cast<quint16>(x * 10000 + 128), static_cast<quint16>(y * 20000 + 129),
                    static_cast<quint16>(65535 - x * 3000), 65535)));
    return img;
}

// 65535 / 255 is 257, so dividing by 257 maps 16 bits to 8, and adding 128 first rounds to the
// nearest. pixelColor is used because it still has the 16 bits that pixel() would have reduced
// already.
QImage DeepExpected() {
    QImage out(5, 3, QImage::Format_RGB32);
    const QImage d = Deep();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const QRgba64 c = d.pixelColor(x, y).rgba64();
            out.setPixel(
                x, y, qRgb((c.red() + 128) / 257, (c.green() + 128) / 257, (c.blue() + 128) / 257));
        }
    return out;
}

// Half-transparent and fully transparent pixels over white.
QImage Translucent() {
    QImage img(4, 2, QImage::Format_ARGB32);
    // Transparent pixels carry black as their colour, so an import that merely drops the alpha
    // would show them black instead of white.
    img.fill(qRgba(0, 0, 0, 0));
    img.setPixel(1, 0, qRgba(0, 0, 0, 255));
    img.setPixel(2, 0, qRgba(255, 0, 0, 128));
    img.setPixel(3, 1, qRgba(20, 40, 60, 51));
    return img;
}

// Each channel is (c * a + 255 * (255 - a)) / 255. An alpha of 51 is one fifth, so 20, 40 and 60
// become 4, 8 and 12 plus 204 of white: 208, 212 and 216.
QImage TranslucentExpected() {
    QImage out(4, 2, QImage::Format_RGB32);
    out.fill(qRgb(255, 255, 255));
    out.setPixel(1, 0, qRgb(0, 0, 0));
    out.setPixel(2, 0, qRgb(255, 127, 127));  // 255 * 127 / 255 rounded
    out.setPixel(3, 1, qRgb(208, 212, 216));
    return out;
}

// The smallest GIF: 2 x 2, a 4-colour table, pixels 0 1 / 2 3. GIF writing is not in Qt.
const Bytes kGif = {'G',  'I', 'F',  '8',  '9',  'a', 2,   0, 2,   0,
                    0xA1, 0,   0,  // screen, 4-entry global table
                    255,  0,   0,    0,    255,  0,   0,   0, 255, 255,
                    255,  255,                                         // red, green, blue, white
                    0x2C, 0,   0,    0,    0,    2,   0,   2, 0,   0,  // image descriptor
                    2,    3,   0x44, 0x34, 0x05, 0,   0x3B};           // LZW data, trailer

// Built as RGB32 although the import gives an 8-bit image with a table, since the comparison goes
// by colour and not by index.
QImage GifExpected() {
    QImage out(2, 2, QImage::Format_RGB32);
    out.setPixel(0, 0, qRgb(255, 0, 0));
    out.setPixel(1, 0, qRgb(0, 255, 0));
    out.setPixel(0, 1, qRgb(0, 0, 255));
    out.setPixel(1, 1, qRgb(255, 255, 255));
    return out;
}

// The names become test names, so they hold letters and digits only. The 16-bit greys are widened
// from 8 bits and must come back unchanged, hence tolerance 0. For TIFF, compression 0 is none and
// 1 is LZW; WebP at quality 100 is lossless in Qt, while JPEG at 100 still is not.
const Variant kVariants[] = {
    {"pngRgb", [] { return Encode(Colours(), "png"); }, Colours, 24, 0},
    {"pngGrey", [] { return Encode(Greys(), "png"); }, Greys, 8, 0},
    {"pngGrey16", [] { return Encode(Greys().convertToFormat(QImage::Format_Grayscale16), "png"); },
     Greys, 8, 0},
    {"pngPalette", [] { return Encode(Palette(), "png"); }, Palette, 8, 0},
    {"pngMono", [] { return Encode(Mono(), "png"); }, Mono, 1, 0},
    {"png16BitsRounded", [] { return Encode(Deep(), "png"); }, DeepExpected, 24, 0},
    {"pngAlphaOverWhite", [] { return Encode(Translucent(), "png"); }, TranslucentExpected, 24, 0},
    // Colours that change every pixel lose some of their chroma to subsampling.
    {"jpegColour", [] { return Encode(Colours(), "jpeg", 100); }, Colours, 24, 40},
    {"jpegGrey", [] { return Encode(Greys(), "jpeg", 100); }, Greys, 8, 3},
    {"tiffPlain", [] { return Encode(Colours(), "tiff", -1, 0); }, Colours, 24, 0},
    {"tiffLzw", [] { return Encode(Colours(), "tiff", -1, 1); }, Colours, 24, 0},
    {"tiffMono", [] { return Encode(Mono(), "tiff"); }, Mono, 1, 0},
    {"gif", [] { return kGif; }, GifExpected, 8, 0},
    {"webpLossless", [] { return Encode(Colours(), "webp", 100); }, Colours, 24, 0},
    {"pbm", [] { return Encode(Mono(), "pbm"); }, Mono, 1, 0},
    {"pgm", [] { return Encode(Greys(), "pgm"); }, Greys, 8, 0},
    {"ppm", [] { return Encode(Colours(), "ppm"); }, Colours, 24, 0},
};

class ImportVariant : public testing::TestWithParam<Variant> {};

TEST_P(ImportVariant, BecomesTheRightImage) {
    const Variant& v = GetParam();
    std::string why;
    CDibPtr dib = Import(v.make(), &why);
    // Stops here on failure and prints the importer's own message, since the checks that follow
    // use the image.
    ASSERT_TRUE(dib) << why;
    const QImage expected = v.expected();
    EXPECT_EQ(dib->GetWidth(), expected.width());
    EXPECT_EQ(dib->GetHeight(), expected.height());
    EXPECT_EQ(dib->GetBitCount(), v.bits);
    EXPECT_LE(MaxDifference(*dib, expected), v.tolerance);
    // GIF and palette PNG also give 8 bits but bring their own colours, so the format of the
    // expected picture decides whether the full grey table is required.
    if (v.bits == 8 && expected.format() == QImage::Format_Grayscale8) {
        EXPECT_TRUE(TableHoldsAllGreys(*dib));
        EXPECT_EQ(dib->GetColorEntry(200).rgbRed, 200);  // the plain 256-grey table
    }
    // The order of the two entries matters: black is 0 and white is 1, also for PBM, where a set
    // bit in the file means black.
    if (v.bits == 1) {
        EXPECT_EQ(dib->m_nColors, 2);
        EXPECT_EQ(dib->GetColorEntry(0).rgbRed, 0);
        EXPECT_EQ(dib->GetColorEntry(1).rgbRed, 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportVariant, testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// A JPEG with an EXIF block saying "rotate 90 degrees clockwise to show".
TEST(Import, JpegExifOrientationIsApplied) {
    // Width and height differ so that the rotation also shows in the size: 8 x 4 has to become 4 x
    // 8.
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(qRgb(255, 255, 255));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            img.setPixel(x, y, qRgb(0, 0, 0));  // left half black
    Bytes jpeg = Encode(img, "jpeg", 100);
    // The length of 34 counts its own two bytes but not the marker before it, so the block is 36
    // bytes long. It has to change when the contents do.
    const Bytes app1 = {0xFF, 0xE1, 0,    34,   'E', 'x', 'i', 'f', 0, 0,  // APP1, 34 bytes
                        'I',  'I',  42,   0,    8,   0,   0,   0,          // TIFF header
                        1,    0,    0x12, 0x01, 3,   0,   1,   0,   0, 0,
                        6,    0,    0,    0,  // orientation 6
                        0,    0,    0,    0};
    // The block goes directly behind the two-byte start marker, where readers look for it.
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    std::string why;
    CDibPtr dib = Import(jpeg, &why);
    ASSERT_TRUE(dib) << why;
    ASSERT_EQ(dib->GetSize(), CSize(4, 8));
    // Turned clockwise, the black left half is the top half.
    EXPECT_LT(GetRValue(dib->GetPixelColor({2, 1})), 40);
    // The limits leave room for JPEG loss, and rows 1 and 6 keep away from the edge between rows 3
    // and 4, where ringing is strongest.
    EXPECT_GT(GetRValue(dib->GetPixelColor({2, 6})), 215);
}

TEST(Import, ProgressiveJpegReads) {
    // Whether the option exists depends on the JPEG plugin present at run time, so its absence
    // skips the test and does not fail it.
    if (!QImageWriter(QStringLiteral("x.jpg"))
             .supportsOption(QImageIOHandler::ProgressiveScanWrite))
        GTEST_SKIP();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Written out by hand because Encode has no way to ask for progressive scans.
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(100);
    ASSERT_TRUE(writer.write(Colours()));
    const Bytes b(buffer.data().begin(), buffer.data().end());
    CDibPtr dib = Import(b);
    ASSERT_TRUE(dib);
    EXPECT_LE(MaxDifference(*dib, Colours()), 40);  // chroma of 1-pixel steps is subsampled
}

class ImportFiles : public TempDirTest {};

TEST_F(ImportFiles, MultiPageTiffGivesTheFirstPage) {
    // Qt writes one page; a second one is appended by ImageMagick when it is here.
    const std::string a = (dir / "a.png").string(), t = (dir / "m.tif").string();
    // The first page is the known 7 x 5 picture. The page appended after it is ImageMagick's
    // built-in rose, which has another size, so the size check alone tells which page was read.
    Colours().save(QString::fromStdString(a));
    // A nonzero status means that the tool is missing or could not write the file; in both cases
    // there is nothing to import.
    if (std::system(("convert '" + a + "' rose: '" + t + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "ImageMagick not here";
    std::string why;
    CDibPtr dib = ImportPicture(t, &why);
    ASSERT_TRUE(dib) << why;
    EXPECT_EQ(dib->GetSize(), CSize(7, 5));
    EXPECT_EQ(MaxDifference(*dib, Colours()), 0);
}

// Compressions Qt does not write, made by ImageMagick when it is installed.
TEST_F(ImportFiles, TiffCompressionsFromImageMagick) {
    // The sources are lossless PNG files, and so are the compressions tried, which allows the
    // comparison to demand a difference of 0.
    const std::string src = (dir / "src.png").string();
    Colours().save(QString::fromStdString(src));
    Mono().save(QString::fromStdString((dir / "mono.png").string()));
    // The two fax compressions store one bit per pixel, so they start from the black and white
    // picture and must give a 1-bit image.
    struct Case {
        const char* args;
        bool mono;
    } cases[] = {{"-compress zip", false},
                 {"-compress rle", false},
                 {"-compress lzw", false},
                 {"-compress none", false},
                 {"-monochrome -compress fax", true},
                 {"-monochrome -compress group4", true}};
    for (const Case& c : cases) {
        const std::string in = (dir / (c.mono ? "mono.png" : "src.png")).string();
        const std::string out = (dir / "t.tif").string();
        // The skip returns from the whole test, so cases after a failed conversion do not run.
        if (std::system(
                ("convert '" + in + "' " + c.args + " '" + out + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "ImageMagick not here";
        std::string why;
        CDibPtr dib = ImportPicture(out, &why);
        ASSERT_TRUE(dib) << c.args << ": " << why;
        EXPECT_EQ(dib->GetBitCount(), c.mono ? 1 : 24) << c.args;
        EXPECT_EQ(MaxDifference(*dib, c.mono ? Mono() : Colours()), 0) << c.args;
    }
}

// The checksum that PNG stores with each chunk, done bit by bit. 0u - (c & 1u) is all ones when
// the low bit is set and 0 otherwise, so the polynomial is applied without a branch. The start
// value of all ones and the final inversion are part of the definition.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

TEST(Import, PixelLimitIsCheckedFromTheHeader) {
    const Bytes png = Encode(Colours(), "png");
    std::string why;
    // 7 x 5 is 35 pixels: a limit of 34 refuses and a limit of 35 passes, so the limit itself is
    // still allowed.
    EXPECT_FALSE(Import(png, &why, {34}));
    EXPECT_EQ(why, "the PNG picture is 7 x 5 pixels, more than the limit of 34 pixels");
    EXPECT_TRUE(Import(png, &why, {35}));
    // A header claiming 40000 x 40000 pixels refuses before any decoding.
    Bytes big = png;
    // Width and height are big-endian at bytes 16 and 20, and 0x9C40 is 40000. The product,
    // 1600000000 pixels, is above the default limit.
    big[16] = 0, big[17] = 0, big[18] = 0x9C, big[19] = 0x40;
    big[20] = 0, big[21] = 0, big[22] = 0x9C, big[23] = 0x40;
    // The checksum must match the changed header, or the file would count as damaged and a
    // different message would come back. It covers 4 bytes of chunk type and 13 of data, and is
    // stored at byte 29, high byte first.
    const std::uint32_t crc = Crc32(big.data() + 12, 17);  // chunk type and data
    for (int i = 0; i < 4; ++i)
        big[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    EXPECT_FALSE(Import(big, &why));
    EXPECT_NE(why.find("40000 x 40000 pixels, more than the limit of 500000000"), std::string::npos)
        << why;
    EXPECT_GE(kDefaultMaxPixels, 400'000'000);
}

// Damaged files name their format and no BMP field; files of no known kind say which kinds are.
TEST(Import, DamagedAndUnknownFilesSayWhat) {
    const std::string kNot =
        "not a picture Ortax can read (BMP, PNG, JPEG, TIFF, GIF, WebP, PBM/PGM/PPM)";
    // Takes its argument by value, so the caller's bytes stay whole; kGif is used again by the
    // next case.
    auto half = [](Bytes b) {
        b.resize(b.size() / 2);
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        // What the message must begin with. The broken BMP ends its prefix with a colon because
        // the reader's own reason follows there.
        std::string start;
    } cases[] = {
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 'x', 'y', 'z'},
         kNot},
        {"empty", Bytes{}, kNot},
        {"oneByte", Bytes{'B'}, kNot},
        {"bmpMarkedButBroken", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 2},
         kNot + ": "},
        {"halfPng", half(Encode(Colours(), "png")), "the PNG file is damaged or incomplete"},
        {"halfJpeg", half(Encode(Colours(), "jpeg", 100)),
         "the JPEG file is damaged or incomplete"},
        {"halfTiff", half(Encode(Colours(), "tiff", -1, 1)),
         "the TIFF file is damaged or incomplete"},
        {"halfGif", half(kGif), "the GIF file is damaged or incomplete"},
        // Cut inside the frame's data: Qt's reader would show a partly blank frame.
        {"gifCutInItsData", Bytes(kGif.begin(), kGif.end() - 3),
         "the GIF file is damaged or incomplete"},
        {"halfWebp", half(Encode(Colours(), "webp", 100)),
         "the WebP file is damaged or incomplete"},
        {"halfPpm", half(Encode(Colours(), "ppm")), "the PPM file is damaged or incomplete"},
        {"pngSignatureOnly", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'},
         "the PNG file is damaged or incomplete"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(Import(c.bytes, &why)) << c.name;
        // Searching backwards from position 0 can only match at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(why.rfind(c.start, 0), 0u) << c.name << ": " << why;
        // Only a file marked as BMP may have BMP header fields in its message; for other files
        // those words would mislead the user.
        if (c.start != kNot + ": ") {
            for (const char* field : {"offset", "bfOffBits", "biSize", "info header", "bit count"})
                EXPECT_EQ(why.find(field), std::string::npos) << c.name << ": " << why;
        }
        // The prefix test alone would accept extra text after the sentence, so files of no known
        // kind are compared in full.
        if (c.start == kNot) {
            EXPECT_EQ(why, kNot) << c.name;
        }
    }
}

// A BMP whose first two bytes are damaged still loads through the BMP reader.
TEST(Import, BmpWithoutItsMarkStillLoads) {
    CDibPtr grey = CreateGreyDib({3, 2});
    // Writes a complete, valid BMP to memory, so that the two bytes changed below are its sole
    // damage.
    CMemFile f;
    ASSERT_TRUE(grey->Write(&f));
    Bytes b(f.Data().begin(), f.Data().end());
    b[0] = 'X';
    b[1] = 'Y';
    std::string why;
    CDibPtr dib = Import(b, &why);
    ASSERT_TRUE(dib) << why;
    EXPECT_EQ(dib->GetSize(), CSize(3, 2));
}

TEST(Import, SeveralThreadsAtOnce) {
    const Bytes png = Encode(Colours(), "png"), jpeg = Encode(Colours(), "jpeg", 100);
    // Built by a lambda that is called at once, so the bytes can be const. The threads share the
    // three inputs and only read them.
    const Bytes bad = [&] {
        Bytes b = png;
        b.resize(b.size() / 2);
        return b;
    }();
    // The workers count failures here instead of using assertions, and the total is checked once
    // in the main thread.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 20; ++k) {
                std::string why;
                // Threads 0, 3 and 6 read the damaged file and succeed when it is refused; 1, 4
                // and 7 read the PNG, 2 and 5 the JPEG. Each thread has its own limit, from 100 to
                // 107, all above the 35 pixels of the pictures.
                const bool ok = (t % 3 == 0)
                                    ? !Import(bad, &why)
                                    : Import(t % 3 == 1 ? png : jpeg, &why, {100 + t}) != nullptr;
                if (!ok) ++failures;
                // The message must be the one for this thread's own file, so error text shared
                // between threads would be noticed.
                if (t % 3 == 0 && why.rfind("the PNG file", 0) != 0) ++failures;
            }
        });
    }
    // Joining comes before reading the count, and before the inputs that the threads hold by
    // reference go out of scope.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
