/*
 * Cuts the button's face out of one picture that holds two glyphs and opens the pop-up menu from
 * the button's own clicked signal. The constructor must cut the halves before updateGlyph() builds
 * the icon from them. A click reaches dropDown(), which takes the position from menuPoint(), while
 * focus changes touch just the font.
 */
#include "TMenuBtn.h"

#include "UiLook.h"

#include <QMenu>

namespace orvane {

TMenuBtn::TMenuBtn(QWidget* parent) : QPushButton(parent)
{
    // Two glyphs side by side: normal and disabled.
    const QPixmap glyphs = look::picture(QStringLiteral("BIT.xpm"));
    if (!glyphs.isNull()) {
        // The width counts device pixels: a picture 32 wide gives two glyphs of 16, shown 8 wide
        // at ratio 2.
        const int w = glyphs.width() / 2;
        m_normal = glyphs.copy(0, 0, w, glyphs.height());
        m_disabled = glyphs.copy(w, 0, w, glyphs.height());
        m_normal.setDevicePixelRatio(glyphs.devicePixelRatio());
        m_disabled.setDevicePixelRatio(glyphs.devicePixelRatio());
    }
    setText(QString());
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, pal.color(QPalette::WindowText));
    setPalette(pal);
    updateGlyph();
    // The menu drops after the button's own click processing.
    connect(this, &QPushButton::clicked, this, &TMenuBtn::dropDown);
}

QPoint TMenuBtn::menuPoint() const
{
    return mapToGlobal(QPoint(0, height()));
}

void TMenuBtn::dropDown()
{
    if (m_menu)
        m_menu->popup(menuPoint());
}

void TMenuBtn::updateGlyph()
{
    QIcon icon;
    icon.addPixmap(m_normal, QIcon::Normal);
    icon.addPixmap(m_disabled, QIcon::Disabled);
    setIcon(icon);
    setIconSize(m_normal.deviceIndependentSize().toSize());
}

void TMenuBtn::focusInEvent(QFocusEvent* event)
{
    QFont f = font();
    f.setBold(true);
    setFont(f);
    QPushButton::focusInEvent(event);
}

void TMenuBtn::focusOutEvent(QFocusEvent* event)
{
    QFont f = font();
    f.setBold(false);
    setFont(f);
    QPushButton::focusOutEvent(event);
}


} // namespace orvane
