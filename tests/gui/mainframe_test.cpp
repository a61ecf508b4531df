// The application shell: menu, toolbar, accelerators, enabling, command line, recent files,
// bars, About box and the real message box, driven through the real windows.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <memory>

#include <QFileInfo>
#include <QRegularExpression>
#include "app/about_dlg.h"
#include "app/file_dialogs.h"
#include "app/lock_state.h"
#include "app/main_frame.h"
#include "app/ortax_app.h"
#include "app/qt_message_box.h"
#include "app/recent_files.h"
#include "app/resources.h"
#include "dialogs/settings_pages.h"
#include "document/ortax_doc.h"
#include "platform/message_box.h"
#include "scripted_file_dialog.h"
#include "support/scripted_message_box.h"
#include "view/command_ids.h"
#include "view/ortax_view.h"

namespace {

// ORTAX_SAMPLES_DIR has to be defined as a quoted string, since it is joined to "/lines.bmp" as
// adjacent literals. The tests here read this picture in place; a test that saves beside its
// picture, deletes it or needs another name works on a copy made by Copy.
const QString kSample = QStringLiteral(ORTAX_SAMPLES_DIR "/lines.bmp");

// Hidden actions are skipped, so the list is what a user sees when the menu opens. That matters
// for the recent files: entries without a file stay out of the count and out of the positions the
// tests compare. A separator becomes "-".
QStringList Texts(const QMenu* pMenu) {
    QStringList texts;
    for (const QAction* a : pMenu->actions())
        if (a->isVisible()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

}  // namespace

// Qt Test runs the private slots in order of declaration and calls init before each of them and
// before each data row. The folder m_dir lives through the whole run, so files left by one test
// are still there for the next; that is why the tests use distinct names. The application object,
// in contrast, is made anew by Start and ends with the scope that holds it.
class MainFrameTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<ScriptedFileDialog> m_noDialogs;  // no test ever waits for a real dialog

    // The texts these tests read are the Japanese ones.
    std::unique_ptr<COrtaxApp> Start(QStringList args = {}) {
        // A language on the command line beats the saved one, so the tests don't depend on what
        // the settings hold. "ja" is added only if the caller gave no --lang of its own, which
        // lets englishTexts ask for "en" through the same helper.
        if (!args.contains(QStringLiteral("--lang")))
            args << "--lang"
                 << "ja";
        auto app = std::make_unique<COrtaxApp>();
        // The arguments go in without a program name in front. A null result means that the start
        // failed, so callers check it before they use the pointer. A picture that can't be opened
        // isn't such a failure; commandLineMissingFile relies on that.
        if (!app->InitInstance(args)) return nullptr;
        return app;
    }
    // Puts a fresh copy of the sample under the given name into the temporary folder and returns
    // its full path, or an empty string if the copy failed. QFile::copy refuses to replace an
    // existing file, so an older one of that name has to go first; that there may be none doesn't
    // matter.
    QString Copy(const QString& name) {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        if (!QFile::copy(kSample, path)) return {};
        return path;
    }

private slots:
    // A failed check here keeps Qt Test from running the tests at all, so a missing sample is
    // reported once and not by each test that opens it.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::exists(kSample));
        m_noDialogs = std::make_unique<ScriptedFileDialog>();
    }
    // Empties the application's settings, so no test sees the recent files or the language another
    // one saved. The temporary QSettings object writes the change out as it is destroyed. Nothing
    // is cleared between two starts within one test, which recentFiles and
    // recentFilesHoldOnlyExistingFiles need in order to see the list survive. Settings under the
    // older key aren't touched here; settingsMoveOnce clears them itself.
    void init() {
        QSettings(QString::fromUtf8(kSettingsOrganization), QString::fromUtf8(kSettingsApplication))
            .clear();
    }
    void cleanupTestCase() { m_noDialogs.reset(); }

    // The number is the menu's position in the menu bar and also the index for GetPopup. The File
    // row describes a start without recent files: 16 entries, with a single placeholder at index
    // 13. recentFiles calculates with both numbers, so a new File item means changing them there
    // too.
    void menuTree_data() {
        QTest::addColumn<int>("popup");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("file") << 0 << "ﾌｧｲﾙ(&F)"
                              << QStringList{"新規作成(&N)\tCtrl+N",
                                             "開く(&O)...\tCtrl+O",
                                             "上書き保存(&S)\tCtrl+S",
                                             "名前を付けて保存(&A)...",
                                             "直線リストの書き出し(&L)...",
                                             "変換後の画像の書き出し(&E)...",
                                             "-",
                                             "変換後の画像として開く(&T)...\tCtrl+T",
                                             "-",
                                             "印刷(&P)...\tCtrl+P",
                                             "印刷ﾌﾟﾚﾋﾞｭｰ(&V)",
                                             "ﾌﾟﾘﾝﾀの設定(&R)...",
                                             "-",
                                             "最近使ったﾌｧｲﾙ",
                                             "-",
                                             "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"};
        QTest::newRow("edit") << 1 << "編集(&E)"
                              << QStringList{"元に戻す(&U)\tCtrl+Z",
                                             "-",
                                             "切り取り(&T)\tCtrl+X",
                                             "ｺﾋﾟｰ(&C)\tCtrl+C",
                                             "貼り付け(&P)\tCtrl+V",
                                             "-",
                                             "設定(&S)"};
        QTest::newRow("view") << 2 << "表示(&V)"
                              << QStringList{"ﾂｰﾙ ﾊﾞｰ(&T)",
                                             "ｽﾃｰﾀｽ ﾊﾞｰ(&S)",
                                             "-",
                                             "拡大(&I)\tCtrl++",
                                             "縮小(&O)\tCtrl+-",
                                             "実寸(&A)\tCtrl+0",
                                             "ウィンドウに合わせる(&W)",
                                             "-",
                                             "座標軸とマーカーを表示(&M)",
                                             "直線の一覧(&L)",
                                             "測定(&R)",
                                             "-",
                                             "日本語(&J)",
                                             "English(&E)"};
        QTest::newRow("transform")
            << 3 << "変換(&T)"
            << QStringList{
                   "オルタクス変換(&H)",   "そのままコピー(&C)", "ポジネガ反転(&I)", "n乗処理(&N)",
                   "プロファイル計算(&P)", "極点算出(&M)",       "直線検出(&L)",     "-",
                   "変換パラメータ(&S)"};
        QTest::newRow("help") << 4 << "ﾍﾙﾌﾟ(&H)" << QStringList{"Ortax のﾊﾞｰｼﾞｮﾝ情報(&A)..."};
    }
    void menuTree() {
        QFETCH(int, popup);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        auto app = Start();
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        // The loops in enabling that open each menu count to the same five, so a new top-level
        // menu has to be added there as well.
        QCOMPARE(frame->menuBar()->actions().size(), 5);
        QMenu* menu = frame->GetPopup(popup);
        QVERIFY(menu);
        QCOMPARE(frame->menuBar()->actions().at(popup)->text(), title);
        QCOMPARE(Texts(menu), items);
        // The keys live in the accelerators; the menu item has no key of its own, so the
        // text after the tab is shown once.
        for (const QAction* a : menu->actions())
            QVERIFY(a->shortcut().isEmpty());
    }

    void promptsAndToolTips_data() {
        QTest::addColumn<uint>("id");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tip");
        QTest::newRow("transform") << uint(ID_TRANSFORM) << "オルタクス変換します"
                                   << "オルタクス変換";
        QTest::newRow("profile") << uint(ID_PROFILE)
                                 << "変換後の画像のXY方向の投影プロファイルを計算します。"
                                 << "投影プロファイル計算";
        QTest::newRow("invert") << uint(ID_INVERT) << "ネガ⇔ポジの反転します"
                                << "ネガポジ反転";
        QTest::newRow("copy") << uint(ID_COPY_ORIGINAL) << "元画像をそのままコピー転送します"
                              << "コピー転送";
        QTest::newRow("power") << uint(ID_POWER)
                               << "変換後の画像を、ｎ乗処理します。スポットが際立つ場合があります。"
                               << "n乗処理";
        QTest::newRow("extreme") << uint(ID_EXTREME)
                                 << "極点（最大位置、最小位置、重心位置）を算出します"
                                 << "極点の算出";
        QTest::newRow("find lines")
            << uint(ID_FIND_LINES) << "元画像の直線をすべて検出して一覧にします"
            << "直線検出";
        QTest::newRow("open as result") << uint(ID_OPEN_AS_RESULT) << "変換後の画像としてﾌｧｲﾙを開く"
                                        << "変換後画像を開く";
        // The expected status text comes from the same function that supplies the prompts, so this
        // row proves only that the action carries that prompt, not how it is worded. Two empty
        // strings would match as well, hence the separate check that the text isn't empty.
        QTest::newRow("about") << uint(ID_APP_ABOUT)
                               << QString::fromStdString(PromptStatusText(ID_APP_ABOUT))
                               << "ﾊﾞｰｼﾞｮﾝ情報";
    }
    void promptsAndToolTips() {
        QFETCH(uint, id);
        QFETCH(QString, status);
        QFETCH(QString, tip);
        auto app = Start();
        QVERIFY(app);
        QAction* a = app->GetMainFrame()->GetAction(id);
        QVERIFY(a);
        QVERIFY(!status.isEmpty());
        QCOMPARE(a->statusTip(), status);
        QCOMPARE(a->toolTip(), tip);
    }

    void toolbar() {
        auto app = Start();
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        QToolBar* bar = frame->m_wndToolBar;
        // The expected order from left to right, where 0 stands for a separator. A button added to
        // the bar needs its id at the same place here.
        const UINT expected[] = {ID_FILE_NEW,
                                 ID_FILE_OPEN,
                                 0,
                                 ID_FILE_SAVE,
                                 0,
                                 ID_EDIT_CUT,
                                 ID_EDIT_COPY,
                                 ID_EDIT_PASTE,
                                 0,
                                 ID_TRANSFORM,
                                 ID_COPY_ORIGINAL,
                                 ID_POWER,
                                 ID_INVERT,
                                 ID_PROFILE,
                                 ID_EXTREME,
                                 ID_FIND_LINES,
                                 0,
                                 ID_VIEW_MEASURE,
                                 0,
                                 ID_APP_ABOUT};
        const QList<QAction*> actions = bar->actions();
        // The count is compared first and a mismatch ends the test, so the loop below never reads
        // past the end of the expected array.
        QCOMPARE(actions.size(), int(std::size(expected)));
        for (int i = 0; i < actions.size(); ++i) {
            if (expected[i] == 0) {
                QVERIFY2(actions[i]->isSeparator(), qPrintable(QString::number(i)));
                continue;
            }
            // Compares pointers, not texts: the button has to be the very action GetAction returns
            // for the id. Enabling, check mark and prompt are then set in one place for menu and
            // toolbar.
            QCOMPARE(actions[i], frame->GetAction(expected[i]));
            // QIcon may hand back a smaller pixmap than asked for, and an action without an icon
            // gives an empty one. Comparing the size therefore shows both that there is an icon
            // and that it fills the 16 by 15 button.
            const QPixmap pm = actions[i]->icon().pixmap(QSize(16, 15));
            QCOMPARE(pm.size(), QSize(16, 15));
            QVERIFY(!actions[i]->toolTip().isEmpty());
            // Menu texts carry their key after a tab, as in "新規作成(&N)\tCtrl+N". A tab in the tool
            // tip would mean that the menu text had got through to it.
            QVERIFY(!actions[i]->toolTip().contains('\t'));
        }
        QCOMPARE(bar->iconSize(), QSize(16, 15));
        QVERIFY(bar->isMovable());
        QVERIFY(bar->isFloatable());
        QCOMPARE(bar->allowedAreas(), Qt::AllToolBarAreas);
        QCOMPARE(frame->toolBarArea(bar), Qt::TopToolBarArea);
        // Docked on another side it still holds every button.
        frame->addToolBar(Qt::LeftToolBarArea, bar);
        // Adding a bar the window already has moves it instead of adding a second one, so the same
        // object is asked for its new side and its unchanged number of actions.
        QCOMPARE(frame->toolBarArea(bar), Qt::LeftToolBarArea);
        QCOMPARE(bar->actions().size(), int(std::size(expected)));
    }

    // "before" is the state with no picture and "after" the one with a picture just loaded and no
    // axis points set. Transform stays off in both because it needs those points, while the line
    // finder is on after loading since it sets the automatic points itself. Exporting the lines
    // waits for a list, and Undo for a step to take back.
    void enabling_data() {
        QTest::addColumn<uint>("id");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        QTest::newRow("new") << uint(ID_FILE_NEW) << true << true;
        QTest::newRow("open") << uint(ID_FILE_OPEN) << true << true;
        QTest::newRow("save") << uint(ID_FILE_SAVE) << false << false;
        QTest::newRow("save as") << uint(ID_FILE_SAVE_AS) << false << true;
        QTest::newRow("find lines") << uint(ID_FIND_LINES) << false << true;
        QTest::newRow("export lines") << uint(ID_FILE_EXPORT_LINES) << false << false;
        QTest::newRow("open as result") << uint(ID_OPEN_AS_RESULT) << false << true;
        QTest::newRow("cut") << uint(ID_EDIT_CUT) << false << false;
        // Copy puts the result image on the clipboard.
        QTest::newRow("copy") << uint(ID_EDIT_COPY) << false << true;
        QTest::newRow("paste") << uint(ID_EDIT_PASTE) << false << false;
        QTest::newRow("copy original") << uint(ID_COPY_ORIGINAL) << false << true;
        QTest::newRow("transform") << uint(ID_TRANSFORM) << false << false;
        QTest::newRow("undo") << uint(ID_EDIT_UNDO) << false << false;
        QTest::newRow("settings") << uint(ID_SETTINGS) << true << true;
        QTest::newRow("about") << uint(ID_APP_ABOUT) << true << true;
        QTest::newRow("toolbar") << uint(ID_VIEW_TOOLBAR) << true << true;
        QTest::newRow("exit") << uint(ID_APP_EXIT) << true << true;
    }
    // Checks two things that can differ: IsCommandEnabled works out the answer on the spot, while
    // the QAction keeps the state it was last given. The second is refreshed when a menu is about
    // to open, so the test emits that signal for all five menus before it looks at the action.
    void enabling() {
        QFETCH(uint, id);
        QFETCH(bool, before);
        QFETCH(bool, after);
        auto app = Start();
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        QAction* action = frame->GetAction(id);
        QVERIFY(action);
        QCOMPARE(bool(frame->IsCommandEnabled(id)), before);
        for (int i = 0; i < 5; ++i)
            Q_EMIT frame->GetPopup(i)->aboutToShow();
        QCOMPARE(action->isEnabled(), before);

        QVERIFY(app->OpenDocumentFile(kSample.toStdString()));
        QCOMPARE(bool(frame->IsCommandEnabled(id)), after);
        // Menus catch up when they open; the toolbar on its own.
        for (int i = 0; i < 5; ++i)
            Q_EMIT frame->GetPopup(i)->aboutToShow();
        QCOMPARE(action->isEnabled(), after);

        // File > New brings back the state before loading.
        QVERIFY(frame->OnCmdMsg(ID_FILE_NEW));
        // Only the computed answer is compared here. No menu has been opened since File > New, so
        // the action itself may still hold the state from before.
        QCOMPARE(bool(frame->IsCommandEnabled(id)), before);
    }

    void toolbarFollowsOnItsOwn() {
        auto app = Start();
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        QAction* copyOriginal = frame->GetAction(ID_COPY_ORIGINAL);
        QVERIFY(!copyOriginal->isEnabled());
        // Loaded behind the frame's back: only the idle update can notice.
        QVERIFY(app->GetDocument()->OnOpenDocument(kSample.toStdString()));
        // QTRY_VERIFY keeps the event loop running until the condition holds or its time is up. A
        // plain check would fail, because the update can only happen once control is back in the
        // loop.
        QTRY_VERIFY(copyOriginal->isEnabled());
        // Looked at after the update has certainly run, so it shows that Save was left disabled on
        // purpose and not merely missed.
        QVERIFY(!frame->GetAction(ID_FILE_SAVE)->isEnabled());
    }

    void commandLine() {
        {
            auto app = Start();
            QVERIFY(app);
            // Start has passed "--lang" and "ja" here, so the untitled window also shows that the
            // value after an option isn't opened as a picture. In the two runs below the file name
            // stands before these arguments, and in the last one an unknown option comes ahead of
            // it.
            QCOMPARE(app->GetMainFrame()->windowTitle(), QStringLiteral("無題 - Ortax"));
            QCOMPARE(app->GetDocument()->m_nState, int(STATE_NO_IMAGE));
            QVERIFY(app->GetMainFrame()->isVisible());
            QCOMPARE(app->GetMainFrame()->centralWidget(), app->GetView());
        }
        {
            auto app = Start({kSample});
            QVERIFY(app);
            COrtaxDoc* doc = app->GetDocument();
            QCOMPARE(app->GetMainFrame()->windowTitle(), QStringLiteral("lines.bmp - Ortax"));
            // Loading a file makes both images at once: '1' is the original and '2' the result,
            // which is blank until a command fills it. Commands that work on the result can
            // therefore count on its being there as soon as a picture is open.
            QVERIFY(doc->GetDib('1'));
            QVERIFY(doc->GetDib('2'));
            QCOMPARE(doc->m_nState, int(STATE_LOADED));
            // Exactly one entry: the file was remembered once, and init had emptied the list that
            // earlier tests saved.
            QCOMPARE(app->GetRecentFileList().Entries().size(), std::size_t(1));
            QVERIFY(app->GetMainFrame()->isVisible());
        }
        {
            // Options are not file names.
            auto app = Start({QStringLiteral("-x"), kSample});
            QVERIFY(app);
            QCOMPARE(app->GetMainFrame()->windowTitle(), QStringLiteral("lines.bmp - Ortax"));
        }
    }

    void commandLineMissingFile() {
        // A missing file and one that is no picture: each is told, and the window stays open,
        // empty, as after File > New.
        CScriptedMessageBox box;
        const QString junk = m_dir.filePath(QStringLiteral("junk.bmp"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a bitmap at all");
        // The file is closed before the application starts, so the buffered text is on disk when
        // it is read.
        f.close();
        std::size_t told = 0;
        for (const QString& path : {m_dir.filePath(QStringLiteral("missing.bmp")), junk}) {
            auto app = Start({path});
            QVERIFY(app);
            // The counter is raised within the comparison: the total must be 1 after the missing
            // file and 2 after the junk file. Each failure is thus told exactly once, neither
            // silently nor twice.
            QCOMPARE(box.m_texts.size(), ++told);
            QVERIFY(app->GetMainFrame()->isVisible());
            QCOMPARE(app->GetDocument()->m_nState, int(STATE_NO_IMAGE));
            QCOMPARE(app->GetMainFrame()->windowTitle(), QStringLiteral("無題 - Ortax"));
            // A path gets into the recent list only after it was opened successfully; otherwise
            // the menu would offer a file that is known to fail.
            QVERIFY(app->GetRecentFileList().Entries().empty());
        }
    }

    void settingsMoveOnce() {
        // The settings of earlier versions are read once into ~/.config/ortax/ortax.conf.
        QSettings old(QString::fromUtf8(kRegistryKey), QString::fromUtf8(kAppTitle));
        old.setValue(QString::fromUtf8(kLanguageKey), QStringLiteral("en"));
        // QSettings holds changes back in memory; sync puts the value into the old file before
        // LanguageFor goes looking for it.
        old.sync();
        // No application object is started in this test, so it is LanguageFor that carries the old
        // value over. The call has to come before the new place is read below, as nothing would be
        // there yet.
        QCOMPARE(COrtaxApp::LanguageFor({}), QStringLiteral("en"));
        QSettings now(QString::fromUtf8(kSettingsOrganization),
                      QString::fromUtf8(kSettingsApplication));
        QVERIFY(now.fileName().endsWith(QStringLiteral("/ortax/ortax.conf")));
        QCOMPARE(now.value(QString::fromUtf8(kLanguageKey)).toString(), QStringLiteral("en"));
        // Once there, the new place rules.
        now.setValue(QString::fromUtf8(kLanguageKey), QStringLiteral("ja"));
        now.sync();
        // The old place still says "en" at this point. Getting "ja" back proves that a value in
        // the new place isn't overwritten by a second move.
        QCOMPARE(COrtaxApp::LanguageFor({}), QStringLiteral("ja"));
        // init doesn't clear this older place. If the value stayed, the next start with emptied
        // settings would move "en" over again and bring it into later tests.
        old.clear();
        old.sync();
    }

    void recentFiles() {
        CScriptedMessageBox box;  // the discard questions are answered OK
        QStringList paths;
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}) {
            paths << Copy(QString::fromLatin1(name));
            QVERIFY(!paths.back().isEmpty());
        }
        {
            auto app = Start();
            QVERIFY(app);
            CMainFrame* frame = app->GetMainFrame();
            // With an empty list the first recent-file action doubles as the placeholder: visible,
            // so the menu has its entry, but disabled, so it can't be chosen.
            QVERIFY(frame->GetAction(ID_FILE_MRU_FILE1)->isVisible());
            QVERIFY(!frame->GetAction(ID_FILE_MRU_FILE1)->isEnabled());
            for (const QString& p : paths)
                QVERIFY(app->OpenDocumentFile(p.toStdString()));
            // A reference to the list's own storage, so the later checks see each change without
            // asking again. Five files were opened and there is room for four: the order is now e,
            // d, c, b, and a, the oldest, has dropped out.
            const auto& entries = app->GetRecentFileList().Entries();
            QCOMPARE(entries.size(), std::size_t(4));
            QCOMPARE(QString::fromStdString(entries[0]), paths[4]);
            QCOMPARE(QString::fromStdString(entries[3]), paths[1]);
            // Opened again it moves to the top, once.
            QVERIFY(app->OpenDocumentFile(paths[2].toStdString()));
            // Opening c again turns e, d, c, b into c, e, d, b. The old entry is moved, not
            // doubled, so the count stays at four and b remains last.
            QCOMPARE(QString::fromStdString(entries[0]), paths[2]);
            QCOMPARE(entries.size(), std::size_t(4));
            const std::vector<QAction*>& items = frame->RecentFileActions();
            QCOMPARE(items.size(), std::size_t(4));
            QVERIFY(items[0]->text().startsWith(QStringLiteral("&1 ")));
            QVERIFY(items[0]->text().endsWith(QStringLiteral("c.bmp")));
            QVERIFY(items[3]->text().startsWith(QStringLiteral("&4 ")));
            QVERIFY(items[3]->text().endsWith(QStringLiteral("b.bmp")));
            QStringList fileMenu = Texts(frame->GetPopup(0));
            QVERIFY(!fileMenu.contains(QStringLiteral("最近使ったﾌｧｲﾙ")));
            // The first file takes the placeholder's index, 13. The total below follows from the
            // empty menu: 16 entries less the placeholder plus four files makes 19.
            QCOMPARE(fileMenu.indexOf(items[0]->text()), 13);
            QCOMPARE(fileMenu.size(), 16 - 1 + 4);
        }
        {
            // A new application object reads the same list back.
            auto app = Start();
            QVERIFY(app);
            CMainFrame* frame = app->GetMainFrame();
            const auto& entries = app->GetRecentFileList().Entries();
            QCOMPARE(entries.size(), std::size_t(4));
            // The first application has been destroyed by now, so this order can only have come
            // from the saved settings.
            QCOMPARE(QString::fromStdString(entries[0]), paths[2]);
            QCOMPARE(QString::fromStdString(entries[1]), paths[4]);
            QCOMPARE(frame->RecentFileActions().size(), std::size_t(4));
            // Choosing an entry opens it.
            QMenu* fileMenu = frame->GetPopup(0);
            // The menu is really shown because its items have no geometry to click on before it
            // has been laid out.
            fileMenu->popup(frame->mapToGlobal(QPoint(0, 0)));
            QVERIFY(QTest::qWaitForWindowExposed(fileMenu));
            const QRect item = fileMenu->actionGeometry(frame->RecentFileActions()[1]);
            QTest::mouseClick(fileMenu, Qt::LeftButton, {}, item.center());
            // Index 1 of c, e, d, b was e. Opening it moves it to the top, which leaves e, c, d,
            // b.
            QCOMPARE(frame->windowTitle(), QStringLiteral("e.bmp - Ortax"));
            QCOMPARE(QString::fromStdString(entries[0]), paths[4]);
            // An entry whose file has gone is dropped when chosen.
            QVERIFY(QFile::remove(paths[3]));
            // The number of messages so far is noted because the earlier steps may have asked
            // questions too; what counts is that choosing the missing file adds exactly one.
            const std::size_t told = box.m_texts.size();
            QVERIFY(frame->OnCmdMsg(ID_FILE_MRU_FILE1 + 2));  // d.bmp
            QCOMPARE(box.m_texts.size(), told + 1);
            QCOMPARE(entries.size(), std::size_t(3));
            QCOMPARE(frame->RecentFileActions().size(), std::size_t(3));
            // The list is e, c, b now, so the fourth command has no file behind it and must be
            // refused, though its id is still valid.
            QVERIFY(!frame->IsCommandEnabled(ID_FILE_MRU_FILE1 + 3));
        }
        QSettings settings(QString::fromUtf8(kSettingsOrganization),
                           QString::fromUtf8(kSettingsApplication));
        // Read after the application has gone, so this is what the next start will find. The keys
        // count from 1. With three files left, the "File4" written earlier has to be removed, or
        // the dropped entry would come back.
        QCOMPARE(settings.value("Recent File List/File1").toString(), paths[4]);
        QVERIFY(!settings.contains("Recent File List/File4"));
    }

    // The limit is 30 characters. "/home/.../line-sample.bmp" has 25; keeping "/survey" as well
    // would add 7 and make 32, so that folder is left out. "/data/.../x/y/img.bmp" has 21, so both
    // short folders stay. The last row is exactly 30 characters long and is kept whole: the limit
    // itself is still allowed.
    void abbreviatedNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "/home/u/pic/a.bmp"
                               << "/home/u/pic/a.bmp";
        QTest::newRow("first folder, then the name")
            << "/home/user/pictures/2026/survey/line-sample.bmp"
            << "/home/.../line-sample.bmp";
        QTest::newRow("as many last folders as fit") << "/data/very-long-folder-name/x/y/img.bmp"
                                                     << "/data/.../x/y/img.bmp";
        QTest::newRow("name alone too long") << "/a/b/an-extremely-long-file-name-for-a-bitmap.bmp"
                                             << "an-extremely-long-file-name-for-a-bitmap.bmp";
        // Counted in characters: 30 Japanese characters fit although they are 90 bytes.
        QTest::newRow("japanese") << "/写真/直線/" + QString(19, QChar(0x753B)) + ".bmp"
                                  << "/写真/直線/" + QString(19, QChar(0x753B)) + ".bmp";
    }
    void abbreviatedNames() {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        const QString got = QString::fromStdString(AbbreviateName(path.toStdString(), 30));
        QCOMPARE(got, shown);
        // The limit holds except where just the file name is left. The name is never cut, so the
        // 44 characters of the longest sample name come back in full, without folders or dots.
        QVERIFY(got.size() <= 30 || got == path.section('/', -1));
    }

    void recentFileMenuTexts() {
        CRecentFileList list(kMaxRecentFiles);
        // The current folder belongs to the whole process and a transform names its unsaved result
        // in it, so the old one is kept here and set again below.
        const QString here = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // Add puts the newest entry first, so this file ends up at index 1 and is shown with the
        // number 2. Add doesn't check that a file exists either: the second path is made up and is
        // listed all the same.
        list.Add(m_dir.filePath(QStringLiteral("R&D.bmp")).toStdString());
        list.Add("/elsewhere/b.bmp");
        // A file of the current folder shows its name only; '&' is shown, not a mnemonic.
        QCOMPARE(QString::fromStdString(list.GetDisplayName(0)),
                 QStringLiteral("&1 /elsewhere/b.bmp"));
        QCOMPARE(QString::fromStdString(list.GetDisplayName(1)), QStringLiteral("&2 R&&D.bmp"));
        QVERIFY(QDir::setCurrent(here));
        list.Add("");  // nothing to remember
        QCOMPARE(list.Entries().size(), std::size_t(2));
    }

    void barToggles() {
        auto app = Start();
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        struct Case {
            UINT id;
            QWidget* bar;
        } cases[] = {{ID_VIEW_TOOLBAR, frame->m_wndToolBar},
                     {ID_VIEW_STATUS_BAR, frame->m_wndStatusBar}};
        for (const Case& c : cases) {
            QAction* a = frame->GetAction(c.id);
            QVERIFY(a->isCheckable());
            QVERIFY(a->isChecked());
            QVERIFY(c.bar->isVisible());
            // Switched off through the action and on again through the command. Both ways have to
            // change the bar and the check mark together, or the menu would show the opposite of
            // what is visible.
            a->trigger();
            QVERIFY(!c.bar->isVisible());
            QVERIFY(!a->isChecked());
            QVERIFY(frame->OnCmdMsg(c.id));
            QVERIFY(c.bar->isVisible());
            QVERIFY(a->isChecked());
        }
    }

    void keys() {
        ScriptedFileDialog dialogs;
        const QString path = Copy(QStringLiteral("keys.bmp"));
        auto app = Start({path});
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        frame->activateWindow();
        // Keys sent to a window that isn't active don't reach its accelerators, and the checks
        // that nothing happened would then pass for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(frame));
        const QByteArray bytes = ReadAll(path);
        // The names are compared along with the bytes, so a save under some other name in the
        // folder would be noticed too.
        const QStringList files = QDir(m_dir.path()).entryList(QDir::Files);

        // Save is never enabled, so its key neither writes nor asks.
        QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadAll(path), bytes);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), files);
        QVERIFY(dialogs.requests.empty());
        // Cut, copy and paste have no handler; their keys do nothing either.
        QTest::keyClick(frame, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(frame, Qt::Key_Insert, Qt::ShiftModifier);
        // Ctrl+T asks for a picture to open as the result.
        QTest::keyClick(frame, Qt::Key_T, Qt::ControlModifier);
        // Exactly one request in total also covers the keys pressed before: had one of them opened
        // a file dialog, the count would be higher. No answer is set in this test, so each dialog
        // counts as cancelled and the loaded picture stays.
        QCOMPARE(dialogs.requests.size(), std::size_t(1));
        QVERIFY(dialogs.requests[0].bOpen);
        dialogs.requests.clear();

        // An enabled command runs from its key.
        QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(dialogs.requests.size(), std::size_t(1));
        QVERIFY(dialogs.requests[0].bOpen);
        // Every picture kind first, then the template's BMP filter and all files.
        QCOMPARE(dialogs.requests[0].filters.size(), 3);
        QVERIFY(dialogs.requests[0].filters[0].contains("*.png *.jpg"));
        QVERIFY(dialogs.requests[0].filters[0].contains("*.webp *.pbm *.pgm *.ppm"));
        QCOMPARE(dialogs.requests[0].filters.mid(1),
                 (QStringList{"BMP画像(.bmp) (*.bmp)", "すべてのﾌｧｲﾙ (*)"}));
        // And Ctrl+N is File > New.
        QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(frame->windowTitle(), QStringLiteral("無題 - Ortax"));
        QCOMPARE(app->GetDocument()->m_nState, int(STATE_NO_IMAGE));
    }

    void viewCommandsThroughTheFrame() {
        CScriptedMessageBox box;
        auto app = Start({kSample});
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        COrtaxDoc* doc = app->GetDocument();
        // Undo has nothing to bring back yet, so its key is refused.
        QVERIFY(!frame->IsCommandEnabled(ID_EDIT_UNDO));
        QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(doc->GetDib('B') == nullptr);
        // The plain copy goes to the view, which runs it as a job.
        QVERIFY(frame->OnCmdMsg(ID_COPY_ORIGINAL));
        // The state is already final when OnCmdMsg returns. The job runs to its end within the
        // call, so the test needn't wait before it compares the images.
        QCOMPARE(doc->m_nState, int(STATE_FINISHED));
        const CDib* pOriginal = doc->GetDib('1');
        const int w = pOriginal->GetWidth(), h = pOriginal->GetHeight();
        // The result image is asked for anew on each call, because the copy and the undo steps may
        // put another object in its place. Every pixel is compared, so a single difference makes
        // the answer false.
        auto sameAsOriginal = [&] {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (doc->GetDib('2')->GetPixelColor(CPoint(x, y)) !=
                        pOriginal->GetPixelColor(CPoint(x, y)))
                        return false;
            return true;
        };
        QVERIFY(sameAsOriginal());
        QVERIFY(frame->IsCommandEnabled(ID_EDIT_UNDO));
        // Now both keys of Undo run it: back to the blank result, then forth again.
        // The job's dialog had the focus; the keys go to the frame again.
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier);
        // Undo exchanges the result with the one kept before it, so a second Undo acts as redo.
        // The blank result must differ from the sample for this check to mean anything, which
        // holds for a picture with lines.
        QVERIFY(!sameAsOriginal());
        QTest::keyClick(frame, Qt::Key_Backspace, Qt::AltModifier);
        QVERIFY(sameAsOriginal());
    }

    void fileOpenAndSaveAs() {
        CScriptedMessageBox box;
        ScriptedFileDialog dialogs;
        auto app = Start();
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        COrtaxDoc* doc = app->GetDocument();
        // Cancelled: nothing happens.
        QVERIFY(frame->OnCmdMsg(ID_FILE_OPEN));
        // The scripted dialog has no answer yet, and an empty answer is how it plays a cancelled
        // dialog.
        QCOMPARE(doc->m_nState, int(STATE_NO_IMAGE));
        dialogs.answer = Copy(QStringLiteral("open.bmp"));
        QVERIFY(frame->OnCmdMsg(ID_FILE_OPEN));
        QCOMPARE(frame->windowTitle(), QStringLiteral("open.bmp - Ortax"));
        QCOMPARE(doc->m_nState, int(STATE_LOADED));

        // A name with nothing before its first '.' would name the companions "-X.bmp" ...
        // ".txt": refused before the question, with the reason.
        dialogs.answer = m_dir.filePath(QStringLiteral(".bmp"));
        // Cleared so that the count below is that of this one attempt: a single message means that
        // the name was refused without an overwrite question first.
        box.m_texts.clear();
        QVERIFY(frame->OnCmdMsg(ID_FILE_SAVE_AS));
        QCOMPARE(box.m_texts.size(), std::size_t{1});
        QVERIFY(QString::fromStdString(box.m_texts[0])
                    .contains(QString::fromUtf8(kEmptyBaseNameMessage)));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral(".bmp"))));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral(".txt"))));

        const QString target = m_dir.filePath(QStringLiteral("saved.bmp"));
        dialogs.answer = target;
        QVERIFY(frame->OnCmdMsg(ID_FILE_SAVE_AS));
        // This reference points into the list of requests, so it is good only until the next
        // dialog adds another one.
        const FileDialogRequest& r = dialogs.requests.back();
        QVERIFY(!r.bOpen);
        // The result's name beside the original, never the original itself.
        QCOMPARE(r.proposedPath, m_dir.filePath(QStringLiteral("open_ortax.bmp")));
        QCOMPARE(r.defaultSuffix, QStringLiteral("bmp"));
        QVERIFY(QFile::exists(target));
        // After a successful save the document goes by the new name: the title shows it, and the
        // saved file heads the recent list.
        QCOMPARE(frame->windowTitle(), QStringLiteral("saved.bmp - Ortax"));
        QCOMPARE(QString::fromStdString(app->GetRecentFileList().Entries()[0]), target);
    }

    void openAsResult() {
        CScriptedMessageBox box;
        ScriptedFileDialog dialogs;
        auto app = Start();
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        COrtaxDoc* doc = app->GetDocument();
        // A disabled command returns false from OnCmdMsg and does nothing, so no file dialog may
        // have been asked for either.
        QVERIFY(!frame->OnCmdMsg(ID_OPEN_AS_RESULT));  // no result image yet
        QVERIFY(dialogs.requests.empty());
        QVERIFY(app->OpenDocumentFile(kSample.toStdString()));
        const CDib* pResult = doc->GetDib('2');
        const CDib* pOriginal = doc->GetDib('1');
        QVERIFY(pResult && pOriginal);
        // The document's own picture is chosen because a result must have the original's size. It
        // also makes the outcome easy to check: afterwards both images have to be equal.
        dialogs.answer = kSample;
        QVERIFY(frame->OnCmdMsg(ID_OPEN_AS_RESULT));
        QCOMPARE(dialogs.requests.back().filters.size(), 3);
        QCOMPARE(dialogs.requests.back().filters.front(), "BMPファイル (*.bmp)");
        QCOMPARE(dialogs.requests.back().filters.back(), "All Files (*)");
        QVERIFY(dialogs.requests.back().bOpen);
        const int w = pOriginal->GetWidth(), h = pOriginal->GetHeight();
        // Every seventh pixel in both directions is enough to tell a loaded picture from the blank
        // result and keeps the number of comparisons small. The result is fetched again here, as
        // the pointer taken before loading may no longer be the current one.
        for (int y = 0; y < h; y += 7)
            for (int x = 0; x < w; x += 7)
                QCOMPARE(doc->GetDib('2')->GetPixelColor(CPoint(x, y)),
                         pOriginal->GetPixelColor(CPoint(x, y)));
        // The title and the state are the original's.
        QCOMPARE(frame->windowTitle(), QStringLiteral("lines.bmp - Ortax"));
        QCOMPARE(doc->m_nState, int(STATE_LOADED));
        QVERIFY(box.m_texts.empty());
    }

    void dropOpensFile() {
        CScriptedMessageBox box;
        auto app = Start();
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Copy(QStringLiteral("dropped.bmp")))});
        const QPoint at = frame->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &enter);
        // Only an accepted enter event makes Qt go on to deliver a drop, so this is a condition
        // for real use and not just a detail. The drop event below is sent by hand and would
        // arrive regardless.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &drop);
        // Polled rather than compared once, so the test also holds if the file is opened only
        // after the drop event has returned.
        QTRY_COMPARE(frame->windowTitle(), QStringLiteral("dropped.bmp - Ortax"));
        QCOMPARE(app->GetDocument()->m_nState, int(STATE_LOADED));
        // Text without a file is not taken.
        QMimeData text;
        text.setText(QStringLiteral("hello"));
        QDragEnterEvent enterText(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        // Set by hand, so that an accepted event afterwards can only be the window's own doing.
        enterText.setAccepted(false);
        QApplication::sendEvent(frame, &enterText);
        QVERIFY(!enterText.isAccepted());
    }

    void statusBar() {
        auto app = Start();
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        QLabel* pane = frame->MessagePane();
        QCOMPARE(pane->text(), QStringLiteral("ﾚﾃﾞｨ"));
        QVERIFY(pane->isVisible());
        // Hovering an item shows its prompt over the idle text, leaving it shows the idle text.
        QAction* a = frame->GetAction(ID_TRANSFORM);
        a->showStatusText(frame);
        QCOMPARE(frame->m_wndStatusBar->currentMessage(), QStringLiteral("オルタクス変換します"));
        // QStatusBar hides its normal widgets while a temporary message is shown. The pane
        // therefore has to be added as a normal widget; a permanent one would stay beside the
        // prompt.
        QVERIFY(!pane->isVisible());
        frame->m_wndStatusBar->clearMessage();
        QVERIFY(pane->isVisible());
        // A toolbar button carries the same prompt for the status bar.
        auto* button = qobject_cast<QToolButton*>(frame->m_wndToolBar->widgetForAction(a));
        QVERIFY(button);
        QCOMPARE(button->statusTip(), QStringLiteral("オルタクス変換します"));
        QCOMPARE(button->toolTip(), QStringLiteral("オルタクス変換"));
        // The four lock panes, in order after the message pane; blank where nothing tells the
        // lock state.
        const UINT ids[] = {ID_INDICATOR_KANA, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                            ID_INDICATOR_SCRL};
        // Each pane must start to the right of the one before, beginning with the message pane, so
        // the loop checks the order without fixing any position.
        int lastX = pane->x();
        for (UINT id : ids) {
            QLabel* p = frame->IndicatorPane(id);
            QVERIFY(p);
            QVERIFY(p->x() > lastX);
            lastX = p->x();
            // The text is checked only where the lock state can't be known. On a real display it
            // depends on the keys of the machine that runs the test.
            if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
                QVERIFY(p->text().isEmpty());
        }
        // On X the server tells the locks; elsewhere nothing does.
        QCOMPARE(ReadLockState().bKnown, QGuiApplication::platformName() == QStringLiteral("xcb"));
        // The pane keeps room for its text even while it is blank, so turning a lock on neither
        // cuts the text off nor shifts its neighbours.
        QVERIFY(frame->IndicatorPane(ID_INDICATOR_SCRL)->width() >=
                frame->IndicatorPane(ID_INDICATOR_SCRL)->fontMetrics().horizontalAdvance("SCRL"));
    }

    void exitClosesTheWindow() {
        auto app = Start();
        QVERIFY(app);
        // The window is only closed by this, not destroyed: it belongs to the application object
        // and can still be asked for its visibility afterwards.
        QVERIFY(app->GetMainFrame()->OnCmdMsg(ID_APP_EXIT));
        QVERIFY(!app->GetMainFrame()->isVisible());
    }

    void aboutBox() {
        // The box is made without an application object, so no translation is loaded and the texts
        // are the Japanese ones from the source.
        CAboutDlg dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Ortaxのﾊﾞｰｼﾞｮﾝ情報"));
        QCOMPARE(dlg.m_pVersion->text(), QStringLiteral("Ortax Version 1.9.4"));
        QVERIFY(dlg.m_pCopyright->text().contains(QStringLiteral("(C)")));
        QCOMPARE(dlg.m_pInstructionsLabel->text(), QStringLiteral("操作方法の説明"));
        QCOMPARE(dlg.m_pOK->text(), QStringLiteral("OK"));
        QVERIFY(dlg.m_pOK->isDefault());
        QVERIFY(!dlg.m_pIcon->pixmap().isNull());
        QCOMPARE(dlg.size(), QSize(323, 153));
        QCOMPARE(dlg.m_pOK->geometry(), QRect(237, 21, 75, 21));
        QCOMPARE(dlg.m_pInstructions->geometry(), QRect(53, 74, 260, 60));
        QCOMPARE(dlg.m_pVersion->pos(), QPoint(60, 15));
        QCOMPARE(dlg.m_pInstructions->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // Every static shows its whole text.
        for (QLabel* l : {dlg.m_pVersion, dlg.m_pCopyright, dlg.m_pInstructionsLabel})
            QVERIFY(l->width() >= l->fontMetrics().horizontalAdvance(l->text()));

        // Eight lines joined by seven "\r\n". The text edit must take each pair as a single break:
        // if it counted both characters there would be empty blocks between the lines, and the
        // count of eight below would fail. The fifth line continues the fourth and starts with an
        // ideographic space.
        const std::string expected =
            "①ビットマップファイルを開く\r\n"
            "②座標軸をマウスもしくは矢印キーでセット\r\n"
            "③変換ボタンで変換\r\n"
            "④変換後画像上でマウス操作および矢印キーで範囲\r\n"
            "\u3000選択および直線の確認が可能\r\n"
            "⑤必要に応じてｎ乗処理をしてコントラストを調整\r\n"
            "⑥投影プロファイルを計算\r\n"
            "⑦保存";
        QCOMPARE(dlg.m_strInstructions, expected);
        QPlainTextEdit* edit = dlg.m_pInstructions;
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->document()->blockCount(), 8);
        QCOMPARE(edit->document()->findBlockByNumber(4).text(),
                 QStringLiteral("\u3000選択および直線の確認が可能"));
        QCOMPARE(edit->document()->findBlockByNumber(7).text(), QStringLiteral("⑦保存"));

        // Typing into it changes nothing.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        // The count is taken after both the letters and the Backspace, so neither an insertion nor
        // a deletion can have gone through.
        QCOMPARE(edit->document()->blockCount(), 8);
        QCOMPARE(edit->toPlainText().split('\n').size(), 8);
        QVERIFY(!edit->toPlainText().contains(QStringLiteral("abc")));
        // Enter presses OK.
        QTest::keyClick(&dlg, Qt::Key_Return);
        // Return was sent to the dialog and not to the text edit that has the focus, so it is the
        // default button that answers it.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void aboutFromMenu() {
        auto app = Start();
        QVERIFY(app);
        bool bSeen = false;
        // Set up before the action is triggered, because the trigger doesn't return until the box
        // is closed. The timer fires inside the box's own event loop, when the box is the active
        // modal widget.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            bSeen = dlg != nullptr;
            // Whatever dialog is open gets closed, even if it isn't the expected one. Otherwise
            // the trigger would wait forever; the wrong type is reported through bSeen instead.
            if (QWidget* w = QApplication::activeModalWidget()) {
                if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
            }
        });
        app->GetMainFrame()->GetAction(ID_APP_ABOUT)->trigger();
        QVERIFY(bSeen);
    }

    // Without an icon flag the icon follows from the buttons: OK and OK/Cancel give the warning
    // sign, and the types with Yes and No the question mark. The last row shows that an explicit
    // MB_ICONEXCLAMATION wins over that. "buttons" is how many the box must show, so an extra one
    // is noticed too.
    void messageBox_data() {
        QTest::addColumn<uint>("type");
        QTest::addColumn<int>("click");  // QMessageBox::StandardButton
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("icon");
        QTest::newRow("ok") << uint(MB_OK) << int(QMessageBox::Ok) << int(IDOK) << 1
                            << int(QMessageBox::Warning);
        QTest::newRow("ok cancel: cancel") << uint(MB_OKCANCEL) << int(QMessageBox::Cancel)
                                           << int(IDCANCEL) << 2 << int(QMessageBox::Warning);
        QTest::newRow("ok cancel: ok") << uint(MB_OKCANCEL) << int(QMessageBox::Ok) << int(IDOK)
                                       << 2 << int(QMessageBox::Warning);
        QTest::newRow("yes no: no") << uint(MB_YESNO) << int(QMessageBox::No) << int(IDNO) << 2
                                    << int(QMessageBox::Question);
        QTest::newRow("yes no cancel: yes") << uint(MB_YESNOCANCEL) << int(QMessageBox::Yes)
                                            << int(IDYES) << 3 << int(QMessageBox::Question);
        QTest::newRow("yes no cancel: cancel") << uint(MB_YESNOCANCEL) << int(QMessageBox::Cancel)
                                               << int(IDCANCEL) << 3 << int(QMessageBox::Question);
        QTest::newRow("exclamation yes no")
            << uint(MB_YESNO | MB_ICONEXCLAMATION) << int(QMessageBox::Yes) << int(IDYES) << 2
            << int(QMessageBox::Warning);
    }
    void messageBox() {
        QFETCH(uint, type);
        QFETCH(int, click);
        QFETCH(int, answer);
        QFETCH(int, buttons);
        QFETCH(int, icon);
        QString title, text;
        // Starting values no row expects. If the timer finds no message box they stay as they are
        // and the comparisons below fail.
        int nButtons = 0, nIcon = -1;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            title = box->windowTitle();
            text = box->text();
            nButtons = box->buttons().size();
            nIcon = box->icon();
            // A box without the wanted button is dismissed all the same, so a wrong set of buttons
            // ends in a failed comparison and not in a test that hangs.
            if (QAbstractButton* b = box->button(QMessageBox::StandardButton(click)))
                b->click();
            else
                box->reject();
        });
        // Calls the real box, not the scripted one the other tests use, and blocks until the timer
        // above has pressed a button.
        const int result = QtMessageBox("画像サイズが元画像と異なるため開けません", type);
        QCOMPARE(title, QStringLiteral("Ortax"));
        QCOMPARE(text, QStringLiteral("画像サイズが元画像と異なるため開けません"));
        QCOMPARE(nButtons, buttons);
        QCOMPARE(nIcon, icon);
        QCOMPARE(result, answer);
    }

    void saveAsNeverReplacesTheOriginal() {
        CScriptedMessageBox box;
        ScriptedFileDialog dialogs;
        auto app = Start();
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        const QString original = Copy(QStringLiteral("scan.bmp"));
        const QByteArray bytes = ReadAll(original);
        QVERIFY(app->OpenDocumentFile(original.toStdString()));
        // Confirming the original's own name is refused, and not a byte of it changes.
        dialogs.answer = original;
        box.Answer(IDYES);
        QVERIFY(frame->OnCmdMsg(ID_FILE_SAVE_AS));
        QCOMPARE(dialogs.requests.back().proposedPath,
                 m_dir.filePath(QStringLiteral("scan_ortax.bmp")));
        // The scripted answer is Yes, yet the file is kept: one message means the refusal came at
        // once, with no overwrite question that a careless Yes could have confirmed.
        QCOMPARE(box.m_texts.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(box.m_texts[0])
                    .startsWith(QStringLiteral("元画像のファイルには保存できません")));
        QCOMPARE(ReadAll(original), bytes);
        // So is a name whose detail file would be the original: "scan.txt" holds the picture.
        const QString asText = Copy(QStringLiteral("notes.txt"));
        QVERIFY(app->OpenDocumentFile(asText.toStdString()));
        const QByteArray textBytes = ReadAll(asText);
        // Saving as "notes.bmp" also writes a "notes.txt", which is the picture that is open. The
        // target itself doesn't exist, so checking only the chosen name would let this through.
        dialogs.answer = m_dir.filePath(QStringLiteral("notes.bmp"));
        QVERIFY(frame->OnCmdMsg(ID_FILE_SAVE_AS));
        QVERIFY(QString::fromStdString(box.m_texts.back())
                    .startsWith(QStringLiteral("元画像のファイルには保存できません")));
        QVERIFY(QString::fromStdString(box.m_texts.back()).contains(asText));
        QCOMPARE(ReadAll(asText), textBytes);
        // The names are checked before the first file is written, so a refused set leaves nothing
        // half done.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("notes.bmp"))));

        // After a transform the proposal is still beside the original, not in the current folder.
        QVERIFY(app->OpenDocumentFile(original.toStdString()));
        // Transform is disabled for a picture that has just been loaded; setting the automatic
        // points makes it available.
        app->GetDocument()->m_bAutoAxis = 1;
        app->GetDocument()->SetAutoAxis();
        QVERIFY(frame->OnCmdMsg(ID_TRANSFORM));
        // An empty answer cancels the dialog. Only the name it proposes matters here, and that is
        // recorded with the request.
        dialogs.answer.clear();
        QVERIFY(frame->OnCmdMsg(ID_FILE_SAVE_AS));
        QCOMPARE(dialogs.requests.back().proposedPath,
                 m_dir.filePath(QStringLiteral("scan_ortax.bmp")));
        QCOMPARE(ReadAll(original), bytes);
    }

    void overwriteQuestionListsTheWholeSet() {
        CScriptedMessageBox box;
        ScriptedFileDialog dialogs;
        auto app = Start();
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        COrtaxDoc* doc = app->GetDocument();
        QVERIFY(app->OpenDocumentFile(Copy(QStringLiteral("set.bmp")).toStdString()));
        QVERIFY(frame->OnCmdMsg(ID_PROFILE));
        const QString target = m_dir.filePath(QStringLiteral("set_result.bmp"));
        dialogs.answer = target;
        QVERIFY(frame->OnCmdMsg(ID_FILE_SAVE_AS));
        // None of the six files exists on the first save, so no question may come up. The target's
        // name must stay unused by other tests, since they share the folder.
        QCOMPARE(box.m_texts.size(), std::size_t(0));
        // The whole set comes from the one chosen name: its base "set_result" with "-X" and "-Y"
        // for the two profiles, each as picture and as data, and ".txt" for the details. The
        // profile files are there because ID_PROFILE was run before saving.
        const QStringList written = {"set_result.bmp",   "set_result-X.bmp", "set_result-Y.bmp",
                                     "set_result-X.dat", "set_result-Y.dat", "set_result.txt"};
        for (const QString& f : written)
            QVERIFY2(QFile::exists(m_dir.filePath(f)), qPrintable(f));
        const QByteArray txt = ReadAll(m_dir.filePath(QStringLiteral("set_result.txt")));
        // A second save to the same name asks once, naming every file; No keeps them all.
        box.Answer(IDNO);
        QVERIFY(frame->OnCmdMsg(ID_FILE_SAVE_AS));
        QCOMPARE(box.m_texts.size(), std::size_t(1));
        const QString question = QString::fromStdString(box.m_texts[0]);
        for (const QString& f : written)
            QVERIFY2(question.contains(m_dir.filePath(f)), qPrintable(f));
        // The answer No applies to the whole set and not just to the file chosen in the dialog.
        // The text file stands for the rest here.
        QCOMPARE(ReadAll(m_dir.filePath(QStringLiteral("set_result.txt"))), txt);
        QCOMPARE(doc->m_nState, int(STATE_FINISHED));
    }

    void recentFilesHoldOnlyExistingFiles() {
        CScriptedMessageBox box;
        ScriptedFileDialog dialogs;
        {
            auto app = Start();
            QVERIFY(app);
            CMainFrame* frame = app->GetMainFrame();
            const QString path = Copy(QStringLiteral("recent.bmp"));
            QVERIFY(app->OpenDocumentFile(path.toStdString()));
            app->GetDocument()->m_bAutoAxis = 1;
            app->GetDocument()->SetAutoAxis();
            // The transform names its result recent_ortax.bmp in the current folder, unsaved.
            QVERIFY(frame->OnCmdMsg(ID_TRANSFORM));
            // The result's new name must not get into the list, as no such file has been written;
            // choosing it would only give an error.
            for (const std::string& e : app->GetRecentFileList().Entries())
                QVERIFY2(QFileInfo::exists(QString::fromStdString(e)), e.c_str());
            QCOMPARE(QString::fromStdString(app->GetRecentFileList().Entries().front()), path);
            // Removed while the application still has it in its list, so the entry is saved with
            // the rest. Dropping it is up to the next start below, which reads the same settings
            // because init doesn't run in between.
            QVERIFY(QFile::remove(path));
        }
        // A file gone since the last run is not offered.
        auto app = Start();
        QVERIFY(app);
        QVERIFY(app->GetRecentFileList().Entries().empty());
    }

    void englishTexts() {
        // Saves Japanese as the chosen language, so that the English run below has something to
        // override. LanguageFor gives the saved value if there is no option, and the option's
        // value if there is one.
        QSettings(QString::fromUtf8(kSettingsOrganization), QString::fromUtf8(kSettingsApplication))
            .setValue(QString::fromUtf8(kLanguageKey), QStringLiteral("ja"));
        QCOMPARE(COrtaxApp::LanguageFor({}), QStringLiteral("ja"));
        QCOMPARE(COrtaxApp::LanguageFor({"--lang", "en"}), QStringLiteral("en"));
        {
            auto app = Start({QStringLiteral("--lang"), QStringLiteral("en")});
            QVERIFY(app);
            CMainFrame* frame = app->GetMainFrame();
            QCOMPARE(frame->menuBar()->actions().at(0)->text(), QStringLiteral("&File"));
            QCOMPARE(frame->menuBar()->actions().at(3)->text(), QStringLiteral("&Transform"));
            QCOMPARE(frame->MessagePane()->text(), QStringLiteral("Ready"));
            QCOMPARE(frame->GetAction(ID_VIEW_ZOOM_FIT)->text(), QStringLiteral("Fit to &Window"));
            // Qt's own dialogs speak English too.
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                     QStringLiteral("Cancel"));
            // The settings page: every label in English.
            CPropertyPageSetting2 page2;
            // The first range covers kana, kanji and Japanese punctuation. The second one is
            // needed too, since many of the program's texts use half-width katakana, which lie in
            // that block. A button left untranslated is reported with its text.
            for (const QAbstractButton* b : page2.findChildren<QAbstractButton*>())
                QVERIFY2(!b->text().contains(
                             QRegularExpression("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]")),
                         qPrintable(b->text()));
            QVERIFY(app->OpenDocumentFile(kSample.toStdString()));
            QCOMPARE(app->GetView()->StateText(), std::string());
            // The state is set directly, as just the text for it is wanted, and is put back below
            // so that the document isn't left in a state it never really reached.
            app->GetDocument()->m_nState = STATE_AXIS;
            QCOMPARE(QString::fromStdString(app->GetView()->StateText()),
                     QStringLiteral("If this is right, press Transform"));
            app->GetDocument()->m_nState = STATE_LOADED;
        }
        // Back to Japanese once the English run has ended.
        QCOMPARE(QCoreApplication::translate("Resources", "ﾚﾃﾞｨ"), QStringLiteral("ﾚﾃﾞｨ"));
    }

    void japaneseStandardDialogs() {
        auto app = Start();
        QVERIFY(app);
        // translate returns its source text when no translation is loaded, so a difference is
        // enough to show that Qt's own Japanese texts are in use. Comparing with fixed wording
        // would tie the test to one Qt release.
        QVERIFY(QCoreApplication::translate("QPlatformTheme", "Cancel") !=
                QStringLiteral("Cancel"));
        QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") !=
                QStringLiteral("Look in:"));
    }
};

// The test has its own main function because the settings folder must be redirected before
// QApplication or any QSettings object exists; Qt looks the path up early and keeps it.
int main(int argc, char* argv[]) {
    // The recent-file list must not touch the user's own settings.
    QTemporaryDir config;
    // With this the settings files are created below a temporary folder, which is removed at the
    // end of main. Both init, which clears the settings, and the check for "/ortax/ortax.conf"
    // rely on it.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // The tests close one main window after another. By default, closing the last one asks the
    // application to quit, which could end event loops that later tests still need.
    QApplication::setQuitOnLastWindowClosed(false);
    // Declared after the QApplication, so the test object and what it holds are destroyed while
    // the application object still exists.
    MainFrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainframe_test.moc"
