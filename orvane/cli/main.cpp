#include "BatchCli.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    // --info reads headers only and draws nothing, so no GUI application (and
    // no platform plugin, whose start-up warnings would mix with the error
    // lines on stderr). Commands that draw text watermarks will need a
    // QGuiApplication on the offscreen platform.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-batch"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    const int status = orvane::cli::runCommandLine(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return status;
}
