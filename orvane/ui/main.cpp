#include <QApplication>
#include <QLabel>

// Placeholder until the main window lands.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Orvane 3.0"));
    label.show();
    return app.exec();
}
