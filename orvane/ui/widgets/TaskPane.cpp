/*
 * Draws and runs a column of foldable groups whose entries stand for actions. TaskPane stacks
 * groups, a TaskGroup puts a header above a body, and addItem() fills that body with TaskItems.
 * State flows from an action to its item through follow(), and a click or key press flows back
 * through the clicked signal to trigger(). A click on the header goes to the group's
 * setCollapsed(), which hides the body and has the header repainted. Child widgets belong to their
 * Qt parents; the vectors just keep them in the order added.
 */
#include "TaskPane.h"

#include "UiLook.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvane {

namespace {
const QColor headerLeft(0xFF, 0xFF, 0xFF);
const QColor headerRight(0xC6, 0xD3, 0xF7);
const QColor bodyColor(0xD6, 0xDF, 0xF7);
const QColor hoverText(0x42, 0x8E, 0xFF);
constexpr int headerHeight = 25;
constexpr int itemHeight = 20;
} // namespace

// ---- TaskItem ----------------------------------------------------------------

TaskItem::TaskItem(const QString& caption, QAction* action, const QPixmap& glyph, QWidget* parent)
    : QAbstractButton(parent), m_hint(caption), m_action(action), m_glyph(glyph)
{
    setText(caption);
    setFont(look::uiFont(8));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(itemHeight);
    if (m_action) {
        connect(m_action, &QAction::changed, this, &TaskItem::follow);
        // The action is the context object of this connection, so the lambda is dropped when
        // either the item or the action is destroyed.
        connect(this, &QAbstractButton::clicked, m_action, [this] {
            if (m_action->isEnabled())
                m_action->trigger();
        });
    }
    // The changed signal reports later changes only, so the first enabled state and tool tip are
    // taken here.
    follow();
}

// Leaves m_hint alone, so the tool tip keeps the caption given at construction. The size hint
// depends on the text's width, hence updateGeometry() as well as a repaint.
void TaskItem::setCaption(const QString& caption)
{
    if (caption == text())
        return;
    setText(caption);
    updateGeometry();
    update();
}

void TaskItem::follow()
{
    // An item without an action stays enabled. The tool tip is built again too, because the
    // action's shortcut may be what changed.
    setEnabled(!m_action || m_action->isEnabled());
    setToolTip(look::shortcutHint(m_hint, m_action));
    update();
}

QSize TaskItem::sizeHint() const
{
    // 22 pixels for the glyph column, the text, and 4 to spare: a caption 60 pixels wide asks for
    // 86 by 20. The 22 must match the offset in paintEvent().
    return QSize(22 + fontMetrics().horizontalAdvance(text()) + 4, itemHeight);
}

void TaskItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    int x = 0;
    if (!m_glyph.isNull()) {
        // Centred by logical height, so a glyph for a dense screen sits right too: 16 high in an
        // item of 20 starts at 2.
        const int y = (height() - int(m_glyph.deviceIndependentSize().height())) / 2;
        painter.setOpacity(isEnabled() ? 1.0 : 0.4);
        painter.drawPixmap(x, y, m_glyph);
        painter.setOpacity(1.0);
    }
    // The text starts here even without a glyph, so captions in a group line up.
    x += 22;
    const bool lit = (m_hover || hasFocus()) && isEnabled();
    QFont f = font();
    f.setUnderline(lit);
    painter.setFont(f);
    QColor c = look::taskText;
    if (!isEnabled())
        c = QColor(0x8D, 0xA3, 0xD6);
    else if (lit)
        c = hoverText;
    painter.setPen(c);
    const QRect textRect(x, 0, width() - x, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) {
        // The keyboard's place, drawn as the desktop draws a focused link.
        QRect frame = painter.boundingRect(textRect, Qt::AlignVCenter | Qt::AlignLeft, text()).adjusted(-2, 0, 2, 0);
        // A one-pixel outline reaches one pixel past its rectangle on the right and bottom, so the
        // limit is one less there, or a long caption's frame would lose those sides.
        frame = frame.intersected(rect().adjusted(0, 0, -1, -1));
        painter.setPen(QPen(c, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    }
}

void TaskItem::keyPressEvent(QKeyEvent* event)
{
    // Space is the button's own; Enter acts too, as it does on a link.
    if (look::isActivationKey(event) && event->key() != Qt::Key_Space) {
        // Goes through click() so that the keyboard takes the same path to the action as the
        // mouse. Returning here keeps the base class from handling the key again.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TaskItem::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TaskItem::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- TaskGroup -----------------------------------------------------------------

class TaskGroupHeader : public QWidget {
public:
    explicit TaskGroupHeader(TaskGroup* group) : QWidget(group), m_group(group)
    {
        setFixedHeight(headerHeight);
        setCursor(Qt::PointingHandCursor);
        setFont(look::uiFont(10, true));
        setToolTip(QStringLiteral("Click to see connection options"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF r = QRectF(rect()).adjusted(0, 0, 0, 1);
        shape.moveTo(r.bottomLeft());
        shape.lineTo(r.left(), r.top() + 4);
        shape.quadTo(r.topLeft(), QPointF(r.left() + 4, r.top()));
        shape.lineTo(r.right() - 4, r.top());
        shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + 4));
        shape.lineTo(r.bottomRight());
        shape.closeSubpath();
        QLinearGradient fill(r.topLeft(), r.topRight());
        fill.setColorAt(0, headerLeft);
        fill.setColorAt(1, headerRight);
        painter.fillPath(shape, fill);

        painter.setPen(m_hover ? hoverText : look::taskText);
        painter.setFont(font());
        // The 26 pixels kept free on the right hold the fold button: its centre is 13 from the
        // edge and its radius 8.5, so it begins 21.5 from the edge. A long title is clipped before
        // it.
        painter.drawText(rect().adjusted(10, 0, -26, 0), Qt::AlignVCenter | Qt::AlignLeft, m_group->title());

        // The fold button: a round knob with a chevron pointing where the group goes.
        const QPointF c(width() - 13.0, height() / 2.0);
        painter.setPen(QPen(QColor(0xB4, 0xC4, 0xEC), 1));
        painter.setBrush(Qt::white);
        painter.drawEllipse(c, 8.5, 8.5);
        painter.setPen(QPen(m_hover ? hoverText : look::taskText, 1.6));
        painter.setBrush(Qt::NoBrush);
        // Two stacked chevrons: up while the group is open (click folds it), down while folded.
        const double dir = m_group->isCollapsed() ? 1.0 : -1.0;
        for (int k = 0; k < 2; ++k) {
            // In a header 25 high the centre is 12.5, so the chevrons sit at 10.5 and 14.5. While
            // the group is open dir is -1: the first has its ends at 12.25 and its tip at 8.75,
            // which points up.
            const double y = c.y() - 2.0 + k * 4.0;
            QPolygonF chevron;
            chevron << QPointF(c.x() - 3.5, y - dir * 1.75) << QPointF(c.x(), y + dir * 1.75)
                    << QPointF(c.x() + 3.5, y - dir * 1.75);
            painter.drawPolyline(chevron);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing outside the header leaves the group as it was, so a press can be taken back by
        // dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_group->setCollapsed(!m_group->isCollapsed());
    }
    void enterEvent(QEnterEvent*) override
    {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        m_hover = false;
        update();
    }

private:
    TaskGroup* m_group;
    bool m_hover = false;
};

namespace {
class TaskGroupBody : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), bodyColor);
        painter.setPen(Qt::white);
        // The top edge is moved one pixel above the widget, where it is clipped: the white outline
        // shows on the left, right and bottom, and the body joins the header without a line.
        painter.drawRect(rect().adjusted(0, -1, -1, -1));
    }
};
} // namespace

TaskGroup::TaskGroup(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new TaskGroupHeader(this);
    m_header->setObjectName(QStringLiteral("header"));
    m_body = new TaskGroupBody(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(10, 6, 6, 6);
    m_bodyLayout->setSpacing(1);
    layout->addWidget(m_header);
    layout->addWidget(m_body);
}

TaskItem* TaskGroup::addItem(const QString& objectName, const QString& caption, QAction* action, const QPixmap& glyph)
{
    auto* item = new TaskItem(caption, action, glyph, m_body);
    item->setObjectName(objectName);
    m_bodyLayout->addWidget(item);
    m_items.push_back(item);
    return item;
}

void TaskGroup::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    // The layout gives a hidden widget no space, so the groups below move up. The items stay in
    // m_items and return with the body.
    m_body->setVisible(!collapsed);
    m_header->update();
}

// ---- TaskPane ------------------------------------------------------------------

TaskPane::TaskPane(QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(15);
    // This stretch takes the spare height and keeps the groups at the top. It has to stay the last
    // entry, as addGroup() counts on it.
    m_layout->addStretch(1);
}

TaskGroup* TaskPane::addGroup(const QString& objectName, const QString& title)
{
    auto* group = new TaskGroup(title, this);
    group->setObjectName(objectName);
    // Inserts before the closing stretch: the first group finds a count of 1 and goes to 0, the
    // second finds 2 and goes to 1.
    m_layout->insertWidget(m_layout->count() - 1, group);
    m_groups.push_back(group);
    return group;
}

void TaskPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), look::taskPane);
}

} // namespace orvane
