#pragma once
#include "orvane/engine/BatchRun.h"
#include "orvane/engine/JobSettings.h"
#include "orvane/engine/Watermark.h"

#include <QObject>
#include <QString>
#include <memory>

class QThread;

namespace orvane {

class LogoPicture;

// The single-picture preview, run by whoever shows one. The preview files
// are shared by every preview of the program, so one runs at a time.
PreviewResult RunPreview(const QString& sourcePath, const QString& baseFolder, const JobSettings& settings,
                         const LogoPicture* logo, WatermarkContext* watermark);

// Runs the destination preview off the GUI thread. One preview runs at a
// time; a request made meanwhile waits, and a newer one replaces it. Every
// request has a number, and only the result of the newest request is
// delivered, so what is shown always follows the latest options.
class PreviewWorker : public QObject {
    Q_OBJECT
public:
    explicit PreviewWorker(QObject* parent = nullptr);
    // Waits for a preview in progress; its result is dropped.
    ~PreviewWorker() override;

    // Asks for a preview with these options; returns the request's number.
    int request(const QString& sourcePath, const QString& baseFolder, const JobSettings& settings,
                std::shared_ptr<const LogoPicture> logo);
    // Drops every request made so far: nothing is delivered for them.
    void cancel();
    // Whether a requested result has yet to be delivered.
    bool isPending() const { return m_delivered < m_latest; }
    int latestRequest() const { return m_latest; }

signals:
    void finished(int request, const orvane::PreviewResult& result);
    void failed(int request, const QString& message);

private:
    struct Job {
        int number = 0;
        QString sourcePath;
        QString baseFolder;
        JobSettings settings;
        std::shared_ptr<const LogoPicture> logo;
    };
    void startJob(Job job);
    void jobDone();

    QThread* m_thread = nullptr;
    // The previews' own random source and text masks, kept from one to the next.
    WatermarkContext m_watermark;
    std::unique_ptr<Job> m_waiting;
    int m_latest = 0;
    int m_delivered = 0;
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::PreviewResult)
