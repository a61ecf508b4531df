/*
 * Turns an image into the bytes of a picture file and, for ExportPicture, saves them under the
 * format its extension names. BMP goes straight to the image's own Save. The other formats pass
 * through a QImage and are encoded in memory first, so an encoder failure is known before the
 * target is opened. The bytes then take the steps open, write and commit, with a discard if one
 * fails. EncodePicture shares the conversion and encoding and stops at the bytes.
 */
#include "import/picture_export.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/grey_dib.h"
#include "platform/file.h"

namespace {

// Only a dot after the last slash counts: "out.v2/map" has no extension, "map.TIFF" gives "tiff".
std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

QImage ToQImage(const CDib& dib) {
    const int w = dib.GetWidth(), h = dib.GetHeight();
    const bool grey = IsGreyTable(dib);
    QImage img(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    // A null image means the allocation failed; both callers test for it.
    if (img.isNull()) return img;
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        dib.ColorRows(CRect(0, y, w, y + 1), row.data(), w);
        // Fetched anew for each row, since Qt pads its scan lines and they do not follow each
        // other at w or 3 * w bytes.
        uchar* d = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = row[static_cast<std::size_t>(x)];  // 0x00RRGGBB
            if (grey) {
                // The channels are equal in a grey table, so red stands for all three.
                d[x] = static_cast<uchar>(c >> 16);
            } else {
                d[3 * x + 0] = static_cast<uchar>(c >> 16);
                d[3 * x + 1] = static_cast<uchar>(c >> 8);
                d[3 * x + 2] = static_cast<uchar>(c);
            }
        }
    }
    return img;
}

bool Fail(std::string* pError, const std::string& why) {
    if (pError) *pError = why;
    return false;
}

bool EncodeImage(const QImage& img, const char* format, std::string* pBytes, std::string* pError) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(img)) return Fail(pError, writer.errorString().toStdString());
    // Reached only after a successful write, so a failure leaves *pBytes as it was.
    pBytes->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

}  // namespace

bool ExportPicture(const CDib& dib, const std::string& path, std::string* pError) {
    const std::string ext = Extension(path);
    if (ext == "bmp") return dib.Save(path.c_str(), pError) != FALSE;
    const char* format = ext == "png" ? "png" : (ext == "tif" || ext == "tiff") ? "tiff" : nullptr;
    if (!format)
        return Fail(pError, "cannot write '" + path + "': the name must end in " + kExportFormats);
    const QImage img = ToQImage(dib);
    if (img.isNull()) return Fail(pError, "not enough memory to write '" + path + "'");
    std::string bytes, why;
    if (!EncodeImage(img, format, &bytes, &why))
        return Fail(pError, "cannot write '" + path + "': " + why);
    // Through the same safe save as a BMP: links, temporaries and the set's lock alike.
    CAtomicFile file;
    bool bDone = file.Open(path, pError);
    if (bDone && !file.File().Write(bytes.data(), static_cast<UINT>(bytes.size()))) {
        // The reason is taken before Discard gives the file up.
        if (pError) *pError = file.File().GetLastError();
        bDone = false;
    }
    if (bDone) bDone = file.Commit(pError);
    if (!bDone) file.Discard();
    return bDone;
}

bool EncodePicture(const CDib& dib, const char* format, std::string* pBytes, std::string* pError) {
    const QImage img = ToQImage(dib);
    if (img.isNull()) return Fail(pError, "not enough memory");
    return EncodeImage(img, format, pBytes, pError);
}
