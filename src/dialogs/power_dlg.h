// CPowerDlg: the "n乗処理" dialog that asks for the exponent of the n-th power.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

class CPowerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPowerDlg(QWidget* pParent = nullptr);

    // The edit shows m_dN with two decimals; IDOK or IDCANCEL. After IDOK m_dN is the exponent
    // read from the edit.
    int DoModal();
    // Leaving the edit: reads the number at the start of its text into m_dN (kept when there is
    // none) and shows m_dN with two decimals again.
    void OnKillfocusEditN();

    double m_dN = 0.0;
    std::string m_strN;

public slots:
    void accept() override;
    void done(int nResult) override;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QLineEdit* m_pEdit;
    QPushButton* m_pOk;
    bool m_bClosing = false;
};
