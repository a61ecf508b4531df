#include "dialogs/progress_dlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <system_error>

#include "dialogs/dialog_units.h"
#include "platform/message_box.h"

namespace du = dialog_units;

CProgressDlg::CProgressDlg(QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QCoreApplication::translate("Progress", "変換中"));
    setFont(du::DialogFont());
    setFixedSize(du::Size(187, 71));

    m_pCaption = new QLabel(QStringLiteral("Static"), this);
    m_pCaption->setObjectName(QStringLiteral("caption"));
    du::Place(m_pCaption, 7, 10, 173, 8);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("progress"));
    m_pProgress->setTextVisible(false);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    du::Place(m_pProgress, 7, 24, 173, 15);

    m_pStop = new QPushButton(QStringLiteral("STOP"), this);
    m_pStop->setObjectName(QStringLiteral("stop"));
    du::Place(m_pStop, 68, 46, 50, 18);
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CProgressDlg::~CProgressDlg() {
    // DoModal joins; this only guards against a dialog destroyed while its worker still runs.
    if (m_worker.joinable()) m_worker.join();
}

void CProgressDlg::Prepare(IJobHost* pView, int nJob, const std::string& strCaption, int nThreads) {
    m_pView = pView;
    m_nJob = nJob;
    m_strCaption = strCaption;
    m_pJob = std::make_unique<CTransformJob>(pView, &m_sink, nThreads);
    m_pStopWord = &pView->GetStopWord();
}

void CProgressDlg::PrepareTask(std::atomic<int>* pStop, const std::string& strCaption, Task task) {
    m_strCaption = strCaption;
    m_pStopWord = pStop;
    m_pStopWord->store(0);
    m_task = std::move(task);
}

int CProgressDlg::DoModal() {
    if (!m_pJob && !m_task) return IDCANCEL;
    m_bStarted = false;
    m_bJobReturned = false;
    m_pCaption->setText(QString::fromStdString(m_strCaption));
    exec();
    if (m_worker.joinable()) m_worker.join();
    return IDOK;
}

void CProgressDlg::Cleanup() {
    m_pView = nullptr;
    m_pJob.reset();
    m_task = nullptr;
    m_pStopWord = nullptr;
}

void CProgressDlg::OnCancel() {
    if (m_pStopWord) m_pStopWord->store(2);
}

void CProgressDlg::showEvent(QShowEvent* pEvent) {
    QDialog::showEvent(pEvent);
    if (!m_bStarted) {
        m_bStarted = true;
        StartWorker();
    }
}

void CProgressDlg::StartWorker() {
    CTransformJob* pJob = m_pJob.get();
    const int nJob = m_nJob;
    // The job, or the task, with this dialog's progress.
    const auto run = [this, pJob, nJob] {
        if (pJob)
            pJob->Run(nJob);
        else
            m_task(&m_sink);
    };
    try {
        // At the window's own priority: the user waits for the job, and an idle one starves
        // on a busy machine (a transform took 40 times as long as ortax-cli's).
        m_worker = std::thread([this, run] {
            run();
            // The last thing the worker does; DoModal joins it after the dialog has closed.
            QMetaObject::invokeMethod(this, &CProgressDlg::OnJobReturned, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had: run the job here once the dialog has painted, so the command
        // still completes; STOP cannot be pressed meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                run();
                OnJobReturned();
            },
            Qt::QueuedConnection);
    }
}

void CProgressDlg::CProgressSink::SetRange(int nLower, int nUpper) {
    CProgressDlg* pDlg = m_pDlg;
    QMetaObject::invokeMethod(
        pDlg, [pDlg, nLower, nUpper] { pDlg->OnRange(nLower, nUpper); }, Qt::QueuedConnection);
}

void CProgressDlg::CProgressSink::SetPos(int nPos) {
    CProgressDlg* pDlg = m_pDlg;
    QMetaObject::invokeMethod(
        pDlg, [pDlg, nPos] { pDlg->OnPos(nPos); }, Qt::QueuedConnection);
}

void CProgressDlg::OnRange(int nLower, int nUpper) {
    // An empty range would turn the bar into a busy indicator.
    m_pProgress->setRange(nLower, nUpper > nLower ? nUpper : nLower + 1);
}

void CProgressDlg::OnPos(int nPos) {
    m_pProgress->setValue(nPos);
    emit progressChanged(nPos);
}

void CProgressDlg::OnJobReturned() {
    m_bJobReturned = true;
    done(QDialog::Accepted);
}

void CProgressDlg::closeEvent(QCloseEvent* pEvent) {
    if (m_bJobReturned) {
        QDialog::closeEvent(pEvent);
        return;
    }
    OnCancel();
    pEvent->ignore();
}

void CProgressDlg::reject() {
    // Esc arrives here; it asks the job to stop like STOP does.
    if (m_bJobReturned) {
        QDialog::reject();
        return;
    }
    OnCancel();
}
