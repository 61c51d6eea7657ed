#include "BatchController.h"

#include "Launch.h"
#include "Prompts.h"
#include "uProcessing.h"
#include "uReplace.h"

#include "orvane/engine/ProcessingLog.h"
#include "orvane/engine/Watermark.h"

#include "imaging/ColorManagement.h"

#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace orvane {

// The run's front end. Its methods are called on the worker thread; all that
// touches a widget is posted to the controller, which lives on the GUI thread.
class BatchController::Observer : public BatchObserver {
public:
    explicit Observer(BatchController& owner) : m_owner(owner) {}

    // Set by the GUI thread before the worker starts.
    void prepare(int existingLines, std::shared_ptr<const LogoPicture> logo)
    {
        // Set without the lock because no worker exists yet; from the start of the thread on, the
        // count belongs to the worker.
        m_lines = existingLines;
        m_logo = std::move(logo);
        std::lock_guard lock(m_mutex);
        m_shuttingDown = false;
    }

    // Wakes a worker waiting for a replace answer; it gets Cancel.
    void shutDown()
    {
        std::lock_guard lock(m_mutex);
        m_shuttingDown = true;
        m_cv.notify_all();
    }

    // Set on the GUI thread and read on the worker, hence atomic.
    std::atomic<bool> abort{false};

    JobSettings currentSettings() override { return m_owner.m_settings.get(); }

    void startNoRaised(int newStartNo) override
    {
        // The settings change at once on the worker, so its next currentSettings call sees the new
        // number without waiting for the posted signal.
        m_owner.m_settings.update([newStartNo](JobSettings& s) { s.StartNo = newStartNo; });
        post([o = &m_owner, newStartNo] { emit o->startNoChanged(newStartNo); });
    }

    void filterSetToNone() override
    {
        m_owner.m_settings.update([](JobSettings& s) { s.Filter = 0; });
        post([o = &m_owner] { emit o->filterChangedToNone(); });
    }

    std::shared_ptr<const LogoPicture> logo() override { return m_logo; }

    void runStarted() override
    {
        post([o = &m_owner] { o->m_process.showForRun(); });
    }

    // The run is the only writer of the list while it goes, so the worker
    // keeps its own count instead of asking the GUI thread.
    int lineCount() override { return m_lines; }

    void clearLines() override
    {
        // The count drops immediately while the list is cleared later. Queued calls run in order,
        // so lines added after this still land in the emptied list.
        m_lines = 0;
        post([o = &m_owner] { o->m_process.clearLines(); });
    }

    void addLine(const QString& line) override
    {
        ++m_lines;
        post([o = &m_owner, line] {
            o->m_process.addLine(line);
            o->m_process.repaintDetails();
        });
    }

    void setProgress(int percent) override
    {
        post([o = &m_owner, percent] { o->m_process.setProgress(percent); });
    }

    bool abortRequested() override { return abort.load(); }
    void clearAbortRequest() override { abort.store(false); }

    // Blocks the worker until the GUI thread has answered or shutDown is called. The first block
    // must release the mutex before the wait below locks it again, as it is not recursive.
    ReplaceReply askReplace(const ReplaceQuestion& question) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_replied = false;
            if (m_shuttingDown)
                return {ReplaceAnswer::Cancel, {}};
        }
        // The picture shown stays alive in the run until the answer is in.
        post([this, o = &m_owner, question] {
            // The controller may be destroyed while the question is open. This observer goes with
            // it, so neither the mutex nor the reply may be touched after that.
            QPointer<BatchController> alive(o);
            const ReplaceReply reply = o->m_replace.ask(question);
            if (!alive)
                return;
            std::lock_guard lock(m_mutex);
            m_reply = reply;
            m_replied = true;
            m_cv.notify_all();
        });
        std::unique_lock lock(m_mutex);
        // The condition covers an answer that arrives before the wait begins, as well as spurious
        // wake-ups.
        m_cv.wait(lock, [this] { return m_replied || m_shuttingDown; });
        if (!m_replied)
            return {ReplaceAnswer::Cancel, {}};
        return m_reply;
    }

    void recordWrittenFile(const QString& destinationPath) override
    {
        {
            std::lock_guard lock(m_recordsMutex);
            m_records.push_back({LogTimeStamp(QDateTime::currentDateTime()), destinationPath});
        }
        post([this] { recordPendingFiles(); });
    }

    // Puts the written files the run has reported into the log, on the GUI
    // thread. Also called once the worker has ended, for the records whose
    // message the window no longer gets when it goes away during a run.
    void recordPendingFiles()
    {
        std::vector<std::pair<QString, QString>> records;
        {
            std::lock_guard lock(m_recordsMutex);
            records.swap(m_records);
        }
        for (const auto& [stamp, path] : records) {
            // The file is written whatever happens to its log record.
            try {
                m_owner.m_log.AddRecord(stamp, QStringLiteral("Process"), path);
            } catch (const std::exception&) {
            }
        }
    }

    void pictureDone(const PictureOutcome& outcome) override
    {
        // The picture is the worker's; the window gets a copy of its pixels
        // and profile, turned into the screen's colours on the GUI thread so
        // that the run does not wait for it.
        const QImage written = outcome.picture ? outcome.picture->image : QImage();
        const QByteArray icc = outcome.picture ? outcome.picture->params.metadata.icc : QByteArray();
        post([o = &m_owner, outcome = PictureOutcome{outcome.index, outcome.status, outcome.reason}, written, icc] {
            emit o->pictureDone(outcome.index, outcome.status, outcome.reason);
            if (outcome.status == PictureStatus::Written)
                emit o->pictureWritten(outcome.reason, imaging::inSrgb(written, icc));
        });
    }

    void runEnded(const RunResult&) override
    {
        // The controller hides the dialogs once the worker has returned, so
        // nothing the run posted can show them again afterwards.
    }

private:
    // Queues a call for the controller's thread and returns at once. Calls still pending when the
    // controller is destroyed are dropped by Qt, so the raw owner pointers they capture are not
    // used afterwards.
    template <typename F>
    void post(F&& f)
    {
        QMetaObject::invokeMethod(&m_owner, std::forward<F>(f), Qt::QueuedConnection);
    }

    BatchController& m_owner;
    std::shared_ptr<const LogoPicture> m_logo;
    int m_lines = 0;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    // The reply and these two flags are shared by both threads and guarded by m_mutex.
    bool m_replied = false;
    bool m_shuttingDown = false;
    ReplaceReply m_reply;

    std::mutex m_recordsMutex;
    std::vector<std::pair<QString, QString>> m_records;  // time stamp, written file
};

BatchController::BatchController(SharedSettings& settings, TfrmProcess& process, TfrmReplace& replace,
                                 TJvLogFile& log, QWidget* window, QObject* parent)
    : QObject(parent), m_settings(settings), m_process(process), m_replace(replace), m_log(log), m_window(window),
      m_observer(std::make_unique<Observer>(*this))
{
    qRegisterMetaType<orvane::RunResult>();
    connect(&m_process, &TfrmProcess::abortClicked, this, &BatchController::requestAbort);
}

BatchController::~BatchController()
{
    if (m_thread) {
        // The picture at hand is finished (or its question answered with
        // Cancel), no other is begun, and every file written is recorded.
        m_observer->abort.store(true);
        m_observer->shutDown();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        m_observer->recordPendingFiles();
    }
}

// Takes effect with the next start; a run in progress keeps the picture it was given.
void BatchController::setLogo(std::shared_ptr<const LogoPicture> logo)
{
    m_logo = std::move(logo);
}

bool BatchController::start(const QStringList& sources, const QString& baseFolder)
{
    if (m_thread)
        return false;
    m_observer->abort.store(false);
    m_observer->prepare(m_process.lineCount(), m_logo);
    m_result = RunResult{};
    m_thread = QThread::create([this, sources, baseFolder] {
        try {
            m_result = RunBatch(sources, baseFolder, *m_observer, DefaultWorkerCount());
        } catch (const std::exception& e) {
            m_result.outcome = RunOutcome::Failed;
            m_result.message = QString::fromUtf8(e.what());
        }
    });
    m_thread->setObjectName(QStringLiteral("BatchRun"));
    connect(m_thread, &QThread::finished, this, &BatchController::onWorkerFinished, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

bool BatchController::isRunning() const
{
    return m_thread != nullptr;
}

// Only raises the flag for the worker to poll; it does not wake a worker waiting in askReplace.
void BatchController::requestAbort()
{
    m_observer->abort.store(true);
}

bool BatchController::abortPending() const
{
    return m_observer->abort.load();
}

void BatchController::onWorkerFinished()
{
    if (!m_thread)
        return;
    // QThread emits its signal shortly before the thread has really ended. Joining it makes the
    // deletion and the reading of m_result sound.
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    if (m_replace.isVisible())
        m_replace.hide();
    m_process.hideAfterRun();
    // Copied, with m_thread already null, so a slot of the signal may call start again although
    // that resets m_result.
    const RunResult result = m_result;
    emit finished(result);
}

// Runs a local event loop instead of joining the thread, because posted dialog calls and
// onWorkerFinished need events to be processed. Returns true at once when nothing runs, and false
// on a timeout, which leaves the run going.
bool BatchController::waitForFinished(int timeoutMs)
{
    if (!m_thread)
        return true;
    QEventLoop loop;
    bool done = false;
    const auto connection = connect(this, &BatchController::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(connection);
    return done;
}

QString FinishedQuestionText()
{
    return QStringLiteral("Congratulates, the batch process has finished!\r\nWould you like to open output folder? ");
}

QString ClosingQuestionText(const RunResult& result)
{
    if (result.outcome == RunOutcome::Finished && result.failed == 0)
        return FinishedQuestionText();
    const QString counts = QStringLiteral("%1 written, %2 failed, %3 skipped")
                               .arg(result.written)
                               .arg(result.failed)
                               .arg(result.skipped);
    const QString what = result.outcome == RunOutcome::Finished
        ? QStringLiteral("The batch process has finished: %1.").arg(counts)
        : QStringLiteral("The batch process was stopped: %1.").arg(counts);
    return what + QStringLiteral("\r\nWould you like to open output folder? ");
}

bool ReportRunOutcome(QWidget* window, const RunResult& result)
{
    switch (result.outcome) {
    case RunOutcome::Finished:
    case RunOutcome::Stopped:
        if (prompts().confirm(window, ClosingQuestionText(result))) {
            OpenWithDesktop(window, QUrl::fromLocalFile(result.outputFolder),
                            QStringLiteral("The output folder %1 could not be opened.")
                                .arg(QDir::toNativeSeparators(result.outputFolder)));
            return true;
        }
        return false;
    case RunOutcome::Failed:
    case RunOutcome::NoOutputFolder:
        prompts().error(window, result.message);
        return false;
    }
    return false;
}

} // namespace orvane
