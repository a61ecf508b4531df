#include "dialogs/power_dlg.h"

#include <locale.h>
#include <QCoreApplication>

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "dialogs/dialog_units.h"
#include "platform/format.h"
#include "platform/message_box.h"

namespace du = dialog_units;

CPowerDlg::CPowerDlg(QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QCoreApplication::translate("Power", "n乗処理"));
    setFont(du::DialogFont());
    setFixedSize(du::Size(107, 49));

    auto* pLabel = new QLabel(QStringLiteral("n"), this);
    du::Place(pLabel, 35, 9, 8, 8);

    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName(QStringLiteral("1024"));
    du::Place(m_pEdit, 45, 7, 28, 12);
    m_pEdit->installEventFilter(this);

    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setObjectName(QStringLiteral("1"));
    m_pOk->setDefault(true);
    du::Place(m_pOk, 27, 26, 50, 14);
    connect(m_pOk, &QPushButton::clicked, this, &CPowerDlg::accept);

    setTabOrder(m_pEdit, m_pOk);
}

int CPowerDlg::DoModal() {
    m_bClosing = false;
    m_strN = FormatText("%.2lf", m_dN);
    m_pEdit->setText(QString::fromStdString(m_strN));
    m_pEdit->setFocus();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CPowerDlg::OnKillfocusEditN() {
    m_strN = m_pEdit->text().toStdString();
    ReadNumber(m_strN.c_str(), &m_dN);
    m_strN = FormatText("%.2lf", m_dN);
    m_pEdit->setText(QString::fromStdString(m_strN));
}

void CPowerDlg::accept() {
    // Enter in the edit reaches OK without the edit losing focus: read what was typed since it
    // was last shown. When the edit has already been left, its text is what that showed, and
    // reading it again would round the exponent to two decimals.
    if (m_pEdit->text().toStdString() != m_strN) OnKillfocusEditN();
    QDialog::accept();
}

void CPowerDlg::done(int nResult) {
    // The edit loses focus as the dialog hides; that is no edit of the exponent.
    m_bClosing = true;
    QDialog::done(nResult);
}

bool CPowerDlg::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // A context menu of the edit takes the focus only for a moment.
    if (pWatched == m_pEdit && pEvent->type() == QEvent::FocusOut && !m_bClosing &&
        static_cast<QFocusEvent*>(pEvent)->reason() != Qt::PopupFocusReason)
        OnKillfocusEditN();
    return QDialog::eventFilter(pWatched, pEvent);
}
