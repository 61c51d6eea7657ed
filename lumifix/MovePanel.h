#pragma once
#include <QLabel>
#include <QPoint>

namespace lumifix {

// A title strip that drags its parent: pressing the left button on it and
// moving the mouse moves the parent by the distance the cursor travelled on
// the screen. Its own mouse signals are raised after that handling.
class TMovePanel : public QLabel {
    Q_OBJECT
public:
    explicit TMovePanel(QWidget* parent = nullptr);
    bool isDragging() const { return m_dragging; }

signals:
    void mousePressed(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
    QPoint m_last;  // screen position of the cursor at the last step
};

} // namespace lumifix
