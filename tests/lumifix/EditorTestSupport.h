#pragma once
#include "lumifix/uImageEditor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <deque>
#include <optional>

namespace lumifixtest {

// Stands in for the user at the save dialog and records every message box.
class ScriptedPrompts : public lumifix::EditorPrompts {
public:
    std::deque<std::optional<lumifix::SaveAnswer>> answers;
    std::vector<lumifix::SaveRequest> requests;
    QStringList errors;

    std::optional<lumifix::SaveAnswer> askSavePath(QWidget*, const lumifix::SaveRequest& request) override
    {
        requests.push_back(request);
        if (answers.empty())
            return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    // The open dialog: the answers in turn (none left: cancel) and the filters it was shown with.
    std::deque<std::optional<QString>> openAnswers;
    std::vector<QStringList> openFilters;
    std::optional<QString> askOpenPath(QWidget*, const QString&, const QStringList& nameFilters) override
    {
        openFilters.push_back(nameFilters);
        if (openAnswers.empty())
            return std::nullopt;
        auto a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    // The question about changes not saved: the answers in turn (none left:
    // Cancel) and the picture names it was asked about.
    std::deque<lumifix::UnsavedAnswer> unsavedAnswers;
    QStringList unsavedAsked;
    lumifix::UnsavedAnswer askUnsavedChanges(QWidget*, const QString& pictureName) override
    {
        unsavedAsked << pictureName;
        if (unsavedAnswers.empty())
            return lumifix::UnsavedAnswer::Cancel;
        auto a = unsavedAnswers.front();
        unsavedAnswers.pop_front();
        return a;
    }
    void showError(QWidget*, const QString& message) override { errors << message; }
};

struct Editor {
    ScriptedPrompts* prompts = nullptr;
    std::unique_ptr<lumifix::TfrmImageEditor> window;
    lumifix::TfrmImageEditor* operator->() const { return window.get(); }
};

inline Editor openEditor(const QString& path)
{
    auto prompts = std::make_unique<ScriptedPrompts>();
    Editor e;
    e.prompts = prompts.get();
    e.window = std::make_unique<lumifix::TfrmImageEditor>(path, std::move(prompts));
    e.window->show();
    QApplication::processEvents();
    return e;
}

// Clicks the toolbar button of an action, as the user does.
inline void clickTool(lumifix::TfrmImageEditor& w, QAction* action)
{
    QWidget* button = w.ToolBarMain->widgetForAction(action);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Mouse events on the view's picture area, in viewport coordinates.
inline void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held,
                      std::optional<QPoint> global = std::nullopt)
{
    QMouseEvent event(type, QPointF(pos), QPointF(global ? *global : target->mapToGlobal(pos)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Press, a few moves with the button held, release.
inline void drag(QWidget* target, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(target, QEvent::MouseButtonPress, from, button, button);
    for (int step = 1; step <= 4; ++step)
        sendMouse(target, QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, button);
    sendMouse(target, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

// A picture whose every pixel differs, with varied alpha, so any misplaced
// pixel shows.
inline QImage numberedPicture(int w, int h, bool withAlpha = true)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba((x * 7 + y) & 0xFF, (y * 5 + 3) & 0xFF, (x + y * 11) & 0xFF,
                                     withAlpha ? (x * 13 + y * 3) & 0xFF : 255));
    return img;
}

inline bool samePixels(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

} // namespace lumifixtest
