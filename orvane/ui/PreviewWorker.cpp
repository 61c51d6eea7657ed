/*
 * Produces picture previews one at a time, on a thread made for each job. A request either starts
 * a job or takes the single waiting place; the finished job posts its outcome to the worker's own
 * thread, and jobDone() then starts the waiting request. With 1 running, 2 waiting and 3 asked
 * for, 3 replaces 2, the result of 1 is dropped because m_latest is 3, and 3 runs next.
 */
#include "PreviewWorker.h"

#include "orvane/engine/Watermark.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <exception>

namespace orvane {

namespace {

// Built on the first call and shared by every caller of RunPreview. It is not recursive, so a
// thread already inside RunPreview must not call it again.
QMutex& previewFileLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

PreviewResult RunPreview(const QString& sourcePath, const QString& baseFolder, const JobSettings& settings,
                         const LogoPicture* logo, WatermarkContext* watermark)
{
    const QMutexLocker lock(&previewFileLock());
    return PreviewPicture(sourcePath, baseFolder, settings, logo, watermark);
}

PreviewWorker::PreviewWorker(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<orvane::PreviewResult>();
}

PreviewWorker::~PreviewWorker()
{
    // The job uses this object and m_watermark, so it has to end before the members are destroyed.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

int PreviewWorker::request(const QString& sourcePath, const QString& baseFolder, const JobSettings& settings,
                           std::shared_ptr<const LogoPicture> logo)
{
    Job job{++m_latest, sourcePath, baseFolder, settings, std::move(logo)};
    if (m_thread)
        m_waiting = std::make_unique<Job>(std::move(job));
    else
        startJob(std::move(job));
    return m_latest;
}

void PreviewWorker::cancel()
{
    m_waiting.reset();
    // A running job is not interrupted; its number now fails the m_delivered < number test.
    m_delivered = m_latest;
}

void PreviewWorker::startJob(Job job)
{
    // The job owns copies of everything it reads: the options as they were
    // asked for and the logo picture (never changed once made). The random
    // source and the text masks are the worker's, used by one job at a time.
    m_thread = QThread::create([this, job = std::move(job)] {
        PreviewResult result;
        QString failure;
        try {
            result = RunPreview(job.sourcePath, job.baseFolder, job.settings, job.logo.get(), &m_watermark);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            if (failure.isEmpty())
                failure = QStringLiteral("The preview failed.");
        }
        const int number = job.number;
        QMetaObject::invokeMethod(
            this,
            [this, number, result = std::move(result), failure] {
                // Only the newest request's result is shown.
                if (number == m_latest && m_delivered < number) {
                    // Set before the signal goes out, so a slot already sees isPending() as false.
                    m_delivered = number;
                    if (failure.isEmpty())
                        emit finished(number, result);
                    else
                        emit failed(number, failure);
                }
            },
            Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("Preview"));
    connect(m_thread, &QThread::finished, this, &PreviewWorker::jobDone, Qt::QueuedConnection);
    m_thread->start();
}

void PreviewWorker::jobDone()
{
    if (!m_thread)
        return;
    // The finished signal comes from the thread while it is still ending.
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    if (m_waiting) {
        std::unique_ptr<Job> next = std::move(m_waiting);
        startJob(std::move(*next));
    }
}

} // namespace orvane
