#pragma once
#include <QString>
#include <QStringList>

class QUrl;
class QWidget;

namespace orvane {

// Starting what lies outside the program: the desktop's own program for a
// file, a folder or an address, and the picture editor. A start that fails
// says so in the error box, with the message given; nothing is waited for.

// Opens the address with the desktop's program for it; false (and the
// message shown) when none took it.
bool OpenWithDesktop(QWidget* window, const QUrl& url, const QString& failure);

// Opens a local file or folder with the desktop; a missing one is not handed
// on and gets the message as well.
bool OpenPathWithDesktop(QWidget* window, const QString& path, const QString& failure);

// Starts a program and does not wait for it; it is not this program's child
// once started. Each argument reaches it as the bytes it stands for
// (imaging::encodePath), so a file name that is not UTF-8 arrives whole,
// where Qt would pass it as text. False when it could not be started.
bool StartProgram(const QString& program, const QStringList& arguments);

// Starts the picture editor that lies beside the program on the picture,
// whose path is one argument read by no shell.
bool StartPictureEditor(QWidget* window, const QString& picture);

} // namespace orvane
