// CAboutDlg: the About box (dialog 100) with the version, the copyright notice and the
// operating instructions.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* pParent = nullptr);
    ~CAboutDlg() override;

    int DoModal();

    // The instructions, lines ending in "\r\n" as the edit control of the original held them.
    std::string m_strInstructions;

    QLabel* m_pIcon = nullptr;
    QLabel* m_pVersion = nullptr;
    QLabel* m_pCopyright = nullptr;
    QPushButton* m_pOK = nullptr;
    QLabel* m_pInstructionsLabel = nullptr;
    QPlainTextEdit* m_pInstructions = nullptr;  // edit 1030

private:
    void DoDataExchange();
};

// The copyright notice as the About box shows it.
std::string AboutCopyrightText();
