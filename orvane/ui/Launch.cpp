#include "Launch.h"

#include "Prompts.h"

#include "orvane/engine/ProgramFolder.h"

#include "imaging/FileSystem.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {

bool OpenWithDesktop(QWidget* window, const QUrl& url, const QString& failure)
{
    if (QDesktopServices::openUrl(url))
        return true;
    prompts().error(window, failure);
    return false;
}

bool OpenPathWithDesktop(QWidget* window, const QString& path, const QString& failure)
{
    if (!imaging::pathExists(path)) {
        prompts().error(window, failure);
        return false;
    }
    return OpenWithDesktop(window, imaging::fileUrlOf(path), failure);
}

bool StartProgram(const QString& program, const QStringList& arguments)
{
    // Everything the new process needs is made before it is forked: between
    // fork and exec only calls that are safe in a copy of a process with
    // threads are made.
    std::vector<QByteArray> bytes{imaging::encodePath(program)};
    for (const QString& argument : arguments)
        bytes.push_back(imaging::encodePath(argument));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    // The program's start is reported through a pipe that closes itself
    // when exec succeeds; a failed exec writes its errno into it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // Twice forked, in a session of its own, so that it is nobody's
        // child here and outlives the window.
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int error = errno;
                [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
            }
            ::_exit(0);
        }
        ::execv(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return got == 0;
}

bool StartPictureEditor(QWidget* window, const QString& picture)
{
    const QString editor = ShippedFolder() + QStringLiteral("lumifix");
    if (StartProgram(editor, {picture}))
        return true;
    prompts().error(window, QStringLiteral("The picture editor %1 could not be started.")
                                .arg(QDir::toNativeSeparators(editor)));
    return false;
}

} // namespace orvane
