#pragma once
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A small tmpfs of its own, mounted for the life of the object on a fresh
// folder or on the folder given (made when missing), for tests of file
// systems that are full or read-only. Mounting needs root: without it
// mounted() is false and whyNot() says so, for the test to skip with that
// message.
class ScratchMount {
public:
    explicit ScratchMount(const QString& at = QString(), const QString& size = QStringLiteral("256k"));
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_path; }

    // Makes the file system read-only, for everyone including root.
    bool makeReadOnly();
    // Fills it to the last byte with a file of its own.
    bool fill();

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
    QString m_whyNot;
};

// A FUSE view (bindfs) of a fresh folder, mounted for the life of the
// object: a file system without unnamed temporary files, as NFS and vfat are.
// Needs root, bindfs and /dev/fuse; otherwise mounted() is false and
// whyNot() says why.
class FuseMount {
public:
    FuseMount();
    ~FuseMount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.path() + QStringLiteral("/mnt"); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace testsupport
