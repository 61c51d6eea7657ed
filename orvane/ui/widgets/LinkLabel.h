#pragma once
#include <QLabel>

namespace orvane {

// A text that acts as a link: hand cursor, underlined if asked, clicked by
// the left mouse button.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace orvane
