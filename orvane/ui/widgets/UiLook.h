#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QAction;
class QKeyEvent;
class QWidget;

namespace orvane {

// The window's colours, fonts and pictures in one place, so every part of the
// window looks the same.
namespace look {

inline const QColor topBar{0xB0, 0xCA, 0xFF};       // the top bar's light blue
inline const QColor gradientTop{0x02, 0x35, 0xCE};  // title and link areas
inline const QColor gradientBottom{0x32, 0x65, 0xFE};
inline const QColor taskPane{0x7E, 0xA7, 0xE4};
inline const QColor taskText{0x00, 0x51, 0xE7};
inline const QColor totalText{0x32, 0x65, 0xFE};

// The frame of a dialog: a title with the system menu and the close box,
// no minimize or maximize button, whatever the window manager would guess.
inline constexpr Qt::WindowFlags dialogFrame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
// A window that shows pictures or records may also fill the screen.
inline constexpr Qt::WindowFlags viewerFrame = dialogFrame | Qt::WindowMaximizeButtonHint;

// A font of the given size in points as a pixel size at 96 per inch, so it
// looks the same whatever the screen reports: "Tahoma 8" is 11 pixels of the
// default sans (Liberation Sans).
QFont uiFont(int points = 8, bool bold = false);

// A picture of the window's own resources (":/orvane/<name>"), drawn at
// size x size pixels when it is a scalable one; a null pixmap when missing.
QPixmap picture(const QString& name, int size = 0);

// A tool tip that names the action's key: "Preview (F5)"; the hint alone
// for an action without one.
QString shortcutHint(const QString& hint, const QAction* action);

// Space, Enter or Return without a modifier: the keys that run what has
// the keyboard focus (a link, a swatch, a task-pane command).
bool isActivationKey(const QKeyEvent* event);

// Places a window in the middle of its parent's screen (or the primary one).
void centreOnScreen(QWidget* window);

} // namespace look
} // namespace orvane
