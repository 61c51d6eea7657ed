// Replacing a file must never lose the old one: on every fault the old bytes
// stay, the error says why, and nothing is left beside them.
#include "imaging/PictureIO.h"
#include "support/ScratchMount.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace imaging;
using testsupport::ScratchMount;
using testsupport::TempDir;

namespace {

QByteArray smallJpeg()
{
    EncodingParams p;
    p.jpegQuality = 80;
    const QByteArray bytes = encodePicture(testsupport::makePhotoLike(64, 48, 3), p, FileType::JPEG);
    EXPECT_LT(bytes.size(), 16 * 1024);
    return bytes;
}

// Hidden and System are needed so that a leftover temporary file with a dot name, or a broken
// link, shows up too. Sorting by name makes two listings comparable.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString strerrorOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Each fault: the folder is prepared with an old "a.jpg", the fault is set
// up, and a small picture is written over a.jpg (or a name beside it).
TEST(AtomicWrite, EveryFaultKeepsTheOldFileAndSaysWhy)
{
    enum class Needs { Nothing, Tmpfs, NotRoot };
    struct Fault {
        const char* name;
        Needs needs;
        std::function<bool(ScratchMount&)> arrange;  // false: could not be set up
        QString target;
        int error;
    };
    // Hides the system call of the same name, hence the :: in its body; true means success, as
    // arrange expects.
    const auto chmod = [](const QString& path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    // A name of 300 letters and an extension is 304 bytes long, above the 255 that Linux file
    // systems commonly allow.
    const std::vector<Fault> faults = {
        {"full disk", Needs::Tmpfs, [](ScratchMount& m) { return m.fill(); }, "a.jpg", ENOSPC},
        {"read-only file system", Needs::Tmpfs, [](ScratchMount& m) { return m.makeReadOnly(); }, "a.jpg", EROFS},
        // Root writes into any folder, whatever its permissions say.
        {"read-only folder", Needs::NotRoot, [&](ScratchMount& m) { return chmod(m.path(), 0555); }, "a.jpg", EACCES},
        {"name too long", Needs::Nothing, [](ScratchMount&) { return true; }, QString(300, u'n') + ".jpg",
         ENAMETOOLONG},
        {"missing folder", Needs::Nothing, [](ScratchMount&) { return true; }, "no/such/folder/a.jpg", ENOENT},
        {"destination is a folder", Needs::Nothing, [](ScratchMount& m) { return QDir().mkdir(m.path() + "/b.jpg"); },
         "b.jpg", EISDIR},
    };
    const QByteArray old = "the old file, which must survive";
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        // A fresh folder for each fault keeps a full or locked one from affecting the next.
        ScratchMount mount(QString(), QStringLiteral("5m"));
        const char* skip = f.needs == Needs::Tmpfs && !mount.mounted() ? "needs a tmpfs of its own (root)"
                           : f.needs == Needs::NotRoot && ::geteuid() == 0 ? "root ignores folder permissions"
                                                                            : nullptr;
        if (skip) {
            // GTEST_SKIP would leave the whole test, so a fault that cannot be arranged is noted
            // and the loop goes on.
            std::printf("[   NOTE   ] not tried here: %s: %s\n", f.name, skip);
            continue;
        }
        // Has to come before the fault is arranged, as a full or read-only folder would refuse the
        // old file too.
        ASSERT_TRUE(testsupport::writeBytes(mount.path() + "/a.jpg", old));
        ASSERT_TRUE(f.arrange(mount)) << "could not set up the fault";
        // Listed after arranging, because the fault may add entries of its own, such as the folder
        // b.jpg.
        const QStringList before = entriesOf(mount.path());
        const QString target = mount.path() + u'/' + f.target;
        try {
            writePicture(testsupport::makePhotoLike(64, 48, 3), EncodingParams{}, target);
            ADD_FAILURE() << "the write was reported as done";
        } catch (const ImagingError& e) {
            EXPECT_TRUE(e.message().contains(strerrorOf(f.error))) << e.what();
            EXPECT_TRUE(e.message().contains(target)) << e.what();
        }
        // Checked for each fault that was tried, also where the target has another name than
        // a.jpg.
        EXPECT_EQ(testsupport::readBytes(mount.path() + "/a.jpg"), old);
        EXPECT_EQ(entriesOf(mount.path()), before) << "something was left behind";
        // Deleting entries needs write permission on the folder, so the read-only one is opened
        // again before mount is destroyed.
        chmod(mount.path(), 0755);
    }
}

// Opening the name for writing would follow the link, changing outside.jpg or creating
// nowhere.jpg. Putting a new file in place of the name replaces the link itself.
TEST(AtomicWrite, ALinkUnderTheNameIsReplacedAndWhatItPointsToIsLeftAlone)
{
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("out")));
    const QByteArray outside = "a file outside the output folder";
    ASSERT_TRUE(testsupport::writeBytes(dir.file("outside.jpg"), outside));
    ASSERT_TRUE(QFile::link(dir.file("outside.jpg"), dir.file("out/a.jpg")));
    ASSERT_TRUE(QFile::link(dir.file("nowhere.jpg"), dir.file("out/b.jpg")));  // leads nowhere

    const QByteArray bytes = smallJpeg();
    writeFileAtomically(dir.file("out/a.jpg"), bytes);
    writeFileAtomically(dir.file("out/b.jpg"), bytes);

    EXPECT_EQ(testsupport::readBytes(dir.file("outside.jpg")), outside);
    EXPECT_FALSE(QFileInfo::exists(dir.file("nowhere.jpg")));
    for (const char* name : {"out/a.jpg", "out/b.jpg"}) {
        // isSymLink looks at the entry itself, while reading the bytes would follow a link, so
        // both checks are needed to prove a plain file.
        EXPECT_FALSE(QFileInfo(dir.file(name)).isSymLink()) << name;
        EXPECT_EQ(testsupport::readBytes(dir.file(name)), bytes) << name;
    }
}

TEST(AtomicWrite, TheNewFileKeepsThePermissionsOfTheOneItReplaces)
{
    TempDir dir;
    const QString path = dir.file("a.jpg");
    ASSERT_TRUE(testsupport::writeBytes(path, "old"));
    // 0640 differs from the 0644 that a new file gets under the usual umask 022, so a mode that
    // was not carried over is noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    writeFileAtomically(path, smallJpeg());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}
