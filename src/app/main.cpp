// The desktop program: the application object, the message loop and the exit code.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/ortax_app.h"
#include "app/qt_message_box.h"
#include "app/resources.h"
#include "document/ortax_doc.h"
#include "platform/manual.h"
#include "platform/message_box.h"
#include "platform/version.h"

namespace {

// The one description of the command line: --help and the manual page are written from it.
ProgramManual Manual() {
    ProgramManual m;
    m.program = "ortax";
    m.version = kVersion;
    m.title = "find and measure straight lines in pictures";
    m.usage = {"ortax [--lang ja|en] [FILE]", "ortax --help | --version"};
    m.description =
        "Ortax finds straight lines in a picture by a voting transform and measures them. Set\n"
        "an origin (left click) and an axis direction (right click) on the picture, run the\n"
        "line transform, and every pixel of the result stands for one straight line of the\n"
        "picture: its column is the line's angle to the axis, its row the line's offset from\n"
        "the origin, and its grey how dark the picture is along the line. The finder lists\n"
        "every line of the picture at once, with the uncertainties of its angle and offset.\n"
        "\n"
        "FILE, a BMP, PNG, JPEG, TIFF, GIF, WebP or PBM/PGM/PPM picture, is opened at start.\n"
        "The window is in Japanese under a Japanese locale and under the C and POSIX locales,\n"
        "which name no language, and in English under any other, unless --lang or the\n"
        "language chosen in the window says otherwise.";
    m.entriesHeading = "OPTIONS";
    m.entries = {
        {"--lang", "ja|en", "the window's language (else the one chosen, else the locale's)"},
        {"--help", "", "print this help and exit"},
        {"--version", "", "print the version and exit"},
    };
    m.notes = {"Qt's own options (-platform NAME, -style STYLE, ...) are taken too."};
    m.sections = {
        {"FILES",
         "",
         {{"~/.config/" + std::string(kSettingsOrganization) + "/" + kSettingsApplication + ".conf",
           "", "the settings: language and recent files"},
          {"~/.config/" + std::string(kRegistryKey) + "/" + kAppTitle + ".conf", "",
           "where earlier versions kept them; read once, while the new file is empty"}}},
        {"SEE ALSO", "ortax-cli(1)", {}},
    };
    return m;
}

// Out of memory in any handler is a message, and the program goes on with what it had.
class OrtaxApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* pReceiver, QEvent* pEvent) override {
        try {
            return QApplication::notify(pReceiver, pEvent);
        } catch (const std::bad_alloc&) {
            AfxMessageBox(kNoMemoryMessage, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before Qt starts, so that they need no display.
    if (argc > 1 && std::strcmp(argv[1], "--manual-page") == 0) {
        std::fputs(ManualPage(Manual(), argc > 2 ? argv[2] : "").c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(HelpText(Manual()).c_str(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("ortax %s\n", kVersion);
            return 0;
        }
    }
    OrtaxApplication qapp(argc, argv);
    // The window's application id: Wayland finds the desktop entry, and its icon, by it.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kAppId));
    SetMessageBoxHandler(QtMessageBox);
    int nExit = 1;
    {
        COrtaxApp theApp;
        if (theApp.InitInstance(QCoreApplication::arguments().mid(1))) nExit = qapp.exec();
    }
    SetMessageBoxHandler(nullptr);
    return nExit;
}
