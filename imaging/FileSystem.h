#pragma once
#include "ByteIO.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <vector>

// The one place where the programs talk to the operating system about files:
// names, status, folders, reading and the safe replacement of a file. Every
// other module goes through these functions, so the rules below hold for
// every file the programs touch.
namespace imaging {

// A file name is a string of bytes, and nothing obliges it to be UTF-8. Names
// travel as QString with a lossless mapping: valid UTF-8 decodes as usual and
// every byte that is not part of a valid sequence becomes the lone surrogate
// U+DC00 + byte (U+DC80..U+DCFF); encoding gives the same bytes back. Qt's own
// file classes decode such bytes to U+FFFD and can then no longer open the
// file, which is why names that come from the system (arguments, folder
// listings) are decoded here and used only with these functions.
QByteArray encodePath(const QString& path);
QString decodePath(const QByteArray& native);
// The byte a character of a decoded name stands for, or -1 when the
// character stands for itself.
inline int rawByteOf(char32_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF ? int(c - 0xDC00) : -1;
}

// A name as a person reads it in a window: each byte that is not UTF-8 as a
// backslash and its three octal digits ("caf\351.jpg"), as `ls -b` and
// orvane-batch show it, so two names that differ only there still look
// different. For showing only; the path itself keeps its bytes.
QString displayPath(const QString& path);

// The local file a file: URL names (drops, the desktop), with every byte of
// its name: the URL carries them percent-encoded, where QUrl::toLocalFile
// would decode them as text. Empty for a URL that is no local file.
QString localFileOf(const QUrl& url);
// The file: URL of a path, its bytes percent-encoded as they are.
QUrl fileUrlOf(const QString& path);

enum class EntryKind { Missing, File, Folder, Other };

struct PathStatus {
    EntryKind kind = EntryKind::Missing;
    bool isLink = false;  // only from linkStatus
    qint64 size = -1;
    qint64 modifiedSecs = 0;  // seconds since the epoch
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    int error = 0;  // errno of the failed look-up when kind is Missing
};

// The entry a path leads to, links followed.
PathStatus pathStatus(const QString& path);
// The entry itself: a link is reported as a link (kind Other, isLink true).
PathStatus linkStatus(const QString& path);

// Something, even a link that leads nowhere, is under the name.
bool pathExists(const QString& path);
// A regular file or a folder, links followed.
bool isFile(const QString& path);
bool isDir(const QString& path);
// The size in bytes, or -1 when the path leads to no file.
qint64 fileSize(const QString& path);

// The path made absolute with the process's working folder and cleaned;
// works for every byte a name can hold.
QString absolutePath(const QString& path);

// The one name of whatever a path names, the same for every path that leads
// to it (links followed, "." and ".." resolved); a link that leads nowhere
// is named by its own absolute path. Empty when nothing is under the name.
QString canonicalPath(const QString& path);

// Creates one folder; true when it exists afterwards.
bool makeDir(const QString& path);
bool removeFile(const QString& path);
// Sets the last-write time, leaving the last-access time alone; links followed.
bool setModificationTime(const QString& path, qint64 secsSinceEpoch);

struct FolderEntry {
    QString name;
    EntryKind kind = EntryKind::Missing;  // what a link leads to; Missing for a broken link
    bool isLink = false;
};
// The entries of a folder in the order the file system gives them, without
// "." and "..". Throws ImagingError with the reason when it cannot be listed.
std::vector<FolderEntry> listFolder(const QString& folder);

// The longest path, in bytes, that the system opens by name.
std::size_t maxPathBytes();

// A whole file for reading: a copy of its bytes, or a mapping of it for reads
// that touch only a few of its pages.
class FileContent {
public:
    FileContent() = default;
    FileContent(FileContent&& other) noexcept;
    FileContent& operator=(FileContent&& other) noexcept;
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;
    ~FileContent();

    Span span() const { return {m_data, m_size}; }
    std::size_t size() const { return m_size; }

private:
    friend FileContent readFileContent(const QString& path, qint64 maxBytes, bool mapped);
    void release();
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    void* m_map = nullptr;
    QByteArray m_copy;
};
// Opens a regular file (a folder, a pipe or a device is refused) and gives
// its bytes. Throws ImagingError with the reason; a file larger than maxBytes
// (when it is not negative) is refused too. Mapped, the pages are read when
// touched: cheap for a header, but a file cut short by another program
// meanwhile ends the process (SIGBUS), so a decode of the whole file takes a
// copy.
FileContent readFileContent(const QString& path, qint64 maxBytes = -1, bool mapped = false);
QByteArray readWholeFile(const QString& path, qint64 maxBytes = -1);

// What happens when the destination name is a symbolic link.
enum class LinkAtDestination {
    // The link itself is replaced by the new file; whatever it points to
    // stays as it was. Right for every output: a link in an output folder
    // must not let a run write outside it.
    Replace,
    // The file the link leads to is replaced (safely, in its own folder) and
    // the link stays: the user's own settings files, which are often links
    // into a folder the user keeps elsewhere.
    ReplaceItsTarget,
};

// Replaces the file at path by the bytes so that the old file is untouched
// unless the new one is complete on the disk: the bytes go to a temporary
// file in the same folder, which is flushed to the disk, then renamed over
// the destination, and the folder is flushed (where the file system can). The temporary file is hidden
// and named after the program and its process ("." program "-" pid "-" n
// ".tmp"); the first write of a process into a folder removes the ones that
// processes of ours left behind when they were killed. An existing file's
// permissions carry over. Throws ImagingError with the system's reason;
// nothing is left behind then.
void writeFileAtomically(const QString& path, const QByteArray& bytes,
                         LinkAtDestination links = LinkAtDestination::Replace);

// The name prefix of this process's temporary files ("." program "-" pid "-").
QString temporaryFilePrefix();
// Whether a file name is a temporary file of one of our programs; *pid gets
// the process that made it.
bool isTemporaryFileName(const QString& name, qint64* pid = nullptr);

} // namespace imaging
