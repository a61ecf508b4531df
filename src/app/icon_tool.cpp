// Writes the program's icons as PNG files for installing: ortax-icons <folder> <size>...
// makes <folder>/<size>x<size>/ortax.png (the application) and ortax-document.png.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "app/icons.h"

int main(int argc, char* argv[]) {
    // No window is shown; the offscreen platform spares the build a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: ortax-icons <folder> <size>...\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "ortax-icons: bad size %s\n", argv[i]);
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2").arg(root).arg(size);
        if (!QDir().mkpath(dir) || !DrawAppIcon(size).save(dir + "/ortax.png") ||
            !DrawDocumentIcon(size).save(dir + "/ortax-document.png")) {
            std::fprintf(stderr, "ortax-icons: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
