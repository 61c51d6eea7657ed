/*
 * Mounts throwaway file systems for tests by running the system's mount programs, and takes them
 * down in the destructors. Each constructor checks its needs first, leaves with a reason in
 * m_whyNot at the first one not met, and sets m_mounted when the mount program exits with 0. The
 * destructors, makeReadOnly() and fill() go by that flag, so an object that could not mount does
 * nothing further.
 */
#include "support/ScratchMount.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace testsupport {

// Reads m_dir, which is declared before m_path and so already made; swapping the two members would
// break the default path.
ScratchMount::ScratchMount(const QString& at, const QString& size) : m_path(at.isEmpty() ? m_dir.path() : at)
{
    if (geteuid() != 0) {
        m_whyNot = QStringLiteral("mounting a tmpfs needs root");
        return;
    }
    if (!QDir().mkpath(m_path)) {
        m_whyNot = QStringLiteral("no folder for the mount point");
        return;
    }
    m_mounted = runTool(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                  QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path()})
        == 0;
    if (!m_mounted)
        m_whyNot = QStringLiteral("mount -t tmpfs failed");
}

ScratchMount::~ScratchMount()
{
    // Lazily, so a file a failed test left open does not keep the mount.
    if (m_mounted)
        runTool(QStringLiteral("umount"), {QStringLiteral("-l"), path()});
}

bool ScratchMount::makeReadOnly()
{
    return m_mounted
        && runTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), path()}) == 0;
}

bool ScratchMount::fill()
{
    if (!m_mounted)
        return false;
    // Unbuffered, so a full file system shows in what write() returns; a buffer would accept bytes
    // that have no room on it.
    QFile file(path() + QStringLiteral("/.fill"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, '\0');
    while (file.write(block) == block.size()) {
    }
    // The last few bytes of a block that did not fit whole.
    while (file.write(block.left(1)) == 1) {
    }
    return true;
}

FuseMount::FuseMount()
{
    const QString source = m_dir.path() + QStringLiteral("/src");
    if (geteuid() != 0) {
        m_whyNot = QStringLiteral("a FUSE mount needs root here");
        return;
    }
    if (!haveTool(QStringLiteral("bindfs")) || !haveTool(QStringLiteral("fusermount"))
        || !QFile::exists(QStringLiteral("/dev/fuse"))) {
        m_whyNot = QStringLiteral("bindfs, fusermount or /dev/fuse is missing");
        return;
    }
    if (!QDir().mkpath(source) || !QDir().mkpath(path())) {
        m_whyNot = QStringLiteral("no folder for the mount point");
        return;
    }
    m_mounted = runTool(QStringLiteral("bindfs"), {source, path()}) == 0;
    if (!m_mounted)
        m_whyNot = QStringLiteral("bindfs could not mount");
}

FuseMount::~FuseMount()
{
    // Runs before m_dir is destroyed, so the view is detached before its folders are removed.
    if (m_mounted)
        runTool(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), path()});
}

} // namespace testsupport
