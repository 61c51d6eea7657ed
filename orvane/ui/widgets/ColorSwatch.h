#pragma once
#include <QColor>
#include <QFrame>

namespace orvane {

// The colours of the settings are one integer with red in the low byte,
// green in the middle and blue in the high byte.
QColor colorOfBgr(int bgr);
int bgrOfColor(const QColor& color);

// A framed rectangle filled with one colour; pressing it, or Space or Enter
// while it has the keyboard focus, asks for another (the owner opens the
// colour dialog).
class ColorSwatch : public QFrame {
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // What the swatch is for, as its tool tip and for a screen reader.
    void setToolTipAndName(const QString& text);

    QSize sizeHint() const override { return QSize(40, 19); }

signals:
    void pressed();
    // The colour shown changed (setColor with another colour).
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor m_color = Qt::white;
};

} // namespace orvane
