/*
 * Lays out the strip at the top of the window and paints its background. The constructor places
 * the title picture and the link area as child widgets, while paintEvent draws behind them on each
 * repaint. The two halves agree through kLineHeight: the layout leaves that many pixels free at
 * the bottom, and the gradient stops at the same height.
 */
#include "TopBar.h"

#include "LinkLabel.h"
#include "UiLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace orvane {

TopBar::TopBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    // With kHeight 50 and this bottom margin of 4, the children get 46 pixels and never cover the
    // line.
    layout->setContentsMargins(0, 0, 0, kLineHeight);
    layout->setSpacing(0);

    imgTitle = new QLabel(this);
    imgTitle->setObjectName(QStringLiteral("imgTitle"));
    imgTitle->setPixmap(look::picture(QStringLiteral("title.svg")));
    imgTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(imgTitle, 0);
    // Takes up the spare width, which pushes the link area to the right edge.
    layout->addStretch(1);

    auto* links = new QWidget(this);
    links->setObjectName(QStringLiteral("plLinks"));
    links->setFixedWidth(kLinkAreaWidth);
    auto* linkLayout = new QHBoxLayout(links);
    linkLayout->setContentsMargins(8, 0, 12, 0);
    linkLayout->setSpacing(6);
    const QString white = QStringLiteral("color: white;");
    lbTutorial = new LinkLabel(QStringLiteral("Tutorial"), links);
    lbTutorial->setObjectName(QStringLiteral("lbTutorial"));
    auto* bar = new QLabel(QStringLiteral("|"), links);
    lbAbout = new LinkLabel(QStringLiteral("About..."), links);
    lbAbout->setObjectName(QStringLiteral("lbAbout"));
    // The casts give the braced list one element type; mixed LinkLabel and QLabel pointers would
    // not compile here.
    for (QLabel* l : {static_cast<QLabel*>(lbTutorial), bar, static_cast<QLabel*>(lbAbout)}) {
        l->setStyleSheet(white);
        l->setFont(look::uiFont(8, true));
    }
    linkLayout->addStretch(1);
    linkLayout->addWidget(lbTutorial);
    linkLayout->addWidget(bar);
    linkLayout->addWidget(lbAbout);
    layout->addWidget(links, 0);
}

void TopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole widget is filled first and the gradient goes over it, so the line is what stays
    // uncovered.
    painter.fillRect(rect(), look::topBar);
    const QRect band(0, 0, width(), height() - kLineHeight);
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    gradient.setColorAt(0, look::gradientTop);
    gradient.setColorAt(1, look::gradientBottom);
    painter.fillRect(band, gradient);
}

} // namespace orvane
