#include "UiLook.h"

#include <QAction>
#include <QFile>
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
    Q_INIT_RESOURCE(orvane);
}

namespace orvane::look {

QFont uiFont(int points, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(int(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    return font;
}

QPixmap picture(const QString& name, int size)
{
    static const bool registered = (registerWindowPictures(), true);
    Q_UNUSED(registered);
    const QString path = QStringLiteral(":/orvane/") + name;
    if (!QFile::exists(path))
        return QPixmap();
    if (!name.endsWith(QLatin1String(".svg")))
        return QPixmap(path);
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QPixmap();
    QSize target = renderer.defaultSize();
    if (size > 0)
        target = target.scaled(size, size, Qt::KeepAspectRatio);
    QPixmap pixmap(target);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QString shortcutHint(const QString& hint, const QAction* action)
{
    const QKeySequence key = action ? action->shortcut() : QKeySequence();
    return key.isEmpty() ? hint : QStringLiteral("%1 (%2)").arg(hint, key.toString(QKeySequence::NativeText));
}

void centreOnScreen(QWidget* window)
{
    const QWidget* parent = window->parentWidget();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace orvane::look
