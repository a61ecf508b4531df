// The line finder in the real window: the command and its progress dialog, the found lines'
// panel, the overlay at every zoom, the marker on a chosen line, export, Copy, Save As, what
// clears the list, the settings page's values, STOP and the English texts.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>

#include "app/file_dialogs.h"
#include "app/found_lines_panel.h"
#include "app/main_frame.h"
#include "app/ortax_app.h"
#include "app/resources.h"
#include "dialogs/progress_dlg.h"
#include "dialogs/settings_pages.h"
#include "document/lines_format.h"
#include "document/ortax_doc.h"
#include "scripted_file_dialog.h"
#include "support/scripted_message_box.h"
#include "view/command_ids.h"
#include "view/ortax_view.h"

namespace {

constexpr int kW = 200, kH = 150;

// Three dark lines on white, 3 px wide: the row y = 30 (angle 0, 45 px above the automatic
// origin at row 75), the column x = 150 (angle 90) and a diagonal.
QImage LinesPicture(int w = kW, int h = kH) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(0, 30.5), QPointF(w, 30.5));
    p.drawLine(QPointF(w * 0.75 + 0.5, 0), QPointF(w * 0.75 + 0.5, h));
    p.drawLine(QPointF(0, h - 10), QPointF(w, 10));
    return img;
}

// The found lines' colours: cyan inside, magenta when chosen.
bool IsLineColour(QRgb c) {
    return qRed(c) < 110 && qGreen(c) > 120 && qBlue(c) > 150;
}
bool IsChosenColour(QRgb c) {
    return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) > 130;
}

// The row of the table that shows line nIndex of the document's list.
int RowOf(QTableWidget* t, int nIndex) {
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0) && t->item(r, 0)->data(Qt::UserRole + 1).toInt() == nIndex) return r;
    return -1;
}

}  // namespace

class FoundLinesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_picture;
    std::unique_ptr<ScriptedFileDialog> m_noDialogs;

    std::unique_ptr<COrtaxApp> Start(const QString& file, const QString& lang = "ja") {
        auto app = std::make_unique<COrtaxApp>();
        if (!app->InitInstance({file, "--lang", lang})) return nullptr;
        // The rough method's 10 px step is coarse for a 200 px picture: the high precision
        // finds the three lines to a hundredth of a pixel.
        app->GetDocument()->m_bHighPrecision = 1;
        // Room for the picture at 4:1 beside the panel, unscrolled.
        app->GetMainFrame()->resize(1800, 1000);
        app->GetView()->SetZoom(1.0);
        return app;
    }
    // The window's finder on the picture it opened; the list's index of the horizontal line.
    static int Find(COrtaxApp& app) {
        if (!app.GetMainFrame()->OnCmdMsg(ID_FIND_LINES)) return -1;
        const COrtaxDoc& doc = *app.GetDocument();
        for (std::size_t i = 0; i < doc.m_foundLines.size(); ++i)
            if (std::abs(doc.m_foundLines[i].dAngle) < 0.5) return static_cast<int>(i);
        return -1;
    }
    // The window pixel that shows picture point (x, y) at the view's zoom.
    static QRgb ScreenAt(COrtaxView* v, double x, double y) {
        const CViewMapping map = v->Mapping();
        const int cx = static_cast<int>(std::floor(x * map.Zoom() - map.ScrollX()));
        const int cy = static_cast<int>(std::floor(y * map.Zoom() - map.ScrollY()));
        return v->m_screen.pixel(cx, cy) | 0xFF000000u;
    }
    // Whether the window shows the colour along picture row y's centre, within a window pixel.
    static bool ShowsColour(COrtaxView* v, double x, double y, bool (*is)(QRgb)) {
        for (double d : {0.0, -1.0, 1.0})
            if (is(ScreenAt(v, x, y + d / v->Zoom()))) return true;
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_picture = m_dir.filePath("pic.png");
        QVERIFY(LinesPicture().save(m_picture));
        m_noDialogs = std::make_unique<ScriptedFileDialog>();
    }
    void cleanupTestCase() { m_noDialogs.reset(); }

    // The command sets the automatic points, finds the three lines and lists them; a chosen
    // row puts the marker on its spot and the read-out follows, in the panel and status bar.
    void findListSelect() {
        CScriptedMessageBox boxes;
        auto app = Start(m_picture);
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        COrtaxDoc& doc = *app->GetDocument();
        COrtaxView* view = app->GetView();
        CFoundLinesPanel* panel = frame->LinesPanel();
        QVERIFY(panel);
        QVERIFY(!frame->IsCommandEnabled(ID_FILE_EXPORT_LINES));
        QVERIFY(frame->IsCommandEnabled(ID_FIND_LINES));

        const int h = Find(*app);
        QVERIFY(boxes.m_texts.empty());
        QCOMPARE(doc.m_ptOrigin, CPoint(kW / 2, kH / 2));
        QCOMPARE(doc.m_nState, int(STATE_AXIS));
        QVERIFY(doc.m_bHaveLines);
        QCOMPARE(doc.m_foundLines.size(), std::size_t(3));
        QVERIFY(h >= 0);
        const FoundLine& line = doc.m_foundLines[static_cast<std::size_t>(h)];
        QVERIFY2(std::abs(line.dOffset - 45.0) < 0.3, qPrintable(QString::number(line.dOffset)));
        QVERIFY(panel->isVisible());
        QTableWidget* table = panel->Table();
        QCOMPARE(table->rowCount(), 3);
        QVERIFY(panel->StatusLabel()->text().contains("3"));
        QVERIFY(frame->IsCommandEnabled(ID_FILE_EXPORT_LINES));
        // Strongest first, the rank column as the document has it.
        for (int r = 0; r < 3; ++r)
            QCOMPARE(table->item(r, 0)->text(), QString::number(r + 1));
        const int row = RowOf(table, h);
        QCOMPARE(table->item(row, 1)->text(), QString::number(line.dAngle, 'f', 3));
        QCOMPARE(table->item(row, 2)->text(), QString::number(line.dAngleSd, 'f', 3));
        QCOMPARE(table->item(row, 3)->text(), QString::number(line.dOffset, 'f', 2));
        QCOMPARE(table->item(row, 4)->text(), QString::number(line.dOffsetSd, 'f', 2));
        QCOMPARE(table->item(row, 5)->text(), QString::number(line.dStrength, 'f', 1));

        // Sorting by angle keeps each row with its own line.
        table->sortByColumn(1, Qt::AscendingOrder);
        for (int r = 1; r < 3; ++r)
            QVERIFY(table->item(r - 1, 1)->data(Qt::UserRole).toDouble() <=
                    table->item(r, 1)->data(Qt::UserRole).toDouble());
        const int sortedRow = RowOf(table, h);
        QCOMPARE(table->item(sortedRow, 3)->text(), QString::number(line.dOffset, 'f', 2));

        table->selectRow(sortedRow);
        QCOMPARE(view->SelectedLines(), std::vector<int>{h});
        const CPoint spot(static_cast<int>(std::lround(line.dColumn)),
                          static_cast<int>(std::lround(line.dRow)));
        QCOMPARE(view->m_ptExtreme, spot);
        QCOMPARE(spot.y, kH / 2 - 45);
        // The read-out is that of a right click there: the line's angle to a column's width.
        const QString readout = view->ReadoutText();
        QVERIFY(!readout.isEmpty());
        QCOMPARE(panel->ReadoutLabel()->text(), readout);
        QCOMPARE(frame->ReadoutPane()->text(), readout);
        const double shown = (spot.x - kW / 2) / double(kW) * 180.0;
        QVERIFY(readout.contains(QString::asprintf("%.3f deg", shown)));
        QVERIFY(std::abs(shown - line.dAngle) <= 90.0 / kW + 1e-9);
        // Arrow keys move the marker on, as after a right click.
        QCOMPARE(view->m_nLastDrag, int(DRAG_EXTREME));

        // The line along the Y axis has its spot at column W, beside the result image.
        int v = -1;
        for (std::size_t i = 0; i < doc.m_foundLines.size(); ++i)
            if (std::abs(doc.m_foundLines[i].dAngle) > 89.0) v = static_cast<int>(i);
        QVERIFY(v >= 0);
        QVERIFY(std::lround(doc.m_foundLines[static_cast<std::size_t>(v)].dColumn) >= kW);
        table->selectRow(RowOf(table, v));
        QCOMPARE(view->m_ptExtreme.x, -1);
        QVERIFY(view->ReadoutText().isEmpty());
        QVERIFY(panel->StatusLabel()->text().contains("外"));
        // Once the origin has moved, the spots are those of another frame: no marker either.
        doc.m_ptOrigin.x += 3;
        table->selectRow(RowOf(table, h));
        QCOMPARE(view->m_ptExtreme.x, -1);
        QVERIFY(panel->StatusLabel()->text().contains("変わった"));
    }

    // Every line over the original at zoom 1/2, 1 and 4, the chosen one in its own colour;
    // hidden with the overlays.
    void overlayAtEveryZoom_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("1/2") << 0.5;
        QTest::newRow("1") << 1.0;
        QTest::newRow("4") << 4.0;
    }
    void overlayAtEveryZoom() {
        QFETCH(double, zoom);
        CScriptedMessageBox boxes;
        auto app = Start(m_picture);
        QVERIFY(app);
        COrtaxView* view = app->GetView();
        // Zoomed around the top-left corner, so the original stays in the window.
        const CPoint corner(0, 0);
        view->SetZoom(zoom, &corner);
        // On the horizontal line, away from the others: the picture pixel (40, 30).
        const QRgb before = ScreenAt(view, 40.5, 30.5);
        QVERIFY(!IsLineColour(before));
        const int h = Find(*app);
        QVERIFY(h >= 0);
        view->SetZoom(zoom, &corner);
        QVERIFY2(ShowsColour(view, 40.5, 30.5, IsLineColour),
                 qPrintable(QString::number(ScreenAt(view, 40.5, 30.5), 16)));
        // A pixel and a half beside it the picture shows, at every factor.
        QVERIFY(!IsLineColour(ScreenAt(view, 40.5, 28.2)));
        // A pixel well away from every line keeps the picture's white.
        QCOMPARE(ScreenAt(view, 20.5, 60.5), qRgb(255, 255, 255));
        view->SetSelectedLines({h});
        QVERIFY(ShowsColour(view, 40.5, 30.5, IsChosenColour));
        QVERIFY(app->GetMainFrame()->OnCmdMsg(ID_VIEW_OVERLAYS));
        QVERIFY(!ShowsColour(view, 40.5, 30.5, IsLineColour));
        QVERIFY(!ShowsColour(view, 40.5, 30.5, IsChosenColour));
    }

    // Export from the menu and from the panel writes the list as FormatLinesCsv gives it,
    // offers BASE-lines.csv beside the original, refuses the original and asks before
    // replacing a file.
    void exportList() {
        CScriptedMessageBox boxes;
        ScriptedFileDialog dialogs;
        auto app = Start(m_picture);
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        const COrtaxDoc& doc = *app->GetDocument();
        QVERIFY(Find(*app) >= 0);
        const QByteArray csv = QByteArray::fromStdString(FormatLinesCsv(doc.m_foundLines, false));
        QVERIFY(csv.startsWith(kLinesCsvHeader));
        QCOMPARE(csv.count('\n'), 4);

        const QString out = m_dir.filePath("menu.csv");
        dialogs.answer = out;
        QVERIFY(frame->OnCmdMsg(ID_FILE_EXPORT_LINES));
        QCOMPARE(dialogs.requests.size(), std::size_t(1));
        QCOMPARE(dialogs.requests[0].proposedPath, m_dir.filePath("pic_ortax-lines.csv"));
        QVERIFY(!dialogs.requests[0].bOpen);
        QCOMPARE(ReadAll(out), csv);

        const QString fromPanel = m_dir.filePath("panel.csv");
        dialogs.answer = fromPanel;
        QTest::mouseClick(frame->LinesPanel()->ExportButton(), Qt::LeftButton);
        QCOMPARE(ReadAll(fromPanel), csv);

        // An existing file: No leaves it, Yes replaces it.
        dialogs.answer = out;
        QFile::remove(out);
        QVERIFY(QFile(out).open(QIODevice::WriteOnly));
        boxes.Answer(IDNO);
        QVERIFY(frame->OnCmdMsg(ID_FILE_EXPORT_LINES));
        QCOMPARE(ReadAll(out), QByteArray());
        QVERIFY(QString::fromStdString(boxes.m_texts.back()).contains(out));
        boxes.Answer(IDYES);
        QVERIFY(frame->OnCmdMsg(ID_FILE_EXPORT_LINES));
        QCOMPARE(ReadAll(out), csv);

        // Never over the picture being analysed.
        const QByteArray picture = ReadAll(m_picture);
        dialogs.answer = m_picture;
        const std::size_t nBoxes = boxes.m_texts.size();
        QVERIFY(frame->OnCmdMsg(ID_FILE_EXPORT_LINES));
        QCOMPARE(boxes.m_texts.size(), nBoxes + 1);
        QCOMPARE(ReadAll(m_picture), picture);
    }

    // Save As writes BASE-lines.csv with the set and lists it in the overwrite question.
    void saveAsHasTheList() {
        CScriptedMessageBox boxes;
        ScriptedFileDialog dialogs;
        auto app = Start(m_picture);
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        QVERIFY(Find(*app) >= 0);
        const QString target = m_dir.filePath("set.bmp");
        const QString list = m_dir.filePath("set-lines.csv");
        QFile::remove(list);
        QVERIFY(QFile(list).open(QIODevice::WriteOnly));
        dialogs.answer = target;
        boxes.Answer(IDYES);
        QVERIFY(frame->OnCmdMsg(ID_FILE_SAVE_AS));
        QVERIFY(!boxes.m_texts.empty());
        QVERIFY(QString::fromStdString(boxes.m_texts.front()).contains(list));
        QCOMPARE(ReadAll(list), QByteArray::fromStdString(
                                    FormatLinesCsv(app->GetDocument()->m_foundLines, false)));
    }

    // Copy takes the chosen lines while the panel has the keys, else the result image.
    void copyChosenLines() {
        CScriptedMessageBox boxes;
        auto app = Start(m_picture);
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        const COrtaxDoc& doc = *app->GetDocument();
        QVERIFY(Find(*app) >= 0);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QTableWidget* table = frame->LinesPanel()->Table();
        table->setFocus();
        table->selectRow(0);
        table->selectionModel()->select(table->model()->index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(app->GetView()->SelectedLines(), (std::vector<int>{0, 2}));
        QApplication::clipboard()->clear();
        QTest::keyClick(frame, Qt::Key_C, Qt::ControlModifier);
        const std::string two = FormatLinesCsv({doc.m_foundLines[0], doc.m_foundLines[2]}, false);
        QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(two));

        app->GetView()->setFocus();
        QApplication::clipboard()->clear();
        QVERIFY(frame->OnCmdMsg(ID_EDIT_COPY));
        QVERIFY(!QApplication::clipboard()->image().isNull());
    }

    // A new picture, an opened one and a new transform clear the list in the document, the
    // panel and the overlay.
    void listCleared_data() {
        QTest::addColumn<uint>("command");
        QTest::newRow("new") << uint(ID_FILE_NEW);
        QTest::newRow("open") << uint(ID_FILE_OPEN);
        QTest::newRow("transform") << uint(ID_TRANSFORM);
        QTest::newRow("plain copy") << uint(ID_COPY_ORIGINAL);
    }
    void listCleared() {
        QFETCH(uint, command);
        CScriptedMessageBox boxes;
        ScriptedFileDialog dialogs;
        auto app = Start(m_picture);
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        COrtaxView* view = app->GetView();
        const int h = Find(*app);
        QVERIFY(h >= 0);
        frame->LinesPanel()->Table()->selectRow(0);
        QVERIFY(ShowsColour(view, 40.5, 30.5, IsLineColour) ||
                ShowsColour(view, 40.5, 30.5, IsChosenColour));
        const unsigned nSerial = app->GetDocument()->m_nLinesSerial;
        dialogs.answer = m_picture;
        QVERIFY(frame->OnCmdMsg(command));
        const COrtaxDoc& doc = *app->GetDocument();
        QVERIFY(!doc.m_bHaveLines);
        QVERIFY(doc.m_foundLines.empty());
        QVERIFY(doc.m_nLinesSerial != nSerial);
        QCOMPARE(frame->LinesPanel()->Table()->rowCount(), 0);
        QVERIFY(view->SelectedLines().empty());
        QVERIFY(!frame->IsCommandEnabled(ID_FILE_EXPORT_LINES));
        if (command != ID_FILE_NEW) {
            QVERIFY(!ShowsColour(view, 40.5, 30.5, IsLineColour));
            QVERIFY(!ShowsColour(view, 40.5, 30.5, IsChosenColour));
        }
    }

    // The document's finder settings go to the command; the page shows and gives back every
    // value, an automatic one as "自動".
    void settingsReachTheFinder() {
        CScriptedMessageBox boxes;
        auto app = Start(m_picture);
        QVERIFY(app);
        app->GetDocument()->m_finderSettings.nCount = 2;
        QVERIFY(app->GetMainFrame()->OnCmdMsg(ID_FIND_LINES));
        QCOMPARE(app->GetDocument()->m_foundLines.size(), std::size_t(2));
        QCOMPARE(app->GetMainFrame()->LinesPanel()->Table()->rowCount(), 2);
    }
    void settingsPage_data() {
        QTest::addColumn<double>("minAngle");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<double>("angleStep");
        QTest::addColumn<bool>("segments");
        QTest::newRow("automatic") << -1.0 << -1.0 << 0.0 << false;
        QTest::newRow("given") << 1.5 << 20.0 << 0.25 << true;
    }
    void settingsPage() {
        QFETCH(double, minAngle);
        QFETCH(double, threshold);
        QFETCH(double, angleStep);
        QFETCH(bool, segments);
        CPropertyPageLineFinder page;
        LineFinderSettings& fs = page.m_settings;
        fs.nCount = 7;
        fs.dMinAngle = minAngle;
        fs.dThreshold = threshold;
        fs.dAngleStep = angleStep;
        fs.bSegments = segments;
        fs.dMinLength = 33.0;
        page.OnInitDialog();
        auto* pMinAngle = page.findChild<QDoubleSpinBox*>("min_angle");
        QVERIFY(pMinAngle);
        QCOMPARE(pMinAngle->text() == QStringLiteral("自動"), minAngle < 0);
        QCOMPARE(page.findChild<QDoubleSpinBox*>("min_length")->isEnabled(), segments);
        // The flag's dependents follow it at once.
        page.findChild<QCheckBox*>("segments")->setChecked(!segments);
        QCOMPARE(page.findChild<QDoubleSpinBox*>("max_gap")->isEnabled(), !segments);
        page.findChild<QCheckBox*>("segments")->setChecked(segments);
        fs.nCount = 0;
        fs.dMinAngle = fs.dThreshold = fs.dAngleStep = 99.0;
        page.UpdateData(TRUE);
        QCOMPARE(fs.nCount, 7);
        QCOMPARE(fs.dMinAngle, minAngle);
        QCOMPARE(fs.dThreshold, threshold);
        QCOMPARE(fs.dAngleStep, angleStep);
        QCOMPARE(fs.bSegments, segments);
        QCOMPARE(fs.dMinLength, 33.0);
    }

    // STOP during a run leaves the list as it was and says so.
    void stopKeepsTheList() {
        CScriptedMessageBox boxes;
        const QString big = m_dir.filePath("big.png");
        QVERIFY(LinesPicture(1600, 1200).save(big));
        auto app = Start(big);
        QVERIFY(app);
        COrtaxDoc& doc = *app->GetDocument();
        doc.m_bHighPrecision = 0;
        doc.m_finderSettings.nCount = 1;
        QVERIFY(app->GetMainFrame()->OnCmdMsg(ID_FIND_LINES));
        QCOMPARE(doc.m_foundLines.size(), std::size_t(1));
        const unsigned nSerial = doc.m_nLinesSerial;
        doc.m_finderSettings.nCount = 20;
        QTimer::singleShot(0, [] {
            if (auto* dlg = qobject_cast<CProgressDlg*>(QApplication::activeModalWidget()))
                dlg->OnCancel();
        });
        QVERIFY(app->GetMainFrame()->OnCmdMsg(ID_FIND_LINES));
        QCOMPARE(app->GetView()->m_lastFindStatus, FindStatus::kStopped);
        QCOMPARE(doc.m_nLinesSerial, nSerial);
        QCOMPARE(doc.m_foundLines.size(), std::size_t(1));
        QVERIFY(app->GetMainFrame()->LinesPanel()->StatusLabel()->text().contains("中断"));
    }

    void englishTexts() {
        CScriptedMessageBox boxes;
        auto app = Start(m_picture, "en");
        QVERIFY(app);
        CMainFrame* frame = app->GetMainFrame();
        CFoundLinesPanel* panel = frame->LinesPanel();
        QCOMPARE(panel->windowTitle(), QStringLiteral("Found lines"));
        QCOMPARE(panel->Table()->horizontalHeaderItem(1)->text(), QStringLiteral("Angle (deg)"));
        QCOMPARE(panel->ExportButton()->text(), QStringLiteral("Export CSV..."));
        QCOMPARE(frame->GetAction(ID_FIND_LINES)->text(), QStringLiteral("Find &Lines"));
        QCOMPARE(frame->GetAction(ID_FILE_EXPORT_LINES)->text(),
                 QStringLiteral("Export &Line List..."));
        QVERIFY(Find(*app) >= 0);
        QCOMPARE(panel->StatusLabel()->text(), QStringLiteral("3 lines"));
        CPropertyPageLineFinder page;
        QCOMPARE(page.windowTitle(), QStringLiteral("Line Finder"));
    }
};

QTEST_MAIN(FoundLinesTest)
#include "found_lines_test.moc"
