#pragma once
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QSpinBox;
class QWidget;

namespace orvane {

// The small pieces every option page is built from, so the pages look alike.
namespace form {

// Gives the widget its documented name (also its objectName).
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* caption(QWidget* parent, const char* name, const QString& text);
QComboBox* choiceBox(QWidget* parent, const char* name, const QStringList& items, int minWidth = 0);
// The range comes from the option the field is bound to.
QSpinBox* spinField(QWidget* parent, const char* name, int width = 64);
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text);
// The grid of an option page, with the pages' margins and spacing.
QGridLayout* pageGrid(QWidget* page);

} // namespace form
} // namespace orvane
