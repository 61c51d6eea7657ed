#include "SingleInstance.h"
#include "uMain.h"
#include "widgets/UiLook.h"
#include "orvane/engine/PictureMemory.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    // A second Orvane hands over to the first and ends before it creates a
    // window or touches a file.
    orvane::SingleInstance guard;
    if (guard.handOverToRunningInstance())
        return 0;
    if (!guard.listen() && guard.handOverToRunningInstance())
        return 0;

    QApplication::setApplicationName(QStringLiteral("Orvane"));
    orvane::KeepPictureMemoryForReuse();
    QApplication::setFont(orvane::look::uiFont(8));

    orvane::TfrmMain window;
    QObject::connect(&guard, &orvane::SingleInstance::activationRequested, &window,
                     &orvane::TfrmMain::restoreAndRaise);
    window.show();
    return app.exec();
}
