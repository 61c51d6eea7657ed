#include "uImageEditor.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumifix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumifix"));
    QApplication::setDesktopFileName(QStringLiteral("lumifix"));

    // The picture to edit is the first argument; further ones are ignored.
    const QStringList args = QApplication::arguments();
    lumifix::TfrmImageEditor editor(args.value(1));
    if (editor.terminateRequested())
        return 0;
    editor.show();
    return app.exec();
}
