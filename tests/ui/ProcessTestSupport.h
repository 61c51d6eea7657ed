#pragma once
// Helpers shared by the tests of the batch dialogs: a scripted person
// answering the standard dialogs, modal dialogs answered from a timer, and
// real JPEG sources in a temporary program folder.
#include "orvane/engine/JobSettings.h"
#include "orvane/ui/Prompts.h"
#include "support/TestSupport.h"

#include "imaging/EncodingParams.h"
#include "imaging/PictureIO.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace dialogtest {

// Stands in for the person answering the standard dialogs: confirmations
// are answered from a queue (No when it is empty), every text asked or shown
// is recorded.
class ScriptedPrompts : public orvane::Prompts {
public:
    ScriptedPrompts() { orvane::setPrompts(this); }
    ~ScriptedPrompts() override { orvane::setPrompts(nullptr); }

    std::deque<bool> confirmAnswers;
    QStringList confirmTexts;
    QStringList errorTexts;
    QString savePath;      // what the save dialog returns
    int saveFilter = 0;    // and the filter chosen in it
    QStringList saveFilters;
    QString saveSuffix;

    bool confirm(QWidget*, const QString& text) override
    {
        confirmTexts << text;
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    void error(QWidget*, const QString& text) override { errorTexts << text; }
    QStringList openFiles(QWidget*, const QString&, const QString&, const QStringList&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QStringList& filters, const QString& suffix,
                     int* selectedFilter) override
    {
        saveFilters = filters;
        saveSuffix = suffix;
        if (selectedFilter)
            *selectedFilter = saveFilter;
        return savePath;
    }
    QString openFile(QWidget*, const QString&, const QString&, const QStringList&) override { return {}; }
    QString folder(QWidget*, const QString&, const QString&) override { return {}; }
    bool chooseFont(QWidget*, QFont&, QColor&) override { return false; }
    bool chooseColor(QWidget*, QColor&) override { return false; }
};

// Runs action on the next modal widget as soon as one is active.
inline void whenModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

// A program folder of its own: ORVANE_HOME points at it while the object lives.
class ProgramHome {
public:
    ProgramHome()
    {
        m_previous = qgetenv("ORVANE_HOME");
        qputenv("ORVANE_HOME", (m_dir.path() + QLatin1Char('/')).toUtf8());
    }
    ~ProgramHome() { qputenv("ORVANE_HOME", m_previous); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.file(name); }

private:
    testsupport::TempDir m_dir;
    QByteArray m_previous;
};

// Writes a photo-like JPEG through our codec and returns its path.
inline QString writeJpeg(const QString& path, int width, int height, unsigned seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    imaging::EncodingParams params;
    params.fileType = imaging::FileType::JPEG;
    params.width = width;
    params.height = height;
    params.jpegQuality = 85;
    if (!imaging::writePicture(testsupport::makePhotoLike(width, height, seed), params, path))
        return {};
    return path;
}

// The index of an output format by the start of its choice text ("PNG", "JPG", ...).
inline int outputFormatIndex(const QString& prefix)
{
    const QStringList& list = orvane::choices::OutputFormat();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].startsWith(prefix))
            return i;
    return -1;
}

} // namespace dialogtest
