#pragma once
// Shared by the main window's tests: a program folder of its own for every
// test, a stand-in for the person answering the standard dialogs, pictures
// written with real codecs, and the window opened as the program opens it.
#include "UrlCatcher.h"
#include "support/TestSupport.h"

#include "orvane/engine/JobSettings.h"
#include "orvane/engine/ProgramFolder.h"
#include "orvane/settings/Presets.h"
#include "orvane/ui/Prompts.h"
#include "orvane/ui/uMain.h"
#include "orvane/ui/uOutputPage.h"
#include "orvane/ui/uRenamePage.h"
#include "orvane/ui/uResizePage.h"
#include "orvane/ui/uWatermarkPage.h"
#include "orvane/ui/widgets/ColorSwatch.h"
#include "orvane/ui/widgets/FileEdit.h"
#include "orvane/ui/widgets/LinkLabel.h"
#include "orvane/ui/widgets/PictureView.h"
#include "orvane/ui/widgets/TMenuBtn.h"
#include "orvane/ui/widgets/TaskPane.h"
#include "orvane/ui/widgets/TopBar.h"

#include "imaging/PictureIO.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace maintest {

using dialogtest::UrlCatcher;

// Answers the standard dialogs from queues and records what was asked.
class ScriptedPrompts : public orvane::Prompts {
public:
    std::deque<bool> confirmAnswers;   // empty: No
    std::deque<QStringList> openAnswers;
    std::deque<QString> folderAnswers;
    std::deque<QString> fileAnswers;
    std::deque<QColor> colorAnswers;   // empty: cancelled
    std::function<bool(QFont&, QColor&)> fontAnswer;
    QStringList confirmations;
    QStringList errors;
    QStringList openFilters;
    QString openFolder;

    bool confirm(QWidget*, const QString& text) override
    {
        confirmations << text;
        if (confirmAnswers.empty())
            return false;
        const bool a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
    void error(QWidget*, const QString& text) override { errors << text; }
    QStringList openFiles(QWidget*, const QString&, const QString& folder, const QStringList& filters) override
    {
        openFilters = filters;
        openFolder = folder;
        if (openAnswers.empty())
            return {};
        QStringList a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    QString saveFile(QWidget*, const QString&, const QString&, const QStringList&, const QString&, int*) override
    {
        return {};
    }
    QString openFile(QWidget*, const QString&, const QString&, const QStringList&) override
    {
        if (fileAnswers.empty())
            return {};
        QString a = fileAnswers.front();
        fileAnswers.pop_front();
        return a;
    }
    QString folder(QWidget*, const QString&, const QString&) override
    {
        if (folderAnswers.empty())
            return {};
        QString a = folderAnswers.front();
        folderAnswers.pop_front();
        return a;
    }
    bool chooseFont(QWidget*, QFont& font, QColor& colour) override
    {
        return fontAnswer ? fontAnswer(font, colour) : false;
    }
    bool chooseColor(QWidget*, QColor& colour) override
    {
        if (colorAnswers.empty())
            return false;
        colour = colorAnswers.front();
        colorAnswers.pop_front();
        return true;
    }
};

// A file that ships with the program, as the source tree has it.
inline QImage shippedPicture(const char* name)
{
    try {
        return imaging::readPicture(QStringLiteral(ORVANE_SOURCE_DIR "/data/") + QLatin1String(name)).image;
    } catch (const std::exception&) {
        return QImage();
    }
}

// Waits until the condition holds, letting events run; false on timeout.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = testsupport::kWindowWaitMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Waits until the window is the one keyboard events and shortcuts go to.
inline bool hasKeyboard(QWidget& window)
{
    return waitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle() && window.isActiveWindow(); });
}

// Waits until the destination preview asked for last is shown.
inline bool waitForPreview(orvane::TfrmMain& w)
{
    return waitFor([&] { return !w.destinationPreviewPending(); }, 20000);
}

// A fresh program folder (with its Data folder and an output folder) named
// by ORVANE_HOME for the test's life, and the scripted prompts in force.
class MainTest : public ::testing::Test {
protected:
    testsupport::TempDir home;
    testsupport::TempDir pictures;
    ScriptedPrompts prompts;
    QString outputFolder;

    void SetUp() override
    {
        qputenv("ORVANE_HOME", home.path().toUtf8());
        QDir(home.path()).mkpath(QStringLiteral("Data"));
        outputFolder = home.file(QStringLiteral("out"));
        QDir().mkpath(outputFolder);
        orvane::setPrompts(&prompts);
    }
    void TearDown() override
    {
        orvane::setPrompts(nullptr);
        qunsetenv("ORVANE_HOME");
    }

    QString programFolder() const { return orvane::ProgramFolder(); }
    QString presetFile(const QString& name) const { return orvane::presetPath(programFolder(), name); }

    // Writes the current preset that the next window starts with.
    void writePreset(const QString& name, const std::function<void(orvane::JobSettings&)>& change)
    {
        orvane::JobSettings s = orvane::defaultJobSettings();
        s.OutputFolder = outputFolder;
        change(s);
        orvane::SavePreset(presetFile(name), s);
    }

    // A photo-like JPEG (or any format by extension) written with our codecs.
    QString photo(const QString& name, int w = 160, int h = 120, unsigned seed = 1)
    {
        const QString path = pictures.file(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        imaging::EncodingParams params;
        params.width = w;
        params.height = h;
        params.dpiX = params.dpiY = 96;
        EXPECT_TRUE(imaging::writePicture(testsupport::makePhotoLike(w, h, seed), params, path)) << path.toStdString();
        return path;
    }

    // The window as the program opens it: created, shown and active.
    std::unique_ptr<orvane::TfrmMain> openWindow()
    {
        auto w = std::make_unique<orvane::TfrmMain>();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get(), testsupport::kWindowWaitMs));
        EXPECT_TRUE(hasKeyboard(*w));
        QApplication::processEvents();
        if (w->spOutput->edtOutputFolder->text() != outputFolder)
            w->spOutput->edtOutputFolder->setText(outputFolder);
        return w;
    }
};

// Answers the next modal dialog once it is up: finds it and lets the
// function work it (fill fields, click a button). Gives up after ten seconds.
inline void whenModal(std::function<void(QWidget*)> work, int triesLeft = 500)
{
    QTimer::singleShot(20, [work = std::move(work), triesLeft]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal)
            work(modal);
        else if (triesLeft > 0)
            whenModal(std::move(work), triesLeft - 1);
    });
}

} // namespace maintest
