#include "EditorIO.h"
#include "uImageEditor.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // QApplication takes its own options (-platform, ...) out of argv and
    // leaves the bytes of the others as they are.
    QApplication app(argc, argv);
    const QString picture = lumifix::pictureArgument(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumifix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumifix"));
    QApplication::setDesktopFileName(QStringLiteral("lumifix"));

    // The picture to edit is the first argument; further ones are ignored.
    lumifix::TfrmImageEditor editor(picture);
    if (editor.terminateRequested())
        return 0;
    editor.show();
    return app.exec();
}
