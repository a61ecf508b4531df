// CProgressDlg: the modal "変換中" dialog that runs one job on a worker thread.
//
// The worker starts when the dialog is shown and runs CTransformJob::Run, or a task of the
// caller's (PrepareTask); its progress and its end come back to this thread as queued calls,
// so no widget is touched from the worker. STOP, Esc and the close box only set the stop word
// to 2: the dialog closes when the job has returned, never earlier.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/line_transform.h"
#include "jobs/job_host.h"
#include "jobs/transform_job.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProgressDlg(QWidget* pParent = nullptr);
    ~CProgressDlg() override;

    // Stores the host and the job kind and creates m_pJob (which sets the stop word to 0);
    // strCaption is the text of the caption. nThreads goes to the job.
    void Prepare(IJobHost* pView, int nJob, const std::string& strCaption, int nThreads = 0);
    // Any other long computation: task runs on the worker with the dialog's progress sink and
    // must end soon after *pStop becomes nonzero. The stop word is set to 0 here.
    using Task = std::function<void(ITransformProgress* pProgress)>;
    void PrepareTask(std::atomic<int>* pStop, const std::string& strCaption, Task task);
    // Shows the dialog modally; the worker starts once it is shown. Returns IDOK when the job
    // has returned and the worker has ended; IDCANCEL when nothing was prepared.
    int DoModal();
    void Cleanup();
    CTransformJob* GetJob() const { return m_pJob.get(); }
    // The stop word becomes 2; the dialog stays open.
    void OnCancel();

    std::unique_ptr<CTransformJob> m_pJob;
    IJobHost* m_pView = nullptr;
    Task m_task;
    std::atomic<int>* m_pStopWord = nullptr;  // the word STOP sets
    int m_nJob = 0;
    std::string m_strCaption;

signals:
    // On this thread, after the bar has taken a position the job sent.
    void progressChanged(int nPos);

protected:
    void showEvent(QShowEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void reject() override;

private:
    // Receives the job's progress on the worker thread and forwards it as queued calls.
    class CProgressSink : public ITransformProgress {
    public:
        explicit CProgressSink(CProgressDlg* pDlg) : m_pDlg(pDlg) {}
        void SetRange(int nLower, int nUpper) override;
        void SetPos(int nPos) override;

    private:
        CProgressDlg* m_pDlg;
    };

    void StartWorker();
    void OnRange(int nLower, int nUpper);
    void OnPos(int nPos);
    void OnJobReturned();

    QLabel* m_pCaption;
    QProgressBar* m_pProgress;
    QPushButton* m_pStop;
    CProgressSink m_sink{this};
    std::thread m_worker;
    bool m_bStarted = false;
    bool m_bJobReturned = false;
};
