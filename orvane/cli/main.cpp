#include "BatchCli.h"
#include "ProcessCommand.h"
#include "imaging/FileSystem.h"
#include "orvane/engine/PictureMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int)
{
    // The first Ctrl+C finishes the current picture and stops; a second one
    // ends the program at once.
    if (interrupted.exchange(true))
        std::_Exit(130);
}

// Qt's own start-up chatter (a missing XDG_RUNTIME_DIR on a server, font
// cache notes) is not for the user of a command line; our messages are
// written to the streams directly.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs(message.toLocal8Bit().constData(), stderr);
        std::abort();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    // Arguments are bytes; file names among them need not be UTF-8.
    for (int i = 1; i < argc; ++i)
        arguments << imaging::decodePath(QByteArray(argv[i]));
    qInstallMessageHandler(quietQtMessages);
    orvane::KeepPictureMemoryForReuse();

    // Processing draws text watermarks and needs fonts: a GUI application on
    // the offscreen platform, so no display is needed. --info reads headers only.
    std::unique_ptr<QCoreApplication> app;
    if (orvane::cli::needsGuiApplication(arguments)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("orvane-batch"));
    std::signal(SIGINT, onInterrupt);

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);

    orvane::cli::ProcessEnvironment env;
    env.interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    env.abort = &interrupted;
    env.readLine = []() -> QString {
        std::string line;
        if (!std::getline(std::cin, line))
            return QString();
        return QString::fromLocal8Bit(line);
    };
    env.readAllInput = [] {
        QFile in;
        return in.open(stdin, QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const int status = orvane::cli::runCommandLine(arguments, out, err, env);
    out.flush();
    err.flush();
    return status;
}
