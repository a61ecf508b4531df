/*
 * Turns a Windows-style type value into a QMessageBox and the pressed button back into an ID code.
 * The button bits of nType settle the button set, the default button, the icon when no exclamation
 * mark is asked for, and the answer when the box closes without a button.
 */
#include "app/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/core_texts.h"
#include "app/resources.h"
#include "platform/message_box.h"

int QtMessageBox(const std::string& text, UINT nType) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromUtf8(kAppTitle));
    // Plain text keeps a '<' in a path or message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(TranslateCoreText(text));

    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton first;
    // The mask leaves just the button bits, so icon flags don't disturb the match. A type not
    // listed gets a lone OK.
    switch (nType & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            first = QMessageBox::Ok;
            break;
        case MB_YESNO:
            buttons = QMessageBox::Yes | QMessageBox::No;
            first = QMessageBox::Yes;
            break;
        case MB_YESNOCANCEL:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            first = QMessageBox::Yes;
            break;
        default:
            buttons = QMessageBox::Ok;
            first = QMessageBox::Ok;
            break;
    }
    box.setStandardButtons(buttons);
    box.setDefaultButton(first);
    // A box without an icon of its own gets the one its buttons suggest: a warning for the
    // OK kinds, a question for the yes/no kinds.
    const bool bQuestion =
        (nType & MB_TYPEMASK) == MB_YESNO || (nType & MB_TYPEMASK) == MB_YESNOCANCEL;
    if ((nType & MB_ICONEXCLAMATION) == MB_ICONEXCLAMATION || !bQuestion)
        box.setIcon(QMessageBox::Warning);
    else
        box.setIcon(QMessageBox::Question);

    box.exec();
    // clickedButton() is null when no button closed the box, and that ends in the default branch:
    // a yes/no box then answers IDNO, never IDYES.
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Cancel:
            return IDCANCEL;
        default:
            // Closed without a button: what Escape means for these buttons.
            return (buttons & QMessageBox::Cancel) ? IDCANCEL
                   : first == QMessageBox::Ok      ? IDOK
                                                   : IDNO;
    }
}
