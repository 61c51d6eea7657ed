/*
 * The setters store a value and schedule a repaint with update(), and paintEvent() draws
 * everything afresh from those fields. It paints in layers, each over the one before: background,
 * filled part, frame, caption. The caption keeps its placeholders in m_caption and is expanded on
 * each call of text(), so a new position shows without setting the caption again.
 */
#include "GradientProgressBar.h"

#include <QLinearGradient>
#include <QPainter>

namespace orvane {

// One pass from left to right, and inserted text is not scanned again: "[%d%%]" with 42 gives
// "[42%]". A "%" before another character, or at the very end, is copied as it stands.
QString expandProgressCaption(const QString& caption, int percent)
{
    QString out;
    out.reserve(caption.size() + 3);
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('%') && i + 1 < caption.size()) {
            const QChar next = caption[i + 1];
            if (next == QLatin1Char('d')) {
                out += QString::number(percent);
                ++i;
                continue;
            }
            if (next == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += caption[i];
    }
    return out;
}

GradientProgressBar::GradientProgressBar(QWidget* parent) : QWidget(parent)
{
    // Qt does not erase the background for this widget, so paintEvent() has to cover its whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GradientProgressBar::setPosition(int percent)
{
    if (percent < 0 || percent > 100 || percent == m_position)
        return;
    m_position = percent;
    update();
    emit positionChanged(percent);
}

void GradientProgressBar::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

QString GradientProgressBar::text() const
{
    return expandProgressCaption(m_caption, m_position);
}

void GradientProgressBar::setBarColors(const QColor& top, const QColor& bottom)
{
    m_barTop = top;
    m_barBottom = bottom;
    update();
}

void GradientProgressBar::setBackColors(const QColor& top, const QColor& bottom)
{
    m_backTop = top;
    m_backBottom = bottom;
    update();
}

void GradientProgressBar::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

QSize GradientProgressBar::sizeHint() const
{
    return {369, 20};
}

QSize GradientProgressBar::minimumSizeHint() const
{
    return {60, 20};
}

void GradientProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    QLinearGradient back(r.topLeft(), r.bottomLeft());
    back.setColorAt(0, m_backTop);
    back.setColorAt(1, m_backBottom);
    p.fillRect(r, back);

    const QRect inner = r.adjusted(1, 1, -1, -1);
    // Adding 50 rounds to the nearest pixel: 198 pixels at 42 percent give (8316 + 50) / 100 = 83.
    // The product is taken in 64 bits so that it cannot overflow.
    const int filled = int((qint64(inner.width()) * m_position + 50) / 100);
    if (filled > 0) {
        QLinearGradient bar(inner.topLeft(), inner.bottomLeft());
        bar.setColorAt(0, m_barTop);
        bar.setColorAt(1, m_barBottom);
        p.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), bar);
    }
    p.setPen(QColor(64, 64, 64));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is shrunk
    // to keep the right and bottom edges visible.
    p.drawRect(r.adjusted(0, 0, -1, -1));

    const QString shown = text();
    if (!shown.isEmpty()) {
        // A one-pixel dark halo keeps the white caption readable over yellow.
        p.setPen(QColor(0, 0, 0, 140));
        p.drawText(r.translated(1, 1), Qt::AlignCenter, shown);
        p.setPen(m_textColor);
        p.drawText(r, Qt::AlignCenter, shown);
    }
}

} // namespace orvane
