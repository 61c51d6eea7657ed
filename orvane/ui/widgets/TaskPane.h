#pragma once
#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <vector>

class QAction;
class QLabel;
class QVBoxLayout;

namespace orvane {

// One entry of a task group: a glyph and a link-like caption bound to an
// action. It follows the action's enabled state and triggers it when
// clicked, or when it has the keyboard focus and Enter or Space is pressed;
// its caption is its own (the task pane words things differently from the
// menus) and is also what a screen reader reads. Its tool tip names the
// action's shortcut.
class TaskItem : public QAbstractButton {
    Q_OBJECT
public:
    TaskItem(const QString& caption, QAction* action, const QPixmap& glyph, QWidget* parent = nullptr);

    QString caption() const { return text(); }
    void setCaption(const QString& caption);
    QAction* action() const { return m_action; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void follow();
    QString m_hint;
    QAction* m_action;
    QPixmap m_glyph;
    bool m_hover = false;
};

// A group of the task pane: a header that folds the group away and opens it
// again, above its items.
class TaskGroup : public QWidget {
    Q_OBJECT
public:
    TaskGroup(const QString& title, QWidget* parent = nullptr);

    TaskItem* addItem(const QString& objectName, const QString& caption, QAction* action, const QPixmap& glyph);
    const std::vector<TaskItem*>& items() const { return m_items; }
    QString title() const { return m_title; }

    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    // The header, which takes the clicks that fold the group.
    QWidget* header() const { return m_header; }

private:
    friend class TaskGroupHeader;
    QString m_title;
    QWidget* m_header = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    std::vector<TaskItem*> m_items;
    bool m_collapsed = false;
};

// The task pane on the left of the main window: groups one below the other
// on the pane's blue.
class TaskPane : public QWidget {
    Q_OBJECT
public:
    explicit TaskPane(QWidget* parent = nullptr);
    TaskGroup* addGroup(const QString& objectName, const QString& title);
    const std::vector<TaskGroup*>& groups() const { return m_groups; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    std::vector<TaskGroup*> m_groups;
};

} // namespace orvane
