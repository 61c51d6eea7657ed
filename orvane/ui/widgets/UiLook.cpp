#include "UiLook.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

// The window's pictures live in a static library: their registration must be
// called for, or the linker leaves it out.
static void registerWindowPictures()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence this function at global scope.
    Q_INIT_RESOURCE(orvane);
}

namespace orvane::look {

QFont uiFont(int points, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Rounds instead of truncating: 8 points give 10.67, which becomes 11 and not 10.
    font.setPixelSize(int(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    return font;
}

QPixmap picture(const QString& name, int size)
{
    static const bool registered = (registerWindowPictures(), true);
    Q_UNUSED(registered);
    // Drawn for the screen's pixels: a screen scaled by two gets a picture
    // of twice the pixels, so it stays sharp.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QString path = QStringLiteral(":/orvane/") + name;
    if (!name.endsWith(QLatin1String(".svg"))) {
        // A bitmap may come with a version of twice the pixels beside it.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString twice = QStringLiteral(":/orvane/") + name.left(dot) + QStringLiteral("@2x") + name.mid(dot);
        if (ratio > 1.0 && QFile::exists(twice)) {
            QPixmap pixmap(twice);
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
        return QFile::exists(path) ? QPixmap(path) : QPixmap();
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QPixmap();
    QSize target = renderer.defaultSize();
    if (size > 0)
        target = target.scaled(size, size, Qt::KeepAspectRatio);
    QPixmap pixmap((QSizeF(target) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    return pixmap;
}

QString shortcutHint(const QString& hint, const QAction* action)
{
    const QKeySequence key = action ? action->shortcut() : QKeySequence();
    return key.isEmpty() ? hint : QStringLiteral("%1 (%2)").arg(hint, key.toString(QKeySequence::NativeText));
}

bool isActivationKey(const QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier;
}

void centreOnScreen(QWidget* window)
{
    const QWidget* parent = window->parentWidget();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame, not the client area, is centred, because move() also positions a window by its
    // frame.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace orvane::look
