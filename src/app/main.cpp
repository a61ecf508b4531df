// The desktop program: the application object, the message loop and the exit code.
#include <QApplication>

#include "app/ortax_app.h"
#include "app/qt_message_box.h"
#include "platform/message_box.h"

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    SetMessageBoxHandler(QtMessageBox);
    int nExit = 1;
    {
        COrtaxApp theApp;
        if (theApp.InitInstance(QCoreApplication::arguments().mid(1))) nExit = qapp.exec();
    }
    SetMessageBoxHandler(nullptr);
    return nExit;
}
