#pragma once
// What the tests of orvane-batch as a real process share: running it (or a
// script that runs it) with an environment and standard input, and looking
// at what it left on the disk.
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <functional>
#include <map>
#include <ostream>

// Names in failure messages as text, not as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace clitest {

struct ProgramRun {
    int status = -1;  // -1: did not start, timed out or crashed
    QString out;
    QString err;
};

inline QString orvaneBatchPath()
{
    return QStringLiteral(ORVANE_BIN_DIR "/orvane-batch");
}

// Runs a program with extra environment variables (on top of this
// process's) and the given standard input.
inline ProgramRun runProgram(const QString& program, const QStringList& args,
                             const std::map<QString, QString>& environment = {}, const QByteArray& input = {},
                             const QString& workingFolder = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

inline ProgramRun orvaneBatch(const QStringList& args, const std::map<QString, QString>& environment = {},
                              const QByteArray& input = {})
{
    return runProgram(orvaneBatchPath(), args, environment, input);
}

// Every entry below a folder (relative path: "dir/" for a folder, else its
// size, last-write time and bytes), hidden ones included: two snapshots are
// equal only when nothing was created, removed or written.
inline std::map<QString, QByteArray> treeSnapshot(const QString& folder)
{
    std::map<QString, QByteArray> entries;
    const QDir root(folder);
    std::function<void(const QString&)> walk = [&](const QString& dir) {
        for (const QFileInfo& f :
             QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            const QString name = root.relativeFilePath(f.filePath());
            if (f.isDir() && !f.isSymLink()) {
                entries[name + QLatin1Char('/')] = QByteArray::number(f.lastModified().toMSecsSinceEpoch());
                walk(f.filePath());
            } else {
                entries[name] = QByteArray::number(f.size()) + ' '
                                + QByteArray::number(f.lastModified().toMSecsSinceEpoch()) + ' '
                                + testsupport::readBytes(f.filePath());
            }
        }
    };
    walk(folder);
    return entries;
}

} // namespace clitest
