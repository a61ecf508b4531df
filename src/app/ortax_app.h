// COrtaxApp: the application. It owns the one document, the main frame with its view and the
// printer, keeps the recent-file list, processes the command line and handles the commands
// that belong to no window: File > New, File > Open, print setup, the recent files and the
// About box.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "app/frame_owner.h"
#include "app/recent_files.h"
#include "platform/document.h"
#include "platform/wintypes.h"

class CMainFrame;
class COrtaxDoc;
class COrtaxView;
class QPrinter;
class QTranslator;

class COrtaxApp : public IFrameOwner {
public:
    COrtaxApp();
    ~COrtaxApp() override;
    COrtaxApp(const COrtaxApp&) = delete;
    COrtaxApp& operator=(const COrtaxApp&) = delete;

    // Makes the document, the frame and the view and shows the window; the arguments are the
    // command line without the program name. FALSE when the program should end at once (a
    // file named there could not be opened).
    BOOL InitInstance(const QStringList& arguments);

    BOOL OnCmdMsg(UINT nID) override;
    BOOL OnUpdateCmdUI(UINT nID, CCmdUI* pCmdUI) const override;

    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    // Opens the file as the original image, as File > Open does after its dialog.
    BOOL OpenDocumentFile(const std::string& strPathName) override;
    BOOL OnOpenRecentFile(UINT nID);
    void AddToRecentFileList(const std::string& strPathName);

    COrtaxDoc* GetDocument() const { return m_pDoc.get(); }
    CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }
    COrtaxView* GetView() const { return m_pView; }
    const CRecentFileList& GetRecentFileList() const { return m_recentFileList; }
    // The file the picture being analysed was opened from; empty without one.
    const std::string& GetOriginalPath() const override { return m_strOriginalPath; }
    // "ja" or "en": the language of this run, and the one chosen for the next.
    const QString& Language() const { return m_strLanguage; }
    const QString& ChosenLanguage() const override { return m_strChosenLanguage; }
    void OnChooseLanguage(const QString& lang);
    // The language the arguments (--lang ja|en), the setting or the locale ask for.
    static QString LanguageFor(const QStringList& arguments);

    // The folder File > Open starts in: the current picture's, else the last one opened.
    QString StartFolder() const;
    // Copies the settings of earlier versions to the new place once, while it is empty.
    static void MoveOldSettings();

private:
    void LoadQtTranslations();
    void UpdateRecentFileMenu();
    void UpdateFrameTitle(const std::string& strDocTitle);

    std::unique_ptr<QTranslator> m_pQtTranslator;
    std::unique_ptr<QTranslator> m_pTranslator;
    QString m_strLanguage;
    QString m_strChosenLanguage;
    std::string m_strOriginalPath;
    std::unique_ptr<QPrinter> m_pPrinter;
    std::unique_ptr<COrtaxDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pMainWnd;
    COrtaxView* m_pView = nullptr;  // owned by the frame
    CRecentFileList m_recentFileList;
};
