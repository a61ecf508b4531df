// The progress dialog with its worker, the n-th power dialog and the settings sheet, driven
// through their real widgets on the offscreen platform.
#include <pthread.h>
#include <sched.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QThread>
#include <QtTest>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "dialogs/power_dlg.h"
#include "dialogs/progress_dlg.h"
#include "dialogs/settings_pages.h"
#include "jobs/job_fixture.h"
#include "jobs/memory_job_host.h"
#include "jobs/transform_job.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "support/test_images.h"

namespace {

// Holds the worker inside the job until the test lets it go.
class Gate {
public:
    // The predicate is tested under the lock before sleeping, so an Open() that comes before
    // Wait() is not lost, and a spurious wake-up goes back to sleep.
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_bOpen; });
    }
    void Open() {
        {
            // The flag has to change under the mutex: otherwise a waiter could test it, find it
            // false and miss the notification before it sleeps. The inner scope frees the mutex
            // before notify_all(), so the woken thread need not wait for it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bOpen = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Goes from false to true and is never set back, so one Open() lets later waits through as
    // well, and a second Open() changes nothing.
    bool m_bOpen = false;
};

// A host that notes the scheduling policy of the thread the job runs on and, when gated,
// holds the job at its first image request off the test's thread.
class CProbeHost : public CMemoryJobHost {
public:
    // Calls on the GUI thread pass straight to the base class. They must not wait at the gate,
    // because the tests open it from that same thread and would hang. On the worker the policy is
    // stored before the wait, so it is known even while the job is held.
    CDib* GetDib(char code) override {
        if (QThread::currentThread() != qApp->thread()) {
            // Stays -1 if pthread_getschedparam fails, which keeps a failed query apart from a
            // real policy and from the -2 of a host never asked by a worker.
            int nPolicy = -1;
            sched_param param{};
            pthread_getschedparam(pthread_self(), &nPolicy, &param);
            m_nWorkerPolicy.store(nPolicy);
            if (m_bGated) m_gate.Wait();
        }
        return CMemoryJobHost::GetDib(code);
    }

    // Atomic because the worker writes it and the test's thread reads it. -2 means that no image
    // was requested off the GUI thread.
    std::atomic<int> m_nWorkerPolicy{-2};
    // A plain bool read by the worker, so set it before DoModal() starts the job and leave it
    // alone while the job runs.
    bool m_bGated = false;
    Gate m_gate;
};

// Original with a few dark lines, a blank grey result, origin in the middle, axis to its right.
void LoadImages(CMemoryJobHost& host, int w, int h) {
    host.m_pDibOriginal = MakeTestImage(8, w, h);
    host.m_pDibResult = MakeGreyResult(*host.m_pDibOriginal);
    host.m_ptOrigin = CPoint(w / 2, h / 2);
    // The axis point lies a little below the origin's row, so the axis is slightly tilted. For 16
    // x 12 the origin is (8, 6) and the axis point (18, 9): at widths up to 20 the point falls
    // beyond the right edge of the picture.
    host.m_ptAxis = CPoint(w / 2 + 10, h / 2 + 3);
}

// Gives two hosts the same starting state, so that a job run headless on one can be compared with
// the dialog's run on the other. The pictures go through CopyOf because a shared result would be
// compared with itself. The stop word is not carried over.
void CopyImages(CMemoryJobHost& to, const CMemoryJobHost& from) {
    to.m_pDibOriginal = CopyOf(*from.m_pDibOriginal);
    to.m_pDibResult = CopyOf(*from.m_pDibResult);
    to.m_ptOrigin = from.m_ptOrigin;
    to.m_ptAxis = from.m_ptAxis;
    to.m_params = from.m_params;
    to.m_rcRange = from.m_rcRange;
    to.m_dPowerN = from.m_dPowerN;
}

// What the dialog showed at each progress signal.
struct Seen {
    // The number the signal carried, kept apart from nValue, the bar's own value at that moment.
    // Comparing the two shows whether the bar had already moved when the signal arrived.
    int nPos;
    int nMax;
    int nValue;
    bool bVisible;
};

// Runs a prepared dialog and returns every progress signal it gave.
std::vector<Seen> RunRecorded(CProgressDlg& dlg, const std::function<void(int)>& onProgress = {}) {
    // Filled while DoModal() runs its event loop: each progressChanged adds a snapshot first and
    // then calls onProgress, so a handler that presses STOP or opens a gate cannot alter the entry
    // for its own position.
    std::vector<Seen> seen;
    auto* pBar = dlg.findChild<QProgressBar*>(QStringLiteral("progress"));
    // The dialog is the context object, so the lambda runs in the dialog's thread and may touch
    // widgets. It holds references to locals and to onProgress, which is why the connection is cut
    // before this function returns.
    QMetaObject::Connection c = QObject::connect(
        &dlg, &CProgressDlg::progressChanged, &dlg, [&seen, &dlg, pBar, &onProgress](int nPos) {
            seen.push_back({nPos, pBar->maximum(), pBar->value(), dlg.isVisible()});
            if (onProgress) onProgress(nPos);
        });
    const int nResult = dlg.DoModal();
    QObject::disconnect(c);
    // A run that did not end with IDOK gives an empty list, so a comparison with expected
    // positions fails instead of accepting a partial run.
    if (nResult != IDOK) seen.clear();
    return seen;
}

// Drops the bar's state and keeps the order of arrival, so a comparison also catches a repeated,
// missing or swapped position.
std::vector<int> Positions(const std::vector<Seen>& seen) {
    std::vector<int> v;
    for (const Seen& s : seen)
        v.push_back(s.nPos);
    return v;
}

// Counts up from nFrom; the second argument is a length, not an end. Iota(3, 6) gives 3, 4, 5, 6,
// 7, 8, and a count of 0 gives an empty list.
std::vector<int> Iota(int nFrom, int nCount) {
    std::vector<int> v;
    for (int i = 0; i < nCount; ++i)
        v.push_back(nFrom + i);
    return v;
}

// Runs body once the modal dialog is up; a check that fails inside it returns early, and the
// dialog is then cancelled so that the test goes on.
void WhenShown(QDialog* pDlg, std::function<void()> body) {
    // Call this before DoModal(): the zero timer only fires once an event loop runs, which is then
    // the dialog's own. With pDlg as context the call is dropped if the dialog is destroyed first.
    // The body is copied, but what it captures by reference must live until DoModal() returns.
    QTimer::singleShot(0, pDlg, [pDlg, body] {
        body();
        // QVERIFY and QCOMPARE return only from the body, not from the test, so a failed check
        // would leave the modal loop running for ever. The reject ends it with IDCANCEL. A body
        // that closed the dialog itself is not touched.
        if (pDlg->isVisible()) pDlg->reject();
    });
}

// Searches the whole tree below pParent by object name and type, and returns null if either does
// not match. The power dialog, the pages and the sheet name their controls by id as text, such as
// "1014"; the progress dialog uses words such as "stop".
template <class T>
T* Child(QWidget* pParent, const char* strName) {
    return pParent->findChild<T*>(QString::fromUtf8(strName));
}

// A left-button drag of a slider's handle to x, as the mouse does it.
void DragHandleTo(QSlider* pSlider, int nX) {
    // QSlider::initStyleOption is protected, so the option is filled by hand. The style works out
    // the handle's rectangle from the range and position given here, so a field left out could
    // make the press miss the handle.
    QStyleOptionSlider opt;
    opt.initFrom(pSlider);
    opt.subControls = QStyle::SC_All;
    opt.orientation = pSlider->orientation();
    opt.minimum = pSlider->minimum();
    opt.maximum = pSlider->maximum();
    opt.sliderPosition = pSlider->sliderPosition();
    opt.sliderValue = pSlider->value();
    opt.singleStep = pSlider->singleStep();
    opt.pageStep = pSlider->pageStep();
    // Asked anew for each drag, because the handle stands elsewhere after the last one.
    const QRect handle =
        pSlider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, pSlider);
    const QPoint from = handle.center();
    // The pointer keeps the handle's height, so the drag is purely horizontal. An x outside the
    // widget is allowed: the slider stops at the end of its range.
    const QPoint to(nX, from.y());
    auto send = [pSlider](QEvent::Type type, QPoint pt, Qt::MouseButtons buttons) {
        QMouseEvent ev(type, QPointF(pt), QPointF(pSlider->mapToGlobal(pt)), Qt::LeftButton,
                       buttons, Qt::NoModifier);
        // sendEvent delivers at once, so when DragHandleTo returns the slider has handled the
        // whole drag and its value can be checked on the next line.
        QApplication::sendEvent(pSlider, &ev);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    // A release reports the buttons still held down, here none. QSlider ignores a release that
    // still has a button down, and the drag would not end.
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The document's defaults as the view copies them into the pages.
void LoadDefaults(CPropertyPageSetting1& page1, CPropertyPageSetting2& page2) {
    // The radio groups are stored as indexes: mode 1 checks button 1005, and method 2 below checks
    // button 1022.
    page1.m_nMode = 1;
    page1.m_bHighPrecision = 0;
    // Trackbar positions, not pixels. A step position counts tenths of a pixel, so 100 reads 10.0
    // px; a line width position counts twentieths, so 50 reads 2.5 px.
    page1.m_nStepPos = 100;
    page1.m_nLineWidthPos = 50;
    page2.m_bSaveProfileData = 1;
    page2.m_bSaveInfoText = 1;
    page2.m_nProfileMethod = 2;
    page2.m_bSaveAxes = 0;
    page2.m_bSaveProfileInImage = 1;
    page2.m_bAutoAxis = 0;
}

// The ways a user can ask the progress dialog to go. Pressing STOP twice is a case of its own
// because the second press must neither close the dialog nor change the stop word.
enum class Cancel { kStopButton, kEscape, kCloseBox, kStopTwice };

// Call it on the GUI thread while the dialog is up, as from a progress handler. The events are
// delivered before it returns, so the stop word can be read straight afterwards.
void PressCancel(CProgressDlg& dlg, Cancel how) {
    auto* pStop = Child<QPushButton>(&dlg, "stop");
    switch (how) {
        case Cancel::kStopButton:
            QTest::mouseClick(pStop, Qt::LeftButton);
            break;
        case Cancel::kEscape:
            QTest::keyClick(&dlg, Qt::Key_Escape);
            break;
        case Cancel::kCloseBox:
            dlg.close();
            break;
        case Cancel::kStopTwice:
            QTest::mouseClick(pStop, Qt::LeftButton);
            QTest::mouseClick(pStop, Qt::LeftButton);
            break;
    }
}

}  // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace, and before the first addColumn<Cancel> or QFETCH of that type.
Q_DECLARE_METATYPE(Cancel)

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these slots through the meta-object and runs them in the order declared. A
    // slot ending in _data is not a test: it fills the table for the slot of the same name, which
    // then runs once for each row.
    void progressShowsCaptionAndControls();
    void progressReachesBar_data();
    void progressReachesBar();
    void cancelOnlyAsksTheJobToStop_data();
    void cancelOnlyAsksTheJobToStop();
    void stopDuringLargeTransformStopsIt();
    void stopDuringCopyOrPowerChangesNothing_data();
    void stopDuringCopyOrPowerChangesNothing();
    void kindOutsideTheTableRunsTheTransform_data();
    void kindOutsideTheTableRunsTheTransform();
    void workerPriority_data();
    void workerPriority();
    void cleanupReleasesTheJob();

    void powerEditReadsTheLeadingNumber_data();
    void powerEditReadsTheLeadingNumber();
    void powerLeavingTwiceRereadsTheShownText();
    void powerEnterTakesTheTypedValue();
    void powerCancelAndCloseBox_data();
    void powerCancelAndCloseBox();

    void pagesShowTheDefaults();
    void trackbarLetGoAtZeroStandsAtFive_data();
    void trackbarLetGoAtZeroStandsAtFive();
    void trackbarKeyboardMayLeaveZero_data();
    void trackbarKeyboardMayLeaveZero();
    void labelsRoundHalvesUp_data();
    void labelsRoundHalvesUp();
    void precisionEnablesItsParameter_data();
    void precisionEnablesItsParameter();
    void sheetOpensOnTheStartPage_data();
    void sheetOpensOnTheStartPage();
    void sheetOkStoresCancelKeeps_data();
    void sheetOkStoresCancelKeeps();
    void page2UpdateDataRoundTrip();
    void pagesOutliveTheSheet();
};

// ---- progress dialog

void DialogsTest::progressShowsCaptionAndControls() {
    // Declared before the dialog, so it is destroyed after it; the dialog keeps a plain pointer to
    // the host in m_pView.
    CProbeHost host;
    LoadImages(host, 16, 12);
    host.m_bGated = true;
    const std::string caption = FormatJobCaption(JOB_COPY, "picture.bmp", 0, host.m_rcRange, 2);
    CProgressDlg dlg;
    dlg.Prepare(&host, JOB_COPY, caption);
    QString title, captionText, stopText, activeTitle;
    RunRecorded(dlg, [&](int nPos) {
        // The job is held at this point, so the texts can be read without racing its end. It
        // relies on the copy reporting position 1 before its first image request on the worker,
        // because the gate is opened only from this handler.
        if (nPos != 1) return;
        // The texts are copied here and compared after the dialog has closed. A QCOMPARE failing
        // inside the handler would leave it before the gate is opened, and the job would stay
        // held.
        title = dlg.windowTitle();
        captionText = Child<QLabel>(&dlg, "caption")->text();
        stopText = Child<QPushButton>(&dlg, "stop")->text();
        if (QWidget* pModal = QApplication::activeModalWidget())
            activeTitle = pModal->windowTitle();
        host.m_gate.Open();
    });
    // Harmless when the handler has already opened the gate; otherwise it frees a worker still
    // waiting before the host is destroyed.
    host.m_gate.Open();
    QCOMPARE(title, QStringLiteral("変換中"));
    QCOMPARE(captionText, QStringLiteral("[ picture.bmp ] をそのままコピー中"));
    QCOMPARE(stopText, QStringLiteral("STOP"));
    QCOMPARE(activeTitle, QStringLiteral("変換中"));
    QVERIFY(!dlg.isVisible());
}

void DialogsTest::progressReachesBar_data() {
    QTest::addColumn<int>("job");
    QTest::addColumn<QRect>("range");  // left, top, right, bottom as x, y, width, height
    QTest::addColumn<int>("max");
    QTest::addColumn<std::vector<int>>("positions");
    const int W = 14, H = 10;
    // A left of -1 stands for no range: the rows that use it run over the full picture.
    const QRect none(-1, 0, 0, 0);
    // One step a column, numbered from 0, with the width as maximum. The last position is
    // therefore 13 of 14, and the bar ends one short of full.
    QTest::newRow("transform") << int(JOB_TRANSFORM) << none << W << Iota(0, W);
    // The copy reports three fixed steps from 1, whatever the picture's size.
    QTest::newRow("copy") << int(JOB_COPY) << none << 3 << std::vector<int>{1, 2, 3};
    QTest::newRow("invert") << int(JOB_INVERT) << none << W << Iota(0, W);
    // The inversion sends the column itself, not its offset in the range.
    QTest::newRow("invert in a range") << int(JOB_INVERT) << QRect(3, 2, 9, 8) << W << Iota(3, 6);
    // Two passes over the columns share one bar: 0 to 13 for the first and 14 to 27 for the
    // second, with a maximum of 28.
    QTest::newRow("power") << int(JOB_POWER) << none << 2 * W << Iota(0, 2 * W);
    // The range covers columns 3 to 8, its right edge 9 being excluded. The first pass sends 3 to
    // 8 and the second 14 + 3 = 17 to 22, so the positions jump in the middle while the maximum
    // stays at 28 for the whole picture.
    QTest::newRow("power in a range") << int(JOB_POWER) << QRect(3, 2, 9, 8) << 2 * W << [&] {
        std::vector<int> v = Iota(3, 6), w = Iota(W + 3, 6);
        v.insert(v.end(), w.begin(), w.end());
        return v;
    }();
    // The maximum is twice width plus height, 2 * (14 + 10) = 48, and the positions run from 0 to
    // 47 without a gap.
    QTest::newRow("profile") << int(JOB_PROFILE) << none << 2 * (W + H) << Iota(0, 2 * (W + H));
    // Unlike the inversion this job counts from the start of the range: columns 2 to 7 are sent as
    // 0 to 5. The maximum is 12, so the bar ends below half.
    QTest::newRow("extreme in a range")
        << int(JOB_EXTREME) << QRect(2, 1, 8, 7) << 12 << Iota(0, 6);
}

void DialogsTest::progressReachesBar() {
    QFETCH(int, job);
    QFETCH(QRect, range);
    QFETCH(int, max);
    QFETCH(std::vector<int>, positions);
    CMemoryJobHost host;
    LoadImages(host, 14, 10);
    // The table's QRect only carries four numbers, so they are read back through width() and
    // height(). Its right() would give x + width - 1, which for QRect(3, 2, 9, 8) is 11 and not
    // the intended 9.
    host.m_rcRange = CRect(range.x(), range.y(), range.width(), range.height());
    CProgressDlg dlg;
    dlg.Prepare(&host, job, "caption");
    const std::vector<Seen> seen = RunRecorded(dlg);
    // Compares the full sequence, so progress may be neither skipped nor merged on its way from
    // the worker to the dialog.
    QCOMPARE(Positions(seen), positions);
    for (const Seen& s : seen) {
        // Checked for each signal, the first included: the maximum has to be set before any
        // progress is shown.
        QCOMPARE(s.nMax, max);
        QCOMPARE(s.nValue, s.nPos);
        QVERIFY(s.bVisible);
    }
    // The bar keeps its last value after the dialog has closed; nothing resets it.
    QCOMPARE(Child<QProgressBar>(&dlg, "progress")->value(), positions.back());
}

void DialogsTest::cancelOnlyAsksTheJobToStop_data() {
    QTest::addColumn<Cancel>("how");
    QTest::newRow("STOP") << Cancel::kStopButton;
    QTest::newRow("Esc") << Cancel::kEscape;
    QTest::newRow("close box") << Cancel::kCloseBox;
    QTest::newRow("STOP twice") << Cancel::kStopTwice;
}

void DialogsTest::cancelOnlyAsksTheJobToStop() {
    QFETCH(Cancel, how);
    // The copy reads no stop word and is held inside the job, so the dialog must stay open
    // however it is asked to go until the gate opens.
    CProbeHost host;
    LoadImages(host, 16, 12);
    host.m_bGated = true;
    CProgressDlg dlg;
    dlg.Prepare(&host, JOB_COPY, "copy");
    // Prepare() clears the stop word, so the 2 seen later can only come from the cancel.
    QCOMPARE(host.m_nStop.load(), 0);
    // -1 is neither the cleared word nor the stop value, so a handler that never ran shows up as a
    // failure.
    int nStopAfter = -1;
    bool bOpenAfter = false, bOpenLater = false;
    const std::vector<Seen> seen = RunRecorded(dlg, [&](int nPos) {
        if (nPos != 1) return;
        PressCancel(dlg, how);
        nStopAfter = host.m_nStop.load();
        bOpenAfter = dlg.isVisible();
        // Lets a close that was only queued take effect, so the second look at isVisible() also
        // catches a dialog that goes a moment later.
        QCoreApplication::processEvents();
        bOpenLater = dlg.isVisible();
        host.m_gate.Open();
    });
    host.m_gate.Open();
    // 2 is the value a cancel writes into the host's stop word; the dialog itself does no more
    // than that.
    QCOMPARE(nStopAfter, 2);
    QVERIFY(bOpenAfter);
    QVERIFY(bOpenLater);
    // The job ran to its end, with the dialog open for every step.
    QCOMPARE(Positions(seen), (std::vector<int>{1, 2, 3}));
    for (const Seen& s : seen)
        QVERIFY(s.bVisible);
    // Still 2 at the end: neither the job nor the closing dialog clears the word. Only the next
    // Prepare() does.
    QCOMPARE(host.m_nStop.load(), 2);
    // The result began as a blank grey picture, so equality with the original shows that the copy
    // was completed.
    QCOMPARE(StoredValues(*host.m_pDibResult), StoredValues(*host.m_pDibOriginal));
    QVERIFY(!dlg.isVisible());
}

void DialogsTest::stopDuringLargeTransformStopsIt() {
    // Large enough that the first progress arrives long before the last column.
    CMemoryJobHost host;
    LoadImages(host, 1200, 1000);
    host.m_params.dStep = 1.0;
    // Taken before the run, as the job writes into this very picture.
    const std::vector<DWORD> before = StoredValues(*host.m_pDibResult);
    CProgressDlg dlg;
    dlg.Prepare(&host, JOB_TRANSFORM, "transform");
    bool bPressed = false, bOpenAfter = false;
    const std::vector<Seen> seen = RunRecorded(dlg, [&](int) {
        // Progress keeps coming after the press until the job notices the stop word, so the later
        // calls must not press again.
        if (bPressed) return;
        bPressed = true;
        QTest::mouseClick(Child<QPushButton>(&dlg, "stop"), Qt::LeftButton);
        bOpenAfter = dlg.isVisible();
    });
    QVERIFY(bPressed);
    QVERIFY(bOpenAfter);
    QVERIFY(!dlg.isVisible());
    // The job outlives DoModal() and can be asked for its outcome until Cleanup() releases it.
    const TransformResult& outcome = dlg.GetJob()->TransformOutcome();
    QCOMPARE(int(outcome.status), int(TransformStatus::kStopped));
    // The outcome carries the value found in the stop word, so 2 shows that the dialog's cancel
    // stopped the job and not some other cause.
    QCOMPARE(outcome.nStop, 2);
    // A full run would end with position 1199; anything lower shows that columns were left out.
    QVERIFY(seen.back().nPos < 1200 - 1);
    // A prefix of columns is new, the last column untouched.
    const CDib& result = *host.m_pDibResult;
    // StoredValues runs column by column, so pixel (x, y) is at x * height + y. The last column
    // starts at 1199 * 1000 = 1199000.
    for (int y = 0; y < result.GetHeight(); ++y)
        QCOMPARE(result.GetPixel({1199, y}), before[1199 * result.GetHeight() + y]);
}

void DialogsTest::stopDuringCopyOrPowerChangesNothing_data() {
    QTest::addColumn<int>("job");
    QTest::newRow("copy") << int(JOB_COPY);
    QTest::newRow("power") << int(JOB_POWER);
}

void DialogsTest::stopDuringCopyOrPowerChangesNothing() {
    QFETCH(int, job);
    CMemoryJobHost host, expected;
    LoadImages(host, 40, 30);
    // A transformed result gives the n-th power something to stretch.
    RunJobHeadless(host, JOB_TRANSFORM);
    // Copied after the transform, so both hosts start the second job from the same result. The
    // expected host then runs it headless with no stop request.
    CopyImages(expected, host);
    RunJobHeadless(expected, job);
    CProgressDlg dlg;
    dlg.Prepare(&host, job, "job");
    bool bPressed = false;
    const std::vector<Seen> seen = RunRecorded(dlg, [&](int) {
        if (!bPressed) QTest::mouseClick(Child<QPushButton>(&dlg, "stop"), Qt::LeftButton);
        bPressed = true;
    });
    QVERIFY(bPressed);
    // The request did reach the host, so the equal result below means that the job ignored it and
    // not that it never came.
    QCOMPARE(host.m_nStop.load(), 2);
    // The step counts of an undisturbed run: 3 for the copy, and two passes over 40 columns, 80,
    // for the power.
    QCOMPARE(int(seen.size()), job == JOB_COPY ? 3 : 80);
    QCOMPARE(StoredValues(*host.m_pDibResult), StoredValues(*expected.m_pDibResult));
}

void DialogsTest::kindOutsideTheTableRunsTheTransform_data() {
    QTest::addColumn<int>("job");
    QTest::newRow("0") << 0;
    QTest::newRow("7") << 7;
    QTest::newRow("-1") << -1;
    QTest::newRow("1") << 1;
}

void DialogsTest::kindOutsideTheTableRunsTheTransform() {
    QFETCH(int, job);
    CMemoryJobHost host, expected;
    LoadImages(host, 24, 20);
    CopyImages(expected, host);
    RunJobHeadless(expected, JOB_TRANSFORM);
    // Guards the last comparison: if the transform left the result as it was, a dialog that ran no
    // job at all would pass too.
    QVERIFY(StoredValues(*expected.m_pDibResult) != StoredValues(*host.m_pDibResult));
    CProgressDlg dlg;
    dlg.Prepare(&host, job, "transform");
    // One position for each of the 24 columns is the transform's pattern; a copy would give 1, 2,
    // 3.
    QCOMPARE(Positions(RunRecorded(dlg)), Iota(0, 24));
    QVERIFY(dlg.GetJob()->TransformOutcome().Ok());
    QVERIFY(dlg.GetJob()->ClearProfileStripsPending());
    QCOMPARE(StoredValues(*host.m_pDibResult), StoredValues(*expected.m_pDibResult));
}

void DialogsTest::workerPriority_data() {
    QTest::addColumn<int>("job");
    QTest::addColumn<int>("highPrecision");
    QTest::addColumn<int>("policy");
    // Every job at the window's priority: one at idle priority starves on a busy machine.
    QTest::newRow("rough transform") << int(JOB_TRANSFORM) << 0 << SCHED_OTHER;
    QTest::newRow("high-precision transform") << int(JOB_TRANSFORM) << 1 << SCHED_OTHER;
    QTest::newRow("kind 9, high precision") << 9 << 1 << SCHED_OTHER;
    QTest::newRow("copy, high precision set") << int(JOB_COPY) << 1 << SCHED_OTHER;
    QTest::newRow("power") << int(JOB_POWER) << 0 << SCHED_OTHER;
    QTest::newRow("profile, high precision set") << int(JOB_PROFILE) << 1 << SCHED_OTHER;
}

void DialogsTest::workerPriority() {
    QFETCH(int, job);
    QFETCH(int, highPrecision);
    QFETCH(int, policy);
    // The gate stays off here; the host is used only to note the worker's policy at its image
    // requests.
    CProbeHost host;
    LoadImages(host, 20, 16);
    host.m_params.bHighPrecision = highPrecision;
    CProgressDlg dlg;
    dlg.Prepare(&host, job, "job");
    QCOMPARE(dlg.DoModal(), int(IDOK));
    // Fails as well if the job never asked for an image on a worker thread (-2) or if the query
    // failed (-1).
    QCOMPARE(host.m_nWorkerPolicy.load(), policy);
    // The dialog's own thread keeps its priority.
    int nPolicy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &nPolicy, &param);
    QCOMPARE(nPolicy, SCHED_OTHER);
}

void DialogsTest::cleanupReleasesTheJob() {
    CMemoryJobHost host;
    LoadImages(host, 8, 8);
    CProgressDlg dlg;
    QCOMPARE(dlg.DoModal(), int(IDCANCEL));  // nothing prepared: no dialog, no job
    // Any value other than 0 would do: it makes the reset in Prepare() visible.
    host.m_nStop = 7;
    dlg.Prepare(&host, JOB_INVERT, "invert");
    QCOMPARE(host.m_nStop.load(), 0);
    // The cast gives both sides the same pointer type, which QCOMPARE needs.
    QCOMPARE(dlg.m_pView, static_cast<IJobHost*>(&host));
    QCOMPARE(dlg.m_nJob, int(JOB_INVERT));
    QCOMPARE(dlg.DoModal(), int(IDOK));
    // A finished job is kept so that its results can be read; it is Cleanup() that lets go of the
    // job and the host pointer.
    QVERIFY(dlg.GetJob());
    QVERIFY(dlg.GetJob()->ClearProfileStripsPending());
    dlg.Cleanup();
    QVERIFY(!dlg.GetJob());
    QVERIFY(!dlg.m_pView);
    dlg.OnCancel();  // no host any more: nothing to stop
    // With a host attached OnCancel() would have written 2, so the 0 shows that the released host
    // was left alone.
    QCOMPARE(host.m_nStop.load(), 0);
}

// ---- n-th power dialog

void DialogsTest::powerEditReadsTheLeadingNumber_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("shownFirst");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<double>("value");
    // The text is rewritten with two decimals, but the field keeps the number as typed: 2.345
    // stays 2.345 while "2.35" is shown.
    QTest::newRow("2.345 shows rounded") << 1.5 << "1.50"
                                         << "2.345"
                                         << "2.35" << 2.345;
    QTest::newRow("trailing letters") << 1.5 << "1.50"
                                      << "1.5x"
                                      << "1.50" << 1.5;
    // With no number to read the old value stays, and the text is written again from it, which
    // replaces "abc" with "2.00".
    QTest::newRow("no number keeps") << 2.0 << "2.00"
                                     << "abc"
                                     << "2.00" << 2.0;
    QTest::newRow("empty keeps") << 4.25 << "4.25"
                                 << ""
                                 << "4.25" << 4.25;
    QTest::newRow("leading blank") << 1.5 << "1.50"
                                   << " 3"
                                   << "3.00" << 3.0;
    QTest::newRow("negative, no range check") << 1.5 << "1.50"
                                              << "-0.5"
                                              << "-0.50" << -0.5;
    QTest::newRow("exponent") << 1.5 << "1.50"
                              << "1e1"
                              << "10.00" << 10.0;
    // Reading stops at the first character that cannot belong to the number, so "2,5" gives 2 and
    // the rest is dropped.
    QTest::newRow("comma is no decimal point") << 1.5 << "1.50"
                                               << "2,5"
                                               << "2.00" << 2.0;
    QTest::newRow("start shown rounded") << 2.345 << "2.35"
                                         << "7"
                                         << "7.00" << 7.0;
}

void DialogsTest::powerEditReadsTheLeadingNumber() {
    QFETCH(double, start);
    QFETCH(QString, shownFirst);
    QFETCH(QString, typed);
    QFETCH(QString, shownAfter);
    QFETCH(double, value);
    CPowerDlg dlg(nullptr);
    dlg.m_dN = start;
    QString first, after;
    double dAfterLeave = 0;
    WhenShown(&dlg, [&] {
        // Focus changes reach the edit only in an active window, and leaving the edit is what
        // makes the dialog read it.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto* pEdit = Child<QLineEdit>(&dlg, "1024");
        auto* pOk = Child<QPushButton>(&dlg, "1");
        QTRY_VERIFY(pEdit->hasFocus());
        first = pEdit->text();
        // The old text is deleted by a key of its own, because the row with nothing to type would
        // otherwise leave it in place.
        pEdit->selectAll();
        QTest::keyClick(pEdit, Qt::Key_Delete);
        QTest::keyClicks(pEdit, typed);
        pOk->setFocus();  // leaves the edit
        after = pEdit->text();
        // Read before OK is pressed, to separate what leaving the edit does from what OK does.
        dAfterLeave = dlg.m_dN;
        QTest::mouseClick(pOk, Qt::LeftButton);
    });
    QCOMPARE(dlg.DoModal(), int(IDOK));
    QCOMPARE(first, shownFirst);
    QCOMPARE(after, shownAfter);
    QCOMPARE(dAfterLeave, value);
    // OK must not read the rounded text again: after typing 2.345 the edit shows "2.35", yet the
    // field has to remain 2.345.
    QCOMPARE(dlg.m_dN, value);
    QCOMPARE(QString::fromStdString(dlg.m_strN), shownAfter);
}

void DialogsTest::powerLeavingTwiceRereadsTheShownText() {
    CPowerDlg dlg(nullptr);
    dlg.m_dN = 1.5;
    std::vector<double> values;
    WhenShown(&dlg, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto* pEdit = Child<QLineEdit>(&dlg, "1024");
        auto* pOk = Child<QPushButton>(&dlg, "1");
        pEdit->setFocus();
        pEdit->setText(QStringLiteral("2.345"));
        pOk->setFocus();
        values.push_back(dlg.m_dN);
        // Going back in and out without typing reads the edit again, and by now it holds the
        // rounded text. So 2.345 becomes 2.35: precision is lost by the second visit, not by the
        // first.
        pEdit->setFocus();
        pOk->setFocus();
        values.push_back(dlg.m_dN);
        QCOMPARE(pEdit->text(), QStringLiteral("2.35"));
        dlg.accept();
    });
    QCOMPARE(dlg.DoModal(), int(IDOK));
    QCOMPARE(values, (std::vector<double>{2.345, 2.35}));
    QCOMPARE(dlg.m_dN, 2.35);
}

void DialogsTest::powerEnterTakesTheTypedValue() {
    // Enter in the edit presses OK without leaving the edit first.
    CPowerDlg dlg(nullptr);
    dlg.m_dN = 1.5;
    WhenShown(&dlg, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto* pEdit = Child<QLineEdit>(&dlg, "1024");
        // Waits until the edit has the focus as the dialog opens, since the keys below are meant
        // for the edit.
        QTRY_VERIFY(pEdit->hasFocus());
        pEdit->selectAll();
        QTest::keyClicks(pEdit, QStringLiteral("2.345"));
        QTest::keyClick(pEdit, Qt::Key_Return);
    });
    QCOMPARE(dlg.DoModal(), int(IDOK));
    // The full number and not the starting 1.5: OK has to take the edit's text even though the
    // focus never left it.
    QCOMPARE(dlg.m_dN, 2.345);
}

void DialogsTest::powerCancelAndCloseBox_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("close box") << false;
}

void DialogsTest::powerCancelAndCloseBox() {
    QFETCH(bool, escape);
    CPowerDlg dlg(nullptr);
    dlg.m_dN = 1.5;
    QString title;
    WhenShown(&dlg, [&] {
        // Read before closing, as the body runs only once and the checks come after DoModal().
        title = dlg.windowTitle();
        if (escape)
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            dlg.close();
    });
    QCOMPARE(dlg.DoModal(), int(IDCANCEL));
    QCOMPARE(title, QStringLiteral("n乗処理"));
}

// ---- settings pages and sheet

void DialogsTest::pagesShowTheDefaults() {
    CPropertySheet sheet("設定", nullptr, 0);
    CPropertyPageSetting1 page1;
    CPropertyPageSetting2 page2;
    // A new page has no method chosen (-1) and its step at 0. The values must be loaded before
    // DoModal(), which fills the controls from the fields.
    QCOMPARE(page2.m_nProfileMethod, -1);
    QCOMPARE(page1.m_nStepPos, 0);
    LoadDefaults(page1, page2);
    sheet.AddPage(&page1, "変換ﾊﾟﾗﾒｰﾀ");
    sheet.AddPage(&page2, "その他");
    WhenShown(&sheet, [&] {
        QCOMPARE(sheet.windowTitle(), QStringLiteral("設定"));
        auto* pStep = Child<QSlider>(&page1, "1014");
        auto* pWidth = Child<QSlider>(&page1, "1013");
        QCOMPARE(pStep->value(), 100);
        QCOMPARE(pStep->maximum(), 300);
        QCOMPARE(pStep->tickPosition(), QSlider::NoTicks);
        QCOMPARE(Child<QLabel>(&page1, "1017")->text(), QStringLiteral("10.0 px"));
        QCOMPARE(pWidth->value(), 50);
        QCOMPARE(pWidth->maximum(), 100);
        QCOMPARE(Child<QLabel>(&page1, "1018")->text(), QStringLiteral("2.5 px"));
        // The buttons of the first group are numbered from 0 in order of id: 1004 is mode 0 and
        // 1005 is mode 1.
        QVERIFY(Child<QRadioButton>(&page1, "1005")->isChecked());
        QVERIFY(!Child<QRadioButton>(&page1, "1004")->isChecked());
        // 1006 is the rough setting and 1007 the high-precision one, so a flag of 0 checks 1006.
        QVERIFY(Child<QRadioButton>(&page1, "1006")->isChecked());
        QVERIFY(Child<QRadioButton>(&page2, "1022")->isChecked());
        QVERIFY(Child<QCheckBox>(&page2, "1010")->isChecked());
        QVERIFY(Child<QCheckBox>(&page2, "1009")->isChecked());
        QVERIFY(!Child<QCheckBox>(&page2, "1008")->isChecked());
        QVERIFY(Child<QCheckBox>(&page2, "1023")->isChecked());
        QVERIFY(!Child<QCheckBox>(&page2, "1025")->isChecked());
        QCOMPARE(Child<QPushButton>(&sheet, "1")->text(), QStringLiteral("OK"));
        // The katakana here and in the first page's caption are half-width characters, which are
        // different code points from the full-width ones. Retyping them in the usual form would
        // break the comparison.
        QCOMPARE(Child<QPushButton>(&sheet, "2")->text(), QStringLiteral("ｷｬﾝｾﾙ"));
        QCOMPARE(Child<QCheckBox>(&page2, "1009")->text(),
                 QStringLiteral("詳細情報をテキストファイルで保存する"));
        QTest::mouseClick(Child<QPushButton>(&sheet, "1"), Qt::LeftButton);
    });
    QCOMPARE(sheet.DoModal(), int(IDOK));
    // OK without touching anything leaves every value as it was.
    QCOMPARE(page1.m_nMode, 1);
    QCOMPARE(page1.m_bHighPrecision, 0);
    QCOMPARE(page1.m_nStepPos, 100);
    QCOMPARE(page1.m_nLineWidthPos, 50);
    // The label texts are fields too and are filled along with the positions.
    QCOMPARE(page1.m_strStep, std::string("10.0 px"));
    QCOMPARE(page1.m_strLineWidth, std::string("2.5 px"));
    QCOMPARE(page2.m_nProfileMethod, 2);
    QCOMPARE(page2.m_bSaveProfileData, 1);
    QCOMPARE(page2.m_bSaveInfoText, 1);
    QCOMPARE(page2.m_bSaveAxes, 0);
    QCOMPARE(page2.m_bSaveProfileInImage, 1);
    QCOMPARE(page2.m_bAutoAxis, 0);
}

void DialogsTest::trackbarLetGoAtZeroStandsAtFive_data() {
    QTest::addColumn<int>("highPrecision");
    QTest::addColumn<QString>("trackbar");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    // The position is set to 5 for both trackbars, but the scales differ: 5 / 10 gives 0.5 px,
    // while 5 / 20 gives 0.25, shown as 0.3 px.
    QTest::newRow("Step") << 0 << "1014"
                          << "1017"
                          << "0.5 px";
    QTest::newRow("Line Width") << 1 << "1013"
                                << "1018"
                                << "0.3 px";
}

void DialogsTest::trackbarLetGoAtZeroStandsAtFive() {
    QFETCH(int, highPrecision);
    QFETCH(QString, trackbar);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    CPropertySheet sheet("設定", nullptr, 0);
    CPropertyPageSetting1 page1;
    CPropertyPageSetting2 page2;
    LoadDefaults(page1, page2);
    // The precision flag decides which trackbar is enabled. A disabled slider takes no mouse
    // input, so the flag has to match the trackbar under test.
    page1.m_bHighPrecision = highPrecision;
    sheet.AddPage(&page1, "変換ﾊﾟﾗﾒｰﾀ");
    sheet.AddPage(&page2, "その他");
    int nDuringDrag = -1;
    WhenShown(&sheet, [&] {
        auto* pSlider = page1.findChild<QSlider*>(trackbar);
        // sliderMoved is emitted while the handle is dragged, so the variable keeps the last
        // position before the release. The value of 5 set on letting go is not meant to show up in
        // it.
        QObject::connect(pSlider, &QSlider::sliderMoved,
                         [&nDuringDrag](int nPos) { nDuringDrag = nPos; });
        // An x of -40 lies left of the widget, so the drag ends at the slider's minimum, 0.
        DragHandleTo(pSlider, -40);
        QCOMPARE(pSlider->value(), 5);
        QCOMPARE(page1.findChild<QLabel*>(label)->text(), shown);
        // A release above 0 keeps the position.
        DragHandleTo(pSlider, pSlider->width() / 2);
        QVERIFY(pSlider->value() > 5);
        // Repeated from a higher position, so the rule is shown to hold again and not just for the
        // first drag. It also leaves 5 as the value for OK to store.
        DragHandleTo(pSlider, -40);
        sheet.accept();
    });
    QCOMPARE(sheet.DoModal(), int(IDOK));
    // The drag did reach 0, so 5 is a correction made on release and not the lower end of the
    // range.
    QCOMPARE(nDuringDrag, 0);
    QCOMPARE(highPrecision ? page1.m_nLineWidthPos : page1.m_nStepPos, 5);
    // The trackbar that was not dragged keeps its default: 100 for the step, 50 for the line
    // width.
    QCOMPARE(highPrecision ? page1.m_nStepPos : page1.m_nLineWidthPos, highPrecision ? 100 : 50);
}

void DialogsTest::trackbarKeyboardMayLeaveZero_data() {
    QTest::addColumn<int>("highPrecision");
    QTest::addColumn<QString>("trackbar");
    QTest::addColumn<QString>("label");
    QTest::newRow("Step") << 0 << "1014"
                          << "1017";
    QTest::newRow("Line Width") << 1 << "1013"
                                << "1018";
}

void DialogsTest::trackbarKeyboardMayLeaveZero() {
    QFETCH(int, highPrecision);
    QFETCH(QString, trackbar);
    QFETCH(QString, label);
    CPropertySheet sheet("設定", nullptr, 0);
    CPropertyPageSetting1 page1;
    CPropertyPageSetting2 page2;
    LoadDefaults(page1, page2);
    page1.m_bHighPrecision = highPrecision;
    sheet.AddPage(&page1, "変換ﾊﾟﾗﾒｰﾀ");
    sheet.AddPage(&page2, "その他");
    WhenShown(&sheet, [&] {
        auto* pSlider = page1.findChild<QSlider*>(trackbar);
        // Home moves the slider to its minimum without a press or release of the handle, so the
        // correction to 5 does not apply and 0 stands.
        QTest::keyClick(pSlider, Qt::Key_Home);
        QCOMPARE(pSlider->value(), 0);
        QCOMPARE(page1.findChild<QLabel*>(label)->text(), QStringLiteral("0.0 px"));
        sheet.accept();
    });
    QCOMPARE(sheet.DoModal(), int(IDOK));
    QCOMPARE(highPrecision ? page1.m_nLineWidthPos : page1.m_nStepPos, 0);
}

void DialogsTest::labelsRoundHalvesUp_data() {
    QTest::addColumn<int>("stepPos");
    QTest::addColumn<int>("widthPos");
    QTest::addColumn<QString>("stepLabel");
    QTest::addColumn<QString>("widthLabel");
    // Position 5 is 5 / 20 = 0.25, exact in binary. Plain printf rounding to one decimal would go
    // to the even digit and give 0.2, so the expected 0.3 pins the rounding of halves upwards.
    QTest::newRow("0.25 and 1.25") << 0 << 5 << "0.0 px"
                                   << "0.3 px";
    // The same tie higher up: 25 / 20 = 1.25 must read 1.3 and not 1.2. The step label has no
    // ties, since its positions are already tenths.
    QTest::newRow("1.25") << 300 << 25 << "30.0 px"
                          << "1.3 px";
    QTest::newRow("0.05") << 1 << 1 << "0.1 px"
                          << "0.1 px";
    QTest::newRow("top") << 251 << 100 << "25.1 px"
                         << "5.0 px";
}

void DialogsTest::labelsRoundHalvesUp() {
    QFETCH(int, stepPos);
    QFETCH(int, widthPos);
    QFETCH(QString, stepLabel);
    QFETCH(QString, widthLabel);
    CPropertyPageSetting1 page;
    page.m_nStepPos = 100;
    page.m_nLineWidthPos = 50;
    // Called directly, without a sheet: the page has to be able to fill its controls and labels on
    // its own.
    page.OnInitDialog();
    // Each change of position relabels its trackbar.
    Child<QSlider>(&page, "1014")->setValue(stepPos);
    Child<QSlider>(&page, "1013")->setValue(widthPos);
    QCOMPARE(Child<QLabel>(&page, "1017")->text(), stepLabel);
    QCOMPARE(Child<QLabel>(&page, "1018")->text(), widthLabel);
    // TRUE takes the controls' values into the fields and FALSE goes the other way. Until this
    // call the fields need not follow the trackbars.
    page.UpdateData(TRUE);
    QCOMPARE(page.m_nStepPos, stepPos);
    QCOMPARE(page.m_nLineWidthPos, widthPos);
    QCOMPARE(QString::fromStdString(page.m_strLineWidth), widthLabel);
}

void DialogsTest::precisionEnablesItsParameter_data() {
    QTest::addColumn<int>("highPrecision");
    QTest::newRow("rough") << 0;
    QTest::newRow("high precision") << 1;
}

void DialogsTest::precisionEnablesItsParameter() {
    QFETCH(int, highPrecision);
    CPropertySheet sheet("設定", nullptr, 0);
    CPropertyPageSetting1 page1;
    CPropertyPageSetting2 page2;
    LoadDefaults(page1, page2);
    page1.m_bHighPrecision = highPrecision;
    sheet.AddPage(&page1, "変換ﾊﾟﾗﾒｰﾀ");
    // Sums up six controls in one number: 1 if the step's three are enabled and the line width's
    // three disabled, 0 for the reverse, and -1 if any control disagrees with its group.
    auto stepEnabled = [&] {
        const bool b = Child<QWidget>(&page1, "1014")->isEnabled();
        for (const char* id : {"1015", "1017"})
            if (Child<QWidget>(&page1, id)->isEnabled() != b) return -1;
        for (const char* id : {"1013", "1016", "1018"})
            if (Child<QWidget>(&page1, id)->isEnabled() == b) return -1;
        return b ? 1 : 0;
    };
    std::vector<int> states;
    WhenShown(&sheet, [&] {
        states.push_back(stepEnabled());
        // Clicks the setting that is not active and then, below, the first one again, so each row
        // sees a change in both directions.
        QTest::mouseClick(Child<QRadioButton>(&page1, highPrecision ? "1006" : "1007"),
                          Qt::LeftButton);
        states.push_back(stepEnabled());
        QTest::mouseClick(Child<QRadioButton>(&page1, highPrecision ? "1007" : "1006"),
                          Qt::LeftButton);
        states.push_back(stepEnabled());
        // The disabled trackbar keeps its value.
        QCOMPARE(Child<QSlider>(&page1, "1014")->value(), 100);
        QCOMPARE(Child<QSlider>(&page1, "1013")->value(), 50);
        sheet.accept();
    });
    QCOMPARE(sheet.DoModal(), int(IDOK));
    const int nRough = highPrecision ? 0 : 1;
    // Starting rough the states are 1, 0, 1 and starting in high precision 0, 1, 0. A -1 from a
    // half-switched group matches neither.
    QCOMPARE(states, (std::vector<int>{nRough, 1 - nRough, nRough}));
    QCOMPARE(page1.m_bHighPrecision, highPrecision);
}

void DialogsTest::sheetOpensOnTheStartPage_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("title");
    QTest::newRow("transform parameters") << 0 << 0 << "変換ﾊﾟﾗﾒｰﾀ";
    QTest::newRow("other settings") << 1 << 1 << "その他";
    // A start page beyond the last one falls back to the first instead of opening none.
    QTest::newRow("no such page") << 5 << 0 << "変換ﾊﾟﾗﾒｰﾀ";
}

void DialogsTest::sheetOpensOnTheStartPage() {
    QFETCH(int, start);
    QFETCH(int, shown);
    QFETCH(QString, title);
    CPropertySheet sheet("設定", nullptr, 0);
    CPropertyPageSetting1 page1;
    CPropertyPageSetting2 page2;
    LoadDefaults(page1, page2);
    sheet.AddPage(&page1, "変換ﾊﾟﾗﾒｰﾀ");
    sheet.AddPage(&page2);  // the page's own caption
    // Has to be set before DoModal(), which chooses the tab to open on.
    sheet.m_nStartPage = start;
    int nIndex = -1, nOther = -1;
    QString tabText, otherText;
    WhenShown(&sheet, [&] {
        auto* pTabs = sheet.findChild<QTabWidget*>();
        nIndex = pTabs->currentIndex();
        tabText = pTabs->tabText(nIndex);
        QVERIFY(pTabs->currentWidget()->isVisible());
        // The other page is reachable by its tab.
        pTabs->setCurrentIndex(1 - nIndex);
        nOther = pTabs->currentIndex();
        otherText = pTabs->tabText(nOther);
        QVERIFY(pTabs->currentWidget()->isVisible());
        sheet.reject();
    });
    QCOMPARE(sheet.DoModal(), int(IDCANCEL));
    QCOMPARE(sheet.GetPageCount(), 2);
    QCOMPARE(nIndex, shown);
    QCOMPARE(tabText, title);
    QCOMPARE(nOther, 1 - shown);
    QCOMPARE(otherText, shown ? QStringLiteral("変換ﾊﾟﾗﾒｰﾀ") : QStringLiteral("その他"));
}

void DialogsTest::sheetOkStoresCancelKeeps_data() {
    QTest::addColumn<QString>("close");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << "OK" << int(IDOK);
    QTest::newRow("Enter") << "Enter" << int(IDOK);
    QTest::newRow("Cancel") << "Cancel" << int(IDCANCEL);
    QTest::newRow("Esc") << "Esc" << int(IDCANCEL);
    QTest::newRow("close box") << "close box" << int(IDCANCEL);
}

void DialogsTest::sheetOkStoresCancelKeeps() {
    QFETCH(QString, close);
    QFETCH(int, result);
    CPropertySheet sheet("設定", nullptr, 0);
    CPropertyPageSetting1 page1;
    CPropertyPageSetting2 page2;
    LoadDefaults(page1, page2);
    sheet.AddPage(&page1, "変換ﾊﾟﾗﾒｰﾀ");
    sheet.AddPage(&page2, "その他");
    WhenShown(&sheet, [&] {
        // Changes on both pages, one of them left for the other.
        QTest::mouseClick(Child<QRadioButton>(&page1, "1004"), Qt::LeftButton);
        // High precision is chosen before the line width is changed, as a user would have to do,
        // since the trackbar is disabled in the rough setting.
        QTest::mouseClick(Child<QRadioButton>(&page1, "1007"), Qt::LeftButton);
        Child<QSlider>(&page1, "1013")->setValue(77);
        // Page 1 is now hidden, so the checks after OK also show that a page out of sight has its
        // values stored.
        sheet.findChild<QTabWidget*>()->setCurrentIndex(1);
        QTest::mouseClick(Child<QRadioButton>(&page2, "1020"), Qt::LeftButton);
        // A click flips each box from its default, so the expected fields are the opposites: 1, 1,
        // 0, 1, 0 become 0, 0, 1, 0, 1 in this order of ids.
        for (const char* id : {"1010", "1009", "1008", "1023", "1025"})
            QTest::mouseClick(Child<QCheckBox>(&page2, id), Qt::LeftButton);
        if (close == "OK")
            QTest::mouseClick(Child<QPushButton>(&sheet, "1"), Qt::LeftButton);
        else if (close == "Enter")
            QTest::keyClick(&sheet, Qt::Key_Return);
        else if (close == "Cancel")
            QTest::mouseClick(Child<QPushButton>(&sheet, "2"), Qt::LeftButton);
        else if (close == "Esc")
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            sheet.close();
    });
    QCOMPARE(sheet.DoModal(), result);
    if (result == IDOK) {
        QCOMPARE(page1.m_nMode, 0);
        QCOMPARE(page1.m_bHighPrecision, 1);
        QCOMPARE(page1.m_nLineWidthPos, 77);
        QCOMPARE(page1.m_nStepPos, 100);
        QCOMPARE(page2.m_nProfileMethod, 0);
        QCOMPARE(page2.m_bSaveProfileData, 0);
        QCOMPARE(page2.m_bSaveInfoText, 0);
        QCOMPARE(page2.m_bSaveAxes, 1);
        QCOMPARE(page2.m_bSaveProfileInImage, 0);
        QCOMPARE(page2.m_bAutoAxis, 1);
    } else {
        // Page 2's fields are not taken back from the controls on a cancel.
        QCOMPARE(page2.m_nProfileMethod, 2);
        QCOMPARE(page2.m_bSaveProfileData, 1);
        QCOMPARE(page2.m_bSaveAxes, 0);
        QCOMPARE(page2.m_bAutoAxis, 0);
        // The click on mode 0 is discarded and the value set by LoadDefaults remains.
        QCOMPARE(page1.m_nMode, 1);
    }
}

void DialogsTest::page2UpdateDataRoundTrip() {
    CPropertyPageSetting2 page;
    QCOMPARE(page.m_nProfileMethod, -1);
    // With a method of -1 no radio button is checked, and reading that state back has to give -1
    // again and not the first button.
    page.UpdateData(FALSE);
    for (const char* id : {"1020", "1021", "1022"})
        QVERIFY(!Child<QRadioButton>(&page, id)->isChecked());
    page.UpdateData(TRUE);
    QCOMPARE(page.m_nProfileMethod, -1);

    struct Row {
        int data, info, method, axes, inImage, autoAxis;
    };
    // Together the three rows use each method once and set each flag both on and off, so a control
    // tied to the wrong field is likely to show.
    for (const Row& r : {Row{1, 0, 1, 1, 0, 1}, Row{0, 1, 0, 0, 1, 0}, Row{1, 1, 2, 1, 1, 1}}) {
        page.m_bSaveProfileData = r.data;
        page.m_bSaveInfoText = r.info;
        page.m_nProfileMethod = r.method;
        page.m_bSaveAxes = r.axes;
        page.m_bSaveProfileInImage = r.inImage;
        page.m_bAutoAxis = r.autoAxis;
        page.UpdateData(FALSE);
        QCOMPARE(Child<QCheckBox>(&page, "1010")->isChecked(), r.data != 0);
        QCOMPARE(Child<QCheckBox>(&page, "1009")->isChecked(), r.info != 0);
        QVERIFY(Child<QRadioButton>(&page, r.method == 0   ? "1020"
                                           : r.method == 1 ? "1021"
                                                           : "1022")
                    ->isChecked());
        QCOMPARE(Child<QCheckBox>(&page, "1008")->isChecked(), r.axes != 0);
        QCOMPARE(Child<QCheckBox>(&page, "1023")->isChecked(), r.inImage != 0);
        QCOMPARE(Child<QCheckBox>(&page, "1025")->isChecked(), r.autoAxis != 0);
        // -5 is a value the controls cannot yield, so a field that UpdateData(TRUE) fails to write
        // stands out.
        page.m_bSaveProfileData = page.m_bSaveInfoText = page.m_bSaveAxes = -5;
        page.m_nProfileMethod = page.m_bSaveProfileInImage = page.m_bAutoAxis = -5;
        page.UpdateData(TRUE);
        QCOMPARE(page.m_bSaveProfileData, r.data);
        QCOMPARE(page.m_bSaveInfoText, r.info);
        QCOMPARE(page.m_nProfileMethod, r.method);
        QCOMPARE(page.m_bSaveAxes, r.axes);
        QCOMPARE(page.m_bSaveProfileInImage, r.inImage);
        QCOMPARE(page.m_bAutoAxis, r.autoAxis);
    }
}

void DialogsTest::pagesOutliveTheSheet() {
    // The sheet does not own its pages: a page may outlive it and be used again.
    CPropertyPageSetting1 page1;
    page1.m_nStepPos = 42;
    {
        // In a scope of its own so that the sheet is destroyed while the page lives on. A widget
        // deletes its children, and page1 is on the stack, so the sheet has to give the page back
        // before it goes.
        CPropertySheet sheet("設定");
        sheet.AddPage(&page1);
        QCOMPARE(sheet.findChild<QTabWidget*>()->tabText(0), QStringLiteral("変換ﾊﾟﾗﾒｰﾀ"));
        WhenShown(&sheet, [&] { sheet.accept(); });
        QCOMPARE(sheet.DoModal(), int(IDOK));
    }
    // No parent left: the page was detached and does not point to the destroyed sheet.
    QVERIFY(!page1.parent());
    QCOMPARE(page1.m_nStepPos, 42);
    CPropertySheet again("設定");
    again.AddPage(&page1);
    WhenShown(&again, [&] { again.accept(); });
    QCOMPARE(again.DoModal(), int(IDOK));
    // The value has passed through two sheets, each filling the controls and storing them again on
    // OK, without changing.
    QCOMPARE(page1.m_nStepPos, 42);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because a Q_OBJECT class defined in a .cpp file has its meta-object code compiled in that same
// file.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
