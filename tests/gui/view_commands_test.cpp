// The view's commands through the real dialogs: enabling, the jobs under the progress dialog,
// the n-th power dialog, the settings sheet, Undo, and one whole analysis compared with the
// command-line tool's.
#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "dialogs/progress_dlg.h"
#include "view/command_ids.h"
#include "view_rig.h"

namespace {

// Runs f on the next modal dialog that opens (polling briefly), e.g. to press its OK.
void OnNextModal(std::function<void(QDialog*)> f, int triesLeft = 400) {
    // The shot only queues the lambda, so a caller arms it first and then calls the command that
    // blocks in its dialog; the dialog's own event loop delivers the timer. 400 tries of 5 ms give
    // the dialog about two seconds to appear. After that the chain ends silently and f never runs.
    QTimer::singleShot(5, [f = std::move(f), triesLeft]() mutable {
        // With no modal widget the cast gives null, which counts as "not yet" and leads to another
        // try.
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The progress dialog of a job is not the one the caller waits for.
        if (dlg && dlg->windowTitle() != QStringLiteral("変換中")) {
            // f runs once and nothing is armed again, so a second dialog needs a second
            // OnNextModal call.
            f(dlg);
        } else if (triesLeft > 0) {
            OnNextModal(std::move(f), triesLeft - 1);
        }
    });
}

// Clicks the button labelled exactly "OK", at whatever depth it sits, so that the dialog's own OK
// handling runs. A dialog without such a button is accepted directly.
void PressOk(QDialog* dlg) {
    for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("OK")) {
            b->click();
            // Leaving here keeps accept() below from running a second time on a dialog that the
            // click has already handled.
            return;
        }
    dlg->accept();
}

// Asks the view the way a menu would, without running the command. The answer is what
// OnUpdateCmdUI leaves in ui, so a command it does not touch reports the default of CCmdUI.
BOOL Enabled(const COrtaxView& view, UINT id) {
    CCmdUI ui;
    view.OnUpdateCmdUI(id, &ui);
    return ui.m_bEnabled;
}

// A file that can't be opened gives the same empty array as an empty file, so a comparison of two
// results needs its own check that there is something in them.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Places both points as the mouse would: left button for the origin, right button for the axis
// point, both given in picture coordinates. Adding m_ptBlit turns them into window coordinates:
// with the picture scrolled by (100, 50) it is (-100, -50), and picture point (130, 90) is clicked
// at (30, 40). UpdateScrollOffset comes first so that the offset is current.
void SetPoints(ViewRig& rig, CPoint origin, CPoint axis) {
    rig.view->UpdateScrollOffset();
    const CPoint b = rig.view->m_ptBlit;
    rig.view->OnLButtonDown(CPoint(origin.x + b.x, origin.y + b.y));
    rig.view->OnLButtonUp({});
    rig.view->OnRButtonDown(CPoint(axis.x + b.x, axis.y + b.y));
    rig.view->OnRButtonUp({});
}

// Presses STOP of the next progress dialog as soon as the job has reported its first progress.
// It hooks the dialog when the dialog is shown, before its worker starts.
class StopOnFirstProgress : public QObject {
public:
    // The progress dialog is created inside the command, where a test can't get at it. A filter on
    // the application sees the events of all its objects, so the dialog is found when it shows
    // itself.
    StopOnFirstProgress() { qApp->installEventFilter(this); }
    ~StopOnFirstProgress() override { qApp->removeEventFilter(this); }
    // Lets a test prove that the job really was interrupted; without this check a job too quick to
    // be stopped could pass unnoticed.
    bool m_bPressed = false;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        auto* pDlg = qobject_cast<CProgressDlg*>(pWatched);
        if (pDlg && pEvent->type() == QEvent::Show) {
            // pDlg as the context object ends the connection with the dialog, and runs the click
            // in the dialog's thread even when the signal comes from the worker. The lambda also
            // holds this, so the StopOnFirstProgress object must outlive the job; the tests
            // declare it just before the call.
            connect(pDlg, &CProgressDlg::progressChanged, pDlg, [this, pDlg] {
                // Progress goes on being reported until the worker notices the stop, and those
                // later signals must not click again.
                if (m_bPressed) return;
                m_bPressed = true;
                pDlg->findChild<QAbstractButton*>(QStringLiteral("stop"))->click();
            });
        }
        // False passes the event on; true would swallow it, for the dialog and for everything else
        // in the application.
        return false;
    }
};

}  // namespace

// Each test builds its own ViewRig, so no points, range or undo picture carry over and the tests
// can run singly. Jobs have ended when the view's method returns, which is why results are checked
// on the very next line. A slot whose name ends in _data supplies the rows for the test of the
// same name.
class ViewCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void enablingFollowsTheAnalysis() {
        ViewRig rig(120, 90);
        COrtaxView& v = *rig.view;
        // With a picture but no points, only the commands that can work on the picture as it is
        // are offered. Transform waits for the two points and Extreme for a range.
        QVERIFY(!Enabled(v, ID_TRANSFORM));
        QVERIFY(Enabled(v, ID_COPY_ORIGINAL));
        QVERIFY(Enabled(v, ID_INVERT));
        QVERIFY(Enabled(v, ID_POWER));
        QVERIFY(Enabled(v, ID_PROFILE));
        QVERIFY(!Enabled(v, ID_EXTREME));
        QVERIFY(!Enabled(v, ID_EDIT_UNDO));
        SetPoints(rig, {40, 40}, {100, 40});
        QVERIFY(Enabled(v, ID_TRANSFORM));
        v.m_rcRange = CRect(10, 10, 50, 50);
        QVERIFY(Enabled(v, ID_EXTREME));
        // File > New keeps the points but there is nothing left to transform.
        QVERIFY(rig.doc.OnNewDocument());
        QVERIFY(!Enabled(v, ID_TRANSFORM));
        QVERIFY(!Enabled(v, ID_COPY_ORIGINAL));
        QVERIFY(!Enabled(v, ID_EXTREME));
    }

    void transformRunsUnderTheDialog() {
        ViewRig rig(120, 90);
        SetPoints(rig, {60, 45}, {100, 45});
        // The range and the marker are set beforehand to show that a transform drops them: both
        // refer to the old result. A left or x of -1 stands for "none".
        rig.view->m_rcRange = CRect(10, 10, 50, 50);
        rig.view->m_ptExtreme = CPoint(20, 20);
        QVERIFY(rig.view->OnCmdMsg(ID_TRANSFORM));
        QCOMPARE(rig.doc.m_nState, int(STATE_FINISHED));
        QCOMPARE(rig.view->m_rcRange.left, -1);
        QCOMPARE(rig.view->m_ptExtreme.x, -1);
        QVERIFY(rig.view->m_lastTransform.Ok());
        // The transform leaves a picture under 'B'; a refused one leaves none, as the next test
        // checks.
        QVERIFY(rig.doc.GetDib('B'));
        QCOMPARE(QString::fromStdString(rig.doc.GetTitle()), QStringLiteral("pic_ortax.bmp"));
        // The result changed, and the captured copy holds it as drawn, grey cross included.
        CDib* pResult = rig.doc.GetDib('2');
        CDib* pWithAxes = rig.doc.GetDib('_');
        int nonZero = 0;
        // A blank result stores 0 everywhere, so a single non-zero pixel on row 10 is enough to
        // show that the transform wrote to it.
        for (int x = 0; x < 120; ++x)
            nonZero += pResult->GetPixel({x, 10}) != 0;
        QVERIFY(nonZero > 0);
        int grey = 0;
        // Column 60 is the middle of the 120 columns, and rows 0 to 39 stay above the crossing at
        // row 45. The line is dotted, so only part of the 40 pixels is grey; 15 leaves room for
        // where the dots happen to start.
        for (int y = 0; y < 40; ++y)
            grey += pWithAxes->GetPixelColor({60, y}) == RGB(100, 100, 100);
        QVERIFY(grey >= 15);
        // Away from the cross the captured copy must equal the plain result, so the overlay has
        // changed nothing but its own pixels.
        QCOMPARE(pWithAxes->GetPixelColor({3, 40}), pResult->GetPixelColor({3, 40}));
        QVERIFY(Inked(rig.view->m_pMemBitmap, QRect(10, 90 + 90, 18 * 14, 14)));  // "変換完了"
        // The arrow keys rest until the mouse is used again.
        QCOMPARE(rig.view->m_nLastDrag, int(DRAG_NONE));
        const CPoint axis = rig.doc.m_ptAxis;
        // A false return means the key was not used. The unchanged axis point confirms that a
        // stray arrow key after a transform can't shift the points behind a finished result.
        QVERIFY(!rig.view->OnKeyDown(VK_LEFT));
        QCOMPARE(rig.doc.m_ptAxis, axis);
    }

    void refusedTransformChangesNothing_data() {
        QTest::addColumn<bool>("samePoints");
        QTest::newRow("origin on the axis point") << true;
        QTest::newRow("rough method with step 0") << false;
    }
    void refusedTransformChangesNothing() {
        QFETCH(bool, samePoints);
        ViewRig rig(120, 90);
        // Valid points come first, so the document is in STATE_AXIS and would be ready to
        // transform. Only then is one value spoiled directly, past the mouse handling, so that the
        // refusal has to come from OnTransform itself.
        SetPoints(rig, {60, 45}, {100, 45});
        if (samePoints)
            rig.doc.m_ptAxis = rig.doc.m_ptOrigin;
        else
            rig.doc.m_dStep = 0.0;
        rig.view->m_rcRange = CRect(10, 10, 50, 50);
        rig.view->OnTransform();
        // A refusal shows one message box and stops before anything is altered: the state still
        // allows another try, no 'B' picture is made, the range stays and the title gets no
        // "_ortax".
        QCOMPARE(rig.boxes.m_texts.size(), std::size_t(1));
        QCOMPARE(rig.doc.m_nState, int(STATE_AXIS));
        QVERIFY(!rig.doc.GetDib('B'));
        QCOMPARE(rig.view->m_rcRange.left, 10);
        QCOMPARE(QString::fromStdString(rig.doc.GetTitle()), QStringLiteral("pic.bmp"));
    }

    void stopDuringTransformStillKeepsTheHistory() {
        ViewRig rig(1500, 1000);
        SetPoints(rig, {750, 500}, {1400, 500});
        rig.doc.m_dStep = 0.5;  // slow enough to be stopped part way
        // Neither value is the one a fresh result has, so the checks further down (3 back to 0,
        // 2.0 back to 1.0) show that even a stopped transform resets the history of the result it
        // replaces.
        rig.doc.m_nInvertCount = 3;
        rig.doc.m_dPowerRate = 2.0;
        StopOnFirstProgress stop;
        rig.view->OnTransform();
        QVERIFY(stop.m_bPressed);
        QCOMPARE(rig.view->m_lastTransform.status, TransformStatus::kStopped);
        QCOMPARE(rig.view->m_nStop.load(), 2);
        QCOMPARE(rig.doc.m_nState, int(STATE_FINISHED));
        // The state line says the result is partial, not that the transform is done.
        QVERIFY(rig.view->LastJobStopped());
        const QString state = QString::fromStdString(rig.view->StateText());
        QVERIFY(state.startsWith(QStringLiteral("変換中断（途中結果）")));
        QVERIFY(!state.contains(QStringLiteral("変換完了")));
        QVERIFY(
            QString::fromStdString(rig.doc.m_strInfoTransform).contains(QStringLiteral("Ortax")));
        QCOMPARE(rig.doc.m_nInvertCount, 0);
        QCOMPARE(rig.doc.m_dPowerRate, 1.0);
        // The columns not reached are left as they were: blank.
        CDib* pResult = rig.doc.GetDib('2');
        // Column 1499 is the last of the 1500, hence the one a stop is surest to leave untouched.
        // Steps of 97 rows sample it at 11 places, from row 0 to row 970.
        for (int y = 0; y < 1000; y += 97)
            QCOMPARE(pResult->GetPixel({1499, y}), DWORD(0));
    }

    void stopDuringInversionLeavesAPrefix() {
        ViewRig rig(3000, 2000);
        // With the original copied into the result, each pixel tells whether it was reached: a
        // stored 230 either became 25 or is still 230. No value is its own inverse, since 255 is
        // odd, so the two cases can't be confused.
        rig.view->OnCopyOriginal();
        StopOnFirstProgress stop;
        rig.view->OnInvert();
        QVERIFY(stop.m_bPressed);
        // Columns are inverted left to right up to the stop, the rest keep the copy.
        const CDib* pOriginal = rig.doc.GetDib('1');
        const CDib* pResult = rig.doc.GetDib('2');
        int reached = 0;
        // Row 5 stands for the whole column. The loop stops at the first column that is not
        // inverted, or at 3000 if the job ran to its end, which the next check rules out.
        while (reached < 3000 &&
               pResult->GetPixel({reached, 5}) == 255 - pOriginal->GetPixel({reached, 5}))
            ++reached;
        QVERIFY(reached < 3000);
        for (int x = reached + 1; x < 3000; x += 7)
            QCOMPARE(pResult->GetPixel({x, 5}), pOriginal->GetPixel({x, 5}));
        QCOMPARE(rig.doc.m_nInvertCount, 1);  // counted however the job ended
        QCOMPARE(rig.doc.m_nState, int(STATE_FINISHED));
    }

    void invertCapturesAndCountsAndUndoTwiceRestores() {
        ViewRig rig(120, 90);
        rig.view->OnCopyOriginal();
        QCOMPARE(rig.doc.GetDib('2')->GetPixel({1, 0}), DWORD(230));
        // A deep copy, because the buffer is painted over later. It is taken before the range
        // exists, so the range must be cleared again before the two pictures are compared.
        const QImage before = rig.view->m_pMemBitmap.copy();
        // The right edge is exclusive: columns 0 to 59 are inverted. Column 1 goes from 230 to 25,
        // while column 61 lies outside and keeps 230.
        rig.view->m_rcRange = CRect(0, 0, 60, 90);
        rig.view->OnInvert();
        QCOMPARE(rig.doc.GetDib('2')->GetPixel({1, 0}), DWORD(255 - 230));
        QCOMPARE(rig.doc.GetDib('2')->GetPixel({61, 0}), DWORD(230));
        QCOMPARE(rig.doc.m_nInvertCount, 1);
        // The captured copy shows the range frame that was on the picture.
        CDib* pWithAxes = rig.doc.GetDib('_');
        // The picture may not be able to store this blue exactly, so the expected colour takes the
        // same way through the picture's colour table as the drawn frame did.
        QCOMPARE(pWithAxes->GetPixelColor({0, 0}),
                 pWithAxes->PixelToColor(pWithAxes->ColorToPixel(RGB(0, 111, 222))));
        QCOMPARE(pWithAxes->GetPixelColor({2, 1}), RGB(25, 25, 25));
        // Undo exchanges the result with the saved picture, so a second Undo acts as a redo.
        // Column 1 reads 25 after the inversion, then 230, 25 and 230 again; the third call is
        // there to end on the uninverted picture for the comparison.
        rig.view->OnEditUndo();
        QCOMPARE(rig.doc.GetDib('2')->GetPixel({1, 0}), DWORD(230));
        rig.view->OnEditUndo();
        QCOMPARE(rig.doc.GetDib('2')->GetPixel({1, 0}), DWORD(255 - 230));
        rig.view->OnEditUndo();
        rig.view->ClearRange();
        rig.view->RepaintFromBuffer();
        const int x0 = rig.X0();
        QCOMPARE(rig.view->m_pMemBitmap.copy(x0, 0, 120, 90), before.copy(x0, 0, 120, 90));
    }

    void powerDialogCancelledRunsNoJobButOffersUndo() {
        ViewRig rig(120, 90);
        rig.view->OnCopyOriginal();
        // The copy may have left an undo picture of its own. Dropping it means that the one found
        // afterwards was made by OnPower, even though its dialog was cancelled.
        rig.doc.m_pDibUndo.reset();
        OnNextModal([](QDialog* dlg) { dlg->reject(); });
        rig.view->OnPower();
        QCOMPARE(rig.doc.m_dPowerN, 1.5);
        QVERIFY(rig.doc.GetDib('B'));
        QCOMPARE(rig.doc.m_nState, int(STATE_FINISHED));  // from the copy
        QCOMPARE(rig.doc.m_dPowerRate, 1.0);
    }

    void powerDialogTakesTheTypedExponent() {
        ViewRig rig(120, 90);
        rig.view->OnCopyOriginal();
        QString shown;
        OnNextModal([&shown](QDialog* dlg) {
            auto* edit = dlg->findChild<QLineEdit*>();
            // The reference to shown is valid because OnPower does not return before the dialog
            // has closed. The field offers 1.5 with two decimals, yet a typed third decimal must
            // survive: 2.345 is stored, not 2.35.
            shown = edit->text();
            edit->setText(QStringLiteral("2.345"));
            PressOk(dlg);
        });
        rig.view->OnPower();
        QCOMPARE(shown, QStringLiteral("1.50"));
        QCOMPARE(rig.doc.m_dPowerN, 2.345);
        // The result was a fresh copy with a rate of 1.0, so after one power the rate equals the
        // exponent.
        QCOMPARE(rig.doc.m_dPowerRate, 2.345);
        QVERIFY(QString::fromStdString(rig.doc.m_strInfoPower).contains(QStringLiteral("2.345")));
    }

    void profileAndExtremeJobs() {
        ViewRig rig(120, 90);
        SetPoints(rig, {60, 45}, {100, 45});
        rig.view->OnTransform();
        rig.view->OnProfile();
        QVERIFY(rig.doc.GetDib('X'));
        QVERIFY(!rig.doc.m_strInfoProfile.empty());
        const int x0 = rig.X0();
        // The lower strip begins 5 pixels under the 90 rows of the picture and is 64 pixels high.
        QVERIFY(Inked(rig.view->m_pMemBitmap, QRect(x0, 90 + 5, 120, 64)));
        // The transform left no range, so Extreme stays disabled until one is set, even with a
        // finished result and its profiles.
        QVERIFY(!Enabled(*rig.view, ID_EXTREME));
        rig.view->m_rcRange = CRect(10, 10, 110, 80);
        QVERIFY(Enabled(*rig.view, ID_EXTREME));
        rig.view->OnExtreme();
        // The search is confined to the range, whose left edge is 10. "Not found" would leave -1,
        // so this one check covers both.
        QVERIFY(rig.view->m_ptExtreme.x >= 10);
        QVERIFY(!rig.doc.m_strExtremePos.empty());
        // A copy afterwards throws the strips away, in the document and on the picture.
        rig.view->OnCopyOriginal();
        QVERIFY(!rig.doc.GetDib('X'));
        QCOMPARE(rig.Buffer(x0, 90 + 5), qRgb(255, 255, 255));
        QCOMPARE(rig.Buffer(x0 + 120 + 5, 0), qRgb(255, 255, 255));
    }

    void settingsSheetRoundTrip() {
        ViewRig rig(120, 90);
        COrtaxDoc& doc = rig.doc;
        // OK without touching anything keeps every value.
        OnNextModal([](QDialog* dlg) { PressOk(dlg); });
        // Each value passes through a control and back, so a trackbar that rounded too coarsely
        // would change the settings of a user who only looked at them.
        rig.view->OnCmdMsg(ID_TRANSFORM_PARAMS);
        QCOMPARE(doc.m_dStep, 10.0);
        QCOMPARE(doc.m_dLineWidth, 2.5);
        QCOMPARE(doc.m_nMode, 1);
        QCOMPARE(doc.m_nProfileMethod, 2);
        // Cancel forgets a moved trackbar.
        int page = -1;
        OnNextModal([&page](QDialog* dlg) {
            page = dlg->findChild<QTabWidget*>()->currentIndex();
            // Controls are found by their number as object name, on whichever page they sit, so
            // the page in front doesn't matter. The trackbar counts in tenths: 250 would be a step
            // of 25.0, and after Cancel the step must still be 10.0.
            dlg->findChild<QSlider*>(QStringLiteral("1014"))->setValue(250);
            dlg->reject();
        });
        rig.view->OnCmdMsg(ID_TRANSFORM_PARAMS);
        QCOMPARE(page, 0);
        QCOMPARE(doc.m_dStep, 10.0);
        // OK stores it; the second page opens first from the other command.
        OnNextModal([&page](QDialog* dlg) {
            page = dlg->findChild<QTabWidget*>()->currentIndex();
            dlg->findChild<QSlider*>(QStringLiteral("1014"))->setValue(251);
            dlg->findChild<QAbstractButton*>(QStringLiteral("1025"))->setChecked(true);
            PressOk(dlg);
        });
        rig.view->OnCmdMsg(ID_SETTINGS);
        QCOMPARE(page, 1);
        QCOMPARE(doc.m_dStep, 251 * 0.1);
        // Auto switched on with an image loaded places both points at once.
        QCOMPARE(doc.m_bAutoAxis, TRUE);
        // (60, 45) is the centre of the 120 x 90 picture, and the axis point lies on the same row
        // 36 pixels to the right. The state is the one that two clicks would have given.
        QCOMPARE(doc.m_ptOrigin, CPoint(60, 45));
        QCOMPARE(doc.m_ptAxis, CPoint(96, 45));
        QCOMPARE(doc.m_nState, int(STATE_AXIS));
    }

    // The same steps through the window and through `ortax-cli run` save the same files: the
    // command sequence is one, and the hooks are all that differ. The sequences cover what
    // each command clears or leaves in place for the next one.
    void wholeAnalysisMatchesTheCommandLineTool_data() {
        // An option and its value are separate entries, because the same list drives the window
        // below and goes to the tool unchanged. Each row must end with profiles in place, since
        // the comparison expects the -X and -Y files; a new row without --profile after its last
        // transform or copy would fail there.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("transform, profile, extreme")
            << QStringList{"--transform", "--profile", "--range", "30,20,200,150", "--extreme"};
        QTest::newRow("the copy clears the range and the marker")
            << QStringList{"--transform", "--range", "30,20,200,150",   "--extreme", "--invert",
                           "--power",     "2",       "--copy-original", "--invert",  "--profile"};
        QTest::newRow("a second transform after jobs in a range") << QStringList{
            "--transform", "--range", "10,10,120,90", "--invert",    "--extreme", "--transform",
            "--power",     "1.5",     "--range",      "40,30,80,70", "--extreme", "--profile"};
    }

    void wholeAnalysisMatchesTheCommandLineTool() {
        QFETCH(QStringList, steps);
        ViewRig rig(0, 0, false);
        const QString sample = QStringLiteral(ORTAX_SAMPLES_DIR "/lines.bmp");
        QVERIFY(rig.doc.OnOpenDocument(sample.toStdString()));
        // Opening the document directly does not lay out the view, so this follows by hand. It
        // must come before the points and X0() are used, as both depend on the layout.
        rig.view->OnInitialUpdate();
        SetPoints(rig, {100, 80}, {200, 70});
        const int x0 = rig.X0();
        for (int k = 0; k < steps.size(); ++k) {
            const QString& step = steps[k];
            if (step == QLatin1String("--transform")) {
                rig.view->OnTransform();
            } else if (step == QLatin1String("--copy-original")) {
                rig.view->OnCopyOriginal();
            } else if (step == QLatin1String("--invert")) {
                rig.view->OnInvert();
            } else if (step == QLatin1String("--profile")) {
                rig.view->OnProfile();
            } else if (step == QLatin1String("--extreme")) {
                rig.view->OnExtreme();
            } else if (step == QLatin1String("--power")) {
                // Advancing k here consumes the value, so the loop goes on with the next option.
                const QString n = steps[++k];
                OnNextModal([n](QDialog* dlg) {
                    dlg->findChild<QLineEdit*>()->setText(n);
                    PressOk(dlg);
                });
                rig.view->OnPower();
            } else if (step == QLatin1String("--range")) {
                const QStringList v = steps[++k].split(',');
                const CRect rc(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
                const CPoint b = rig.view->m_ptBlit;
                // A range is dragged on the result image, so x0 is added to the picture
                // coordinates as well as the scroll offset: "30,20,200,150" starts at picture
                // point (x0 + 30, 20).
                rig.view->OnLButtonDown(CPoint(x0 + rc.left + b.x, rc.top + b.y));
                rig.view->OnMouseMove(CPoint(x0 + rc.right + b.x, rc.bottom + b.y));
                // The release carries no useful position. The rectangle is the one from the last
                // mouse move, as the check below confirms.
                rig.view->OnLButtonUp({});
                QCOMPARE(rig.view->m_rcRange, rc);
            } else {
                // A misspelt or new option in a row must end the test, or the window would skip a
                // step that the tool carries out.
                QFAIL(qPrintable(step));
            }
        }
        // Two directories let both programs save under the same base name, so a difference in the
        // files can't come from their names.
        QVERIFY(QDir(rig.dir.path()).mkdir(QStringLiteral("gui")));
        QVERIFY(QDir(rig.dir.path()).mkdir(QStringLiteral("cli")));
        const QString gui = rig.dir.filePath(QStringLiteral("gui/r.bmp"));
        const QString cli = rig.dir.filePath(QStringLiteral("cli/r.bmp"));
        QVERIFY(rig.doc.OnSaveDocument(gui.toStdString()));

        QProcess p;
        p.start(QStringLiteral(ORTAX_CLI),
                QStringList{QStringLiteral("run"), sample, QStringLiteral("--out"), cli,
                            QStringLiteral("--origin"), QStringLiteral("100,80"),
                            QStringLiteral("--axis"), QStringLiteral("200,70")} +
                    steps);
        // This is also false when the program could not be started, so the exit code is read only
        // after a real run.
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        for (const char* suffix : {".bmp", "-X.bmp", "-Y.bmp", "-X.dat", "-Y.dat"}) {
            const QString name = QStringLiteral("r") + QLatin1String(suffix);
            const QByteArray a = ReadAll(rig.dir.filePath(QStringLiteral("gui/") + name));
            // Two missing files would both read as empty and compare as equal, so the window's
            // file must hold something first.
            QVERIFY2(!a.isEmpty(), qPrintable(name));
            QVERIFY2(a == ReadAll(rig.dir.filePath(QStringLiteral("cli/") + name)),
                     qPrintable(name));
        }
        // The detail files differ only in the program's name on their first line.
        auto body = [](QByteArray t) { return t.mid(t.indexOf('\n')); };
        const QByteArray ta = ReadAll(rig.dir.filePath(QStringLiteral("gui/r.txt")));
        QVERIFY(!ta.isEmpty());
        QCOMPARE(body(ta), body(ReadAll(rig.dir.filePath(QStringLiteral("cli/r.txt")))));
    }
};

// QTEST_MAIN creates the QApplication that the widgets and qApp need, then runs the slots. The
// class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(ViewCommandsTest)
#include "view_commands_test.moc"
