/*
 * Makes the captions, boxes and page grids of the option pages with one common look. Each control
 * gets its parent and object name here, and the caller places it in a layout.
 */
#include "FormParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

namespace orvane::form {

QLabel* caption(QWidget* parent, const char* name, const QString& text)
{
    auto* l = named(new QLabel(text, parent), name);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QComboBox* choiceBox(QWidget* parent, const char* name, const QStringList& items, int minWidth)
{
    auto* c = named(new QComboBox(parent), name);
    c->addItems(items);
    c->setMaxVisibleItems(20);
    // Zero, the default, leaves the minimum width to Qt.
    if (minWidth > 0)
        c->setMinimumWidth(minWidth);
    // The size hint then ignores the length of the items, so a long entry cannot widen the page.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QSpinBox* spinField(QWidget* parent, const char* name, int width)
{
    auto* s = named(new QSpinBox(parent), name);
    s->setFixedWidth(width);
    s->setAlignment(Qt::AlignRight);
    return s;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text)
{
    return named(new QCheckBox(text, parent), name);
}

QGridLayout* pageGrid(QWidget* page)
{
    // Passing the page installs the grid as its layout, so the page must not have one yet.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    // A page taller than its rows (the window made taller) keeps them together at the top.
    grid->setAlignment(Qt::AlignTop);
    return grid;
}

} // namespace orvane::form
