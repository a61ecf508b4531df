#include "app/ortax_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QScreen>
#include <QTranslator>

#include "app/about_dlg.h"
#include "app/doc_commands.h"
#include "app/file_dialogs.h"
#include "app/main_frame.h"
#include "app/resources.h"
#include "document/ortax_doc.h"
#include "image/picture_reader.h"
#include "import/picture_import.h"
#include "platform/command_ids.h"
#include "view/ortax_view.h"

COrtaxApp::COrtaxApp() : m_recentFileList(kMaxRecentFiles) {}

COrtaxApp::~COrtaxApp() {
    // The document outlives the frame; it must not call into a window that is gone.
    if (m_pDoc) {
        m_pDoc->m_onUpdateViews = nullptr;
        m_pDoc->m_onTitleChanged = nullptr;
        m_pDoc->m_onAddToRecentFiles = nullptr;
    }
    m_pMainWnd.reset();
    m_pDoc.reset();
    if (m_pQtTranslator) QCoreApplication::removeTranslator(m_pQtTranslator.get());
}

void COrtaxApp::LoadQtTranslations() {
    // The program speaks Japanese whatever the locale, and so do the standard dialogs.
    auto pTranslator = std::make_unique<QTranslator>();
    if (pTranslator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(pTranslator.get());
        m_pQtTranslator = std::move(pTranslator);
    }
}

BOOL COrtaxApp::InitInstance(const QStringList& arguments) {
    LoadQtTranslations();
    // Every way of opening a file (menu, drop, command line, recent files) reads through it.
    SetPictureReader([](const BYTE* pData, std::size_t nBytes, std::string* pError) {
        return ImportPictureFromMemory(pData, nBytes, pError);
    });
    QCoreApplication::setOrganizationName(QString::fromUtf8(kRegistryKey));
    QCoreApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    m_recentFileList.ReadList();

    m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_pDoc = std::make_unique<COrtaxDoc>();
    m_pMainWnd = std::make_unique<CMainFrame>();
    if (m_pMainWnd->OnCreate() != 0) return FALSE;
    m_pView = new COrtaxView(m_pDoc.get(), m_pMainWnd.get());
    m_pView->SetPrinter(m_pPrinter.get());
    m_pMainWnd->setCentralWidget(m_pView);
    m_pMainWnd->SetCommandTargets(this, m_pDoc.get(), m_pView);

    m_pDoc->m_onUpdateViews = [this] { m_pView->OnUpdate(); };
    m_pDoc->m_onTitleChanged = [this](const std::string& title) { UpdateFrameTitle(title); };
    m_pDoc->m_onAddToRecentFiles = [this](const std::string& path) { AddToRecentFileList(path); };
    UpdateFrameTitle(m_pDoc->GetTitle());
    UpdateRecentFileMenu();

    // The first argument that is not an option names the file to open.
    QString fileName;
    for (const QString& arg : arguments) {
        if (arg.startsWith('-')) continue;
        fileName = arg;
        break;
    }
    if (fileName.isEmpty()) {
        if (!m_pDoc->OnNewDocument()) return FALSE;
        m_pView->OnInitialUpdate();
    } else if (!OpenDocumentFile(fileName.toStdString())) {
        return FALSE;
    }

    if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QRect avail = pScreen->availableGeometry();
        m_pMainWnd->resize(std::min(1024, avail.width() * 3 / 4),
                           std::min(768, avail.height() * 3 / 4));
    }
    m_pMainWnd->show();
    m_pMainWnd->UpdateToolbarCmdUI();
    return TRUE;
}

BOOL COrtaxApp::OnCmdMsg(UINT nID) {
    switch (nID) {
        case ID_APP_ABOUT:
            OnAppAbout();
            return TRUE;
        case ID_FILE_NEW:
            OnFileNew();
            return TRUE;
        case ID_FILE_OPEN:
            OnFileOpen();
            return TRUE;
        case ID_FILE_PRINT_SETUP:
            OnFilePrintSetup();
            return TRUE;
        default:
            if (nID >= ID_FILE_MRU_FILE1 && nID < ID_FILE_MRU_FILE1 + kMaxRecentFiles)
                return OnOpenRecentFile(nID);
            return FALSE;
    }
}

BOOL COrtaxApp::OnUpdateCmdUI(UINT nID, CCmdUI* pCmdUI) const {
    if (nID >= ID_FILE_MRU_FILE1 && nID < ID_FILE_MRU_FILE1 + kMaxRecentFiles) {
        pCmdUI->Enable(nID - ID_FILE_MRU_FILE1 < m_recentFileList.Entries().size());
        return TRUE;
    }
    return FALSE;
}

void COrtaxApp::OnAppAbout() {
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}

void COrtaxApp::OnFileNew() {
    if (!m_pDoc->OnNewDocument()) return;
    m_pView->OnInitialUpdate();
}

void COrtaxApp::OnFileOpen() {
    FileDialogRequest request;
    request.bOpen = true;
    request.caption = QString::fromUtf8(kOpenFileCaption);
    request.filters = DocumentFileFilters();
    request.defaultSuffix = QString::fromStdString(DocTemplateField(4)).mid(1);
    const QString path = PromptFileName(m_pMainWnd.get(), request);
    if (path.isEmpty()) return;
    OpenDocumentFile(path.toStdString());
}

void COrtaxApp::OnFilePrintSetup() {
    QPageSetupDialog dlg(m_pPrinter.get(), m_pMainWnd.get());
    dlg.exec();
}

BOOL COrtaxApp::OpenDocumentFile(const std::string& strPathName) {
    // The document says why when it refuses the file, and stays as it was.
    if (!m_pDoc->OnOpenDocument(strPathName)) return FALSE;
    m_pView->OnInitialUpdate();
    if (m_pMainWnd) m_pMainWnd->UpdateToolbarCmdUI();
    return TRUE;
}

BOOL COrtaxApp::OnOpenRecentFile(UINT nID) {
    const std::size_t nIndex = nID - ID_FILE_MRU_FILE1;
    if (nIndex >= m_recentFileList.Entries().size()) return FALSE;
    const std::string path = m_recentFileList.Entries()[nIndex];
    if (!OpenDocumentFile(path)) {
        // Forget a file that is gone, not one whose opening the user cancelled.
        const QFileInfo info(QString::fromStdString(path));
        if (!info.isFile() || !info.isReadable()) {
            m_recentFileList.Remove(static_cast<int>(nIndex));
            m_recentFileList.WriteList();
            UpdateRecentFileMenu();
        }
    }
    return TRUE;
}

void COrtaxApp::AddToRecentFileList(const std::string& strPathName) {
    m_recentFileList.Add(strPathName);
    // Written at once, so the list survives however the program ends.
    m_recentFileList.WriteList();
    UpdateRecentFileMenu();
}

void COrtaxApp::UpdateRecentFileMenu() {
    if (!m_pMainWnd) return;
    std::vector<std::string> names;
    for (int i = 0; i < static_cast<int>(m_recentFileList.Entries().size()); ++i)
        names.push_back(m_recentFileList.GetDisplayName(i));
    m_pMainWnd->SetRecentFileNames(names);
}

void COrtaxApp::UpdateFrameTitle(const std::string& strDocTitle) {
    if (!m_pMainWnd) return;
    m_pMainWnd->setWindowTitle(QString::fromStdString(strDocTitle + " - " + DocTemplateField(0)));
}
