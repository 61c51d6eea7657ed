#pragma once
#include <QWidget>

class QLabel;

namespace orvane {

class LinkLabel;

// The bar across the top of the main window: the title picture on the left
// and the two links on the right, both over a blue vertical gradient, with a
// thin line of the bar's light blue below.
class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(QWidget* parent = nullptr);

    QLabel* imgTitle = nullptr;
    LinkLabel* lbTutorial = nullptr;
    LinkLabel* lbAbout = nullptr;

    static constexpr int kHeight = 50;
    static constexpr int kLinkAreaWidth = 137;
    static constexpr int kLineHeight = 4;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane
