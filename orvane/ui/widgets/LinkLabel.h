#pragma once
#include <QLabel>

namespace orvane {

// A text that acts as a link: hand cursor, underlined if asked, clicked by
// the left mouse button, or by Enter or Space while it has the keyboard
// focus (Tab reaches it).
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane
