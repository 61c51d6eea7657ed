#pragma once
#include <QPushButton>

class QMenu;

namespace orvane {

// A small push button that drops down its pop-up menu below itself. Its face
// is the glyph "BIT" of the window's pictures (a normal and a disabled
// image side by side) with no caption; the font turns bold while it has the
// focus.
class TMenuBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TMenuBtn(QWidget* parent = nullptr);

    void setPopupMenu(QMenu* menu) { m_menu = menu; }
    QMenu* popupMenu() const { return m_menu; }

    // The screen point the menu opens at: the button's bottom-left corner.
    QPoint menuPoint() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void dropDown();
    void updateGlyph();

    QMenu* m_menu = nullptr;
    QPixmap m_normal;
    QPixmap m_disabled;
};

} // namespace orvane
