#pragma once
#include "orvane/engine/BatchRun.h"
#include "orvane/engine/SharedSettings.h"

#include <QImage>
#include <QObject>
#include <QStringList>
#include <memory>

class QThread;
class QWidget;

namespace orvane {

class LogoPicture;
class TJvLogFile;
class TfrmProcess;
class TfrmReplace;

// Runs RunBatch on a worker thread for the window, processing a picture per
// core ahead of the one whose turn it is. Lines and progress reach
// the progress dialog through the GUI thread's event queue; the replace
// question is asked modally on the GUI thread while the worker waits; the
// window never waits for the worker. The options are read from the window's
// SharedSettings before each picture.
class BatchController : public QObject {
    Q_OBJECT
public:
    // All references must outlive the controller. window is the parent of
    // the message boxes; it may be null.
    BatchController(SharedSettings& settings, TfrmProcess& process, TfrmReplace& replace, TJvLogFile& log,
                    QWidget* window = nullptr, QObject* parent = nullptr);
    // Stops a run in progress (answering a pending replace question with
    // Cancel) and waits for the worker.
    ~BatchController() override;

    // The logo of the logo watermark, taken by the run at its start.
    void setLogo(std::shared_ptr<const LogoPicture> logo);

    // Clears the abort request and starts a run over the sources in list
    // order; false (nothing done) while a run is going.
    bool start(const QStringList& sources, const QString& baseFolder);
    bool isRunning() const;
    // The Abort button: the run stops before its next picture.
    void requestAbort();
    bool abortPending() const;

    // Waits, processing events, until the run in progress has ended and
    // finished() has been emitted; false on timeout. For tests and shutdown.
    bool waitForFinished(int timeoutMs = 60000);

signals:
    // StartNo was raised by a renamed picture (already stored in SharedSettings).
    void startNoChanged(int newStartNo);
    // Filter held no choice and is now "None" (already stored in SharedSettings).
    void filterChangedToNone();
    // One picture of the list is done: written, skipped or failed, and why.
    void pictureDone(int index, orvane::PictureStatus status, const QString& reason);
    // A picture was written to the destination; the picture as written, in
    // the colours a screen shows (its profile applied).
    void pictureWritten(const QString& destination, const QImage& picture);
    // The run is over and both dialogs are hidden. The window reacts to the
    // outcome (see ReportRunOutcome).
    void finished(const orvane::RunResult& result);

private:
    class Observer;
    void onWorkerFinished();

    SharedSettings& m_settings;
    TfrmProcess& m_process;
    TfrmReplace& m_replace;
    TJvLogFile& m_log;
    QWidget* m_window;
    std::shared_ptr<const LogoPicture> m_logo;
    std::unique_ptr<Observer> m_observer;
    QThread* m_thread = nullptr;
    RunResult m_result;
};

// The window's usual reaction to a finished run: for Finished and Stopped
// the closing question (ClosingQuestionText) and, on Yes, the output folder
// opened with the desktop; for Failed and NoOutputFolder the error box with
// the message. Returns true when the output folder was asked to be opened.
bool ReportRunOutcome(QWidget* window, const RunResult& result);

// The closing question of a run that went through without failures.
QString FinishedQuestionText();
// The closing question for the run's result: the one above, or for a run
// stopped by the user or with failures, what became of the pictures.
QString ClosingQuestionText(const RunResult& result);

} // namespace orvane

Q_DECLARE_METATYPE(orvane::RunResult)
