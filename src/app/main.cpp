// The desktop program: the application object, the message loop and the exit code.
#include <QApplication>

#include <new>

#include "app/ortax_app.h"
#include "app/qt_message_box.h"
#include "document/ortax_doc.h"
#include "platform/message_box.h"

namespace {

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
    OrtaxApplication qapp(argc, argv);
    SetMessageBoxHandler(QtMessageBox);
    int nExit = 1;
    {
        COrtaxApp theApp;
        if (theApp.InitInstance(QCoreApplication::arguments().mid(1))) nExit = qapp.exec();
    }
    SetMessageBoxHandler(nullptr);
    return nExit;
}
