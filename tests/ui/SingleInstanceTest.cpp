/*
 * Checks that only one program runs per socket name: a later instance connects to the first, asks
 * it to come forward and ends. The guard tests use socket paths in temporary folders and run the
 * client side on a second thread, since the listening side needs this thread's event loop. The
 * window tests cover what the request leads to, restoring the window and its modal dialog, and
 * finally start the built program twice as separate processes. A guard is expected to try the
 * hand-over first and to call listen only when that fails.
 */
#include "MainTestSupport.h"

#include "orvane/ui/SingleInstance.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace orvane;
using namespace maintest;

namespace {

// A socket file that nothing listens on, as a crashed instance leaves behind.
bool makeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // Using >= keeps one byte for the terminating zero, which the zeroed address supplies. On
    // Linux the field has 108 bytes, so a path may have at most 107.
    if (std::size_t(bytes.size()) >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    // bind creates the socket file, and closing the descriptor does not remove it. As listen was
    // never called, a later connect finds the file but is refused.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

// Runs the hand-over on another thread while this one serves the events of
// the listening instance.
bool handOverFromAnotherThread(const QString& name)
{
    // launch::async is required: a deferred task would never become ready and the loop below would
    // not end. The guard is created inside the lambda so that it belongs to the worker thread.
    auto result = std::async(std::launch::async, [name] { return SingleInstance(name).handOverToRunningInstance(); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QApplication::processEvents();
    return result.get();
}

} // namespace

TEST(SingleInstance, NameCarriesTheGuidAndTheUser)
{
    const QString name = SingleInstance::serverName();
    EXPECT_TRUE(name.contains(QStringLiteral("{CAF49BBB-AF40-4FDE-8757-51D5AEB5BBBF}-")));
    EXPECT_FALSE(name.endsWith(QLatin1Char('-'))) << "the user name follows the GUID";
}

TEST(SingleInstance, ASecondInstanceHandsOverToTheFirst)
{
    testsupport::TempDir dir;
    // The full path serves as the name, which keeps the socket inside the temporary folder and
    // apart from a program the user has running.
    const QString name = dir.file(QStringLiteral("guard"));
    SingleInstance first(name);
    EXPECT_FALSE(SingleInstance(name).handOverToRunningInstance(200)) << "nobody listens yet";
    ASSERT_TRUE(first.listen());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    EXPECT_TRUE(handOverFromAnotherThread(name));
    // The signal may come after the client has finished, so the test goes on serving events until
    // it has been counted.
    ASSERT_TRUE(waitFor([&] { return asked.count() == 1; }));
    // A second guard on the same name does not take it over.
    SingleInstance another(name);
    EXPECT_FALSE(another.listen());
    // The failed attempt must also leave the first guard's socket working.
    EXPECT_TRUE(first.isListening());
}

TEST(SingleInstance, AStaleSocketIsRemovedOnlyAfterAFailedConnect)
{
    testsupport::TempDir dir;
    const QString name = dir.file(QStringLiteral("guard"));
    ASSERT_TRUE(makeStaleSocket(name));
    SingleInstance guard(name);
    EXPECT_FALSE(guard.handOverToRunningInstance(500));
    ASSERT_TRUE(guard.listen());
    QSignalSpy asked(&guard, &SingleInstance::activationRequested);
    // A real hand-over proves that the guard now listens on a new socket and not merely that the
    // old file is gone.
    EXPECT_TRUE(handOverFromAnotherThread(name));
    EXPECT_TRUE(waitFor([&] { return asked.count() == 1; }));
}

class SingleInstanceWindow : public MainTest {};

TEST_F(SingleInstanceWindow, TheRunningWindowIsRestoredAndItsModalDialogBroughtUp)
{
    auto w = openWindow();
    w->showMinimized();
    ASSERT_TRUE(waitFor([&] { return w->isMinimized(); }));
    w->restoreAndRaise();
    EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(w->isVisible());

    QDialog dialog(w.get());
    bool dialogActive = false;
    whenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, &dialog);
        // Tries to give the activation to the main window first, so that restoreAndRaise has to
        // bring the dialog back to the front.
        w->activateWindow();
        QApplication::processEvents();
        w->restoreAndRaise();
        dialogActive = waitFor([&] { return QApplication::activeWindow() == &dialog; });
        dialog.accept();
    });
    dialog.exec();
    // Checked only after exec, so that a wait that fails still reaches accept and the dialog's
    // event loop ends.
    EXPECT_TRUE(dialogActive);
}

TEST_F(SingleInstanceWindow, ASecondProgramEndsAtOnceWithoutTouchingAFile)
{
    const QString program = QStringLiteral(ORVANE_BIN_DIR "/orvane");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build the orvane program first";
    testsupport::TempDir runtime;
    // The XDG rules want the runtime folder to be accessible to its owner only.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Both processes get the same environment and therefore the same home and socket folder, away
    // from the user's own session.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANE_HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    // The first is up once its socket is there.
    ASSERT_TRUE(waitFor([&] { return !QDir(runtime.path()).entryList({QStringLiteral("*CAF49BBB*")}, QDir::System).isEmpty(); },
                        20000));
    // Taken once the first program is up, so the files of its start-up are already included. Only
    // names are compared, hidden ones too, not contents.
    const QStringList before = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    QProcess second;
    second.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first goes on";
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("Setup.ini"))));

    first.terminate();
    // Asks politely first and kills only after ten seconds, so that no process outlives the test.
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished();
    }
}
