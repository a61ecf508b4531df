#include "app/ortax_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTranslator>

#include "app/about_dlg.h"
#include "app/doc_commands.h"
#include "app/file_dialogs.h"
#include "app/found_lines_panel.h"
#include "app/main_frame.h"
#include "app/resources.h"
#include "document/ortax_doc.h"
#include "image/picture_reader.h"
#include "import/picture_import.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "view/command_ids.h"
#include "view/ortax_view.h"

COrtaxApp::COrtaxApp() : m_recentFileList(kMaxRecentFiles) {}

namespace {

// A save waiting for another save of its set says so in the status bar.
CMainFrame* g_pWaitFrame = nullptr;

void ShowSaveWait(const std::string&) {
    if (!g_pWaitFrame) return;
    g_pWaitFrame->statusBar()->showMessage(QCoreApplication::translate(
        "COrtaxApp", "同じ名前の組を保存中の別の保存が終わるのを待っています"));
    g_pWaitFrame->statusBar()->repaint();
}

}  // namespace

COrtaxApp::~COrtaxApp() {
    SetSaveWaitNotice(nullptr);
    g_pWaitFrame = nullptr;
    // The document outlives the frame; it must not call into a window that is gone.
    if (m_pDoc) {
        m_pDoc->m_onUpdateViews = nullptr;
        m_pDoc->m_onTitleChanged = nullptr;
        m_pDoc->m_onAddToRecentFiles = nullptr;
    }
    m_pMainWnd.reset();
    m_pDoc.reset();
    if (m_pQtTranslator) QCoreApplication::removeTranslator(m_pQtTranslator.get());
    if (m_pTranslator) QCoreApplication::removeTranslator(m_pTranslator.get());
}

QString COrtaxApp::LanguageFor(const QStringList& arguments) {
    // The command line first, then the setting, then the locale.
    for (int i = 0; i < arguments.size(); ++i) {
        QString lang;
        if (arguments[i] == QStringLiteral("--lang") && i + 1 < arguments.size())
            lang = arguments[i + 1];
        else if (arguments[i].startsWith(QStringLiteral("--lang=")))
            lang = arguments[i].mid(7);
        if (lang == QStringLiteral("ja") || lang == QStringLiteral("en")) return lang;
    }
    MoveOldSettings();
    const QString set =
        QSettings(QString::fromUtf8(kSettingsOrganization), QString::fromUtf8(kSettingsApplication))
            .value(QString::fromUtf8(kLanguageKey))
            .toString();
    if (set == QStringLiteral("ja") || set == QStringLiteral("en")) return set;
    // The C and POSIX locales name no language: the program's own, Japanese, as it always was.
    const QLocale::Language system = QLocale::system().language();
    return system == QLocale::Japanese || system == QLocale::C ? QStringLiteral("ja")
                                                               : QStringLiteral("en");
}

void COrtaxApp::MoveOldSettings() {
    QSettings now(QString::fromUtf8(kSettingsOrganization),
                  QString::fromUtf8(kSettingsApplication));
    if (!now.allKeys().isEmpty()) return;
    const QSettings old(QString::fromUtf8(kRegistryKey), QString::fromUtf8(kAppTitle));
    const QStringList keys = old.allKeys();
    if (keys.isEmpty()) return;
    for (const QString& key : keys)
        now.setValue(key, old.value(key));
    now.sync();
}

void COrtaxApp::LoadQtTranslations() {
    // Japanese is the program's own language: its texts are the sources. Any other language
    // comes from the translation built into the program; the standard dialogs follow.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto pQt = std::make_unique<QTranslator>();
    if (pQt->load(QStringLiteral("qtbase_") + m_strLanguage, dir)) {
        QCoreApplication::installTranslator(pQt.get());
        m_pQtTranslator = std::move(pQt);
    }
    if (m_strLanguage != QStringLiteral("ja")) {
        auto pOwn = std::make_unique<QTranslator>();
        if (pOwn->load(QStringLiteral(":/i18n/ortax_") + m_strLanguage)) {
            QCoreApplication::installTranslator(pOwn.get());
            m_pTranslator = std::move(pOwn);
        }
    }
}

void COrtaxApp::OnChooseLanguage(const QString& lang) {
    QSettings(QString::fromUtf8(kSettingsOrganization), QString::fromUtf8(kSettingsApplication))
        .setValue(QString::fromUtf8(kLanguageKey), lang);
    m_strChosenLanguage = lang;
    if (lang != m_strLanguage)
        AfxMessageBox(
            QCoreApplication::translate("COrtaxApp", "表示の言語は次回の起動から切り替わります")
                .toStdString(),
            MB_OK);
}

BOOL COrtaxApp::InitInstance(const QStringList& arguments) {
    m_strLanguage = LanguageFor(arguments);
    m_strChosenLanguage = m_strLanguage;
    LoadQtTranslations();
    // Every way of opening a file (menu, drop, command line, recent files) reads through it.
    InstallPictureImport();
    QCoreApplication::setOrganizationName(QString::fromUtf8(kSettingsOrganization));
    QCoreApplication::setApplicationName(QString::fromUtf8(kSettingsApplication));
    m_recentFileList.ReadList();

    m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_pDoc = std::make_unique<COrtaxDoc>();
    // The untitled document's name in the window's language.
    m_pDoc->m_strDefaultTitle = QCoreApplication::translate("COrtaxApp", "無題").toStdString();
    m_pDoc->SetTitle(m_pDoc->m_strDefaultTitle);
    m_pMainWnd = std::make_unique<CMainFrame>();
    if (m_pMainWnd->OnCreate() != 0) return FALSE;
    g_pWaitFrame = m_pMainWnd.get();
    SetSaveWaitNotice(ShowSaveWait);
    m_pView = new COrtaxView(m_pDoc.get(), m_pMainWnd.get());
    m_pView->SetPrinter(m_pPrinter.get());
    m_pMainWnd->setCentralWidget(m_pView);
    m_pMainWnd->SetCommandTargets(this, m_pDoc.get(), m_pView);
    auto* pLines = new CFoundLinesPanel(m_pDoc.get(), m_pView, m_pMainWnd.get());
    m_pMainWnd->SetLinesPanel(pLines);
    // The picture gets the whole window until there are lines to list; finding them shows it.
    pLines->hide();
    // Copy takes the chosen found lines while their panel has the keys, else the result.
    m_pView->m_copyTextHook = [pLines] { return pLines->CopyText(); };

    m_pDoc->m_onUpdateViews = [this] { m_pView->OnUpdate(); };
    m_pDoc->m_onTitleChanged = [this](const std::string& title) { UpdateFrameTitle(title); };
    m_pDoc->m_onAddToRecentFiles = [this](const std::string& path) { AddToRecentFileList(path); };
    QObject::connect(m_pView, &COrtaxView::analysisStateChanged, m_pMainWnd.get(),
                     [this] { UpdateFrameTitle(m_pDoc->GetTitle()); });
    UpdateFrameTitle(m_pDoc->GetTitle());
    UpdateRecentFileMenu();

    // The first argument that is not an option (or an option's value) names the file.
    QString fileName;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QStringLiteral("--lang")) {
            ++i;
            continue;
        }
        if (arg.startsWith('-')) continue;
        fileName = arg;
        break;
    }
    // A file that cannot be opened has been told; the window stays, empty.
    if (fileName.isEmpty() || !OpenDocumentFile(fileName.toStdString())) {
        if (!m_pDoc->OnNewDocument()) return FALSE;
        m_pView->OnInitialUpdate();
    }

    if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
        const QRect avail = pScreen->availableGeometry();
        // Photos want room: most of the screen, as a viewer would take.
        m_pMainWnd->resize(avail.width() * 17 / 20, avail.height() * 17 / 20);
    }
    m_pMainWnd->show();
    // The window has its size only now: a picture larger than it opens fitted.
    if (m_pDoc->m_nState >= 0) m_pView->ChooseInitialZoom();
    m_pMainWnd->UpdateToolbarCmdUI();
    return TRUE;
}

BOOL COrtaxApp::OnCmdMsg(UINT nID) {
    switch (nID) {
        case ID_VIEW_LANGUAGE_JA:
            OnChooseLanguage(QStringLiteral("ja"));
            return TRUE;
        case ID_VIEW_LANGUAGE_EN:
            OnChooseLanguage(QStringLiteral("en"));
            return TRUE;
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
    m_strOriginalPath.clear();
    m_pView->OnInitialUpdate();
}

void COrtaxApp::OnFileOpen() {
    FileDialogRequest request;
    request.bOpen = true;
    request.caption = ResourceText(kOpenFileCaption);
    request.filters = DocumentFileFilters();
    request.defaultSuffix = QString::fromStdString(DocTemplateField(4)).mid(1);
    request.directory = StartFolder();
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
    m_strOriginalPath = m_pDoc->GetPathName();
    m_pView->OnInitialUpdate();
    m_pView->ChooseInitialZoom();
    if (m_pMainWnd) {
        m_pMainWnd->UpdateToolbarCmdUI();
        // Only the first page or frame is read: the status bar says so until the next picture.
        const int nPages = PictureFrameCount(strPathName);
        m_pMainWnd->SetNote(
            nPages > 1 ? QCoreApplication::translate(
                             "COrtaxApp", "%1 ページ（コマ）のうち最初のページを開きました")
                             .arg(nPages)
                       : QString());
    }
    return TRUE;
}

QString COrtaxApp::StartFolder() const {
    // The current picture's folder, else that of the last one opened.
    std::string path = m_strOriginalPath;
    if (path.empty() && !m_recentFileList.Entries().empty())
        path = m_recentFileList.Entries().front();
    if (path.empty()) return {};
    return QFileInfo(QString::fromStdString(path)).absolutePath();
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
    // Only a file that is there: the name a transform gives its result is not written yet.
    if (!QFileInfo(QString::fromStdString(strPathName)).isFile()) return;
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
    // A job cut short by STOP shows in the title until the next job or Undo.
    QString cue;
    if (m_pView && m_pView->LastJobStopped() && m_pDoc && m_pDoc->m_nState >= STATE_FINISHED)
        cue =
            QStringLiteral(" ") + QCoreApplication::translate("COrtaxApp", "[変換中断・途中結果]");
    m_pMainWnd->setWindowTitle(QString::fromStdString(strDocTitle) + cue +
                               QString::fromStdString(" - " + DocTemplateField(0)));
}
