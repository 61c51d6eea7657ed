/*
 * A click on the button runs browse(), which asks the prompts for a path and, if it gets one, sets
 * the text and then emits browsed().
 */
#include "FileEdit.h"

#include "orvane/ui/Prompts.h"

#include <QFileInfo>
#include <QToolButton>

namespace orvane {

FileEdit::FileEdit(Kind kind, QWidget* parent) : QLineEdit(parent), m_kind(kind)
{
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("btnBrowse"));
    m_button->setText(QStringLiteral("..."));
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(kind == Kind::File ? QStringLiteral("Browse for a file") : QStringLiteral("Browse for a folder"));
    connect(m_button, &QToolButton::clicked, this, &FileEdit::browse);
    setTextMargins(0, 0, 22, 0);
}

void FileEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    // The button is a square 2 pixels inside the top, right and bottom edges: in a 24-pixel-high
    // box h is 20 and x is width() - 22.
    const int h = height() - 4;
    m_button->setGeometry(width() - h - 2, 2, h, h);
}

void FileEdit::browse()
{
    QString start = text();
    if (m_kind == Kind::File && !start.isEmpty())
        start = QFileInfo(start).absolutePath();
    const QString chosen = m_kind == Kind::File ? prompts().openFile(this, m_title, start, m_filters)
                                                : prompts().folder(this, m_title, start);
    if (chosen.isEmpty())
        return;
    // The flag is true only while setText() runs, so a slot on textChanged can tell a picked path
    // from a typed one.
    m_browsing = true;
    setText(chosen);
    m_browsing = false;
    emit browsed(chosen);
}

} // namespace orvane
