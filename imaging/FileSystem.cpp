/*
 * Converts QString paths to the byte names the system uses and back, and makes the POSIX calls for
 * status, listing, reading and replacing files on those bytes. Status queries report a failure in
 * their result, while listing, reading and writing throw ImagingError with the system's reason. A
 * write clears stale temporaries from the folder, fills and flushes a new temporary there, then
 * renames it over the target. The name that temporaryFilePrefix starts is the one
 * isTemporaryFileName takes apart, so the two must change together. Process-wide state is the
 * cached program name, the set of cleaned folders and the sequence counter.
 */
#include "FileSystem.h"

#include "ImagingError.h"

#include <QDir>
#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {

// strerror answers in the encoding of the locale, hence the local 8-bit conversion.
QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// ---- names ----

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // U+00E9 shows the split: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give
        // 0xA9. Surrogates are not checked here; encodePath deals with lone ones before it calls.
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at p (at most n bytes there), or 0.
// Overlong forms, surrogates and values past U+10FFFF are not valid.
int utf8SequenceAt(const unsigned char* p, std::size_t n, char32_t* value)
{
    // Reads the first byte unconditionally, so n must be at least 1; the loop in decodePath
    // guarantees that.
    const unsigned char b = p[0];
    int len;
    char32_t c;
    if (b < 0x80) {
        *value = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        // 0xC0 and 0xC1 could only start overlong forms of ASCII, so two-byte leads begin at 0xC2.
        len = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        c = b & 0x07;
    } else {
        return 0;
    }
    // Tested before the loop, so a sequence cut off by the end of the name is never read past it.
    if (std::size_t(len) > n)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // E0 80 80 would give 0 and ED A0 80 would give 0xD800; both are refused here. Their bytes
    // then become raw-byte characters one by one, which encodePath can turn back exactly.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *value = c;
    return len;
}

// Paths with a zero byte cannot be handed to the system.
bool nativeOf(const QString& path, QByteArray& native)
{
    native = encodePath(path);
    // An empty name is refused too. The caller gets the encoded bytes in native even when the
    // answer is false, so it has to check the result first.
    return !native.isEmpty() && !native.contains('\0');
}

PathStatus statusFrom(const struct stat& st)
{
    PathStatus s;
    if (S_ISREG(st.st_mode))
        s.kind = EntryKind::File;
    else if (S_ISDIR(st.st_mode))
        s.kind = EntryKind::Folder;
    else
        s.kind = EntryKind::Other;
    s.isLink = S_ISLNK(st.st_mode);
    s.size = qint64(st.st_size);
    s.modifiedSecs = qint64(st.st_mtim.tv_sec);
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    return s;
}

PathStatus statusOf(const QString& path, bool followLinks)
{
    QByteArray native;
    PathStatus s;
    if (!nativeOf(path, native)) {
        // Such a name cannot exist on the system, so it is reported like one that was not found.
        s.error = ENOENT;
        return s;
    }
    struct stat st {};
    const int rc = followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    // Every failure leaves kind at Missing, a folder that may not be searched included; only the
    // error field tells these cases apart.
    if (rc != 0) {
        s.error = errno;
        return s;
    }
    return statusFrom(st);
}

// ---- temporary files ----

QString programName()
{
    // Worked out once per process, and the initialisation of a static is thread-safe. The name has
    // to stay the same, because isOurProgram compares temporary names with it.
    static const QString name = [] {
        QString n;
        char buffer[PATH_MAX];
        // readlink writes no terminating zero, so the length it returns marks the end of the name.
        const ssize_t len = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (len > 0) {
            const QByteArray exe(buffer, len);
            n = decodePath(exe.mid(exe.lastIndexOf('/') + 1));
        }
        if (n.isEmpty())
            n = QString::fromLocal8Bit(program_invocation_short_name);
        // Dots and blanks would make the name ambiguous to parse back.
        for (QChar& c : n)
            if (!(c.isLetterOrNumber() || c == u'-' || c == u'_') || c.unicode() > 0x7F)
                c = u'_';
        // Hyphens survive the clean-up because isTemporaryFileName splits from the right: "my
        // app.bin" becomes "my_app_bin", while "orvane-batch" stays as it is.
        return n.isEmpty() ? QStringLiteral("orvane") : n;
    }();
    return name;
}

bool isOurProgram(const QString& name)
{
    // The fixed names let one program clear what another one left; programName() covers an
    // executable that runs under a different name.
    return name == QLatin1String("orvane") || name == QLatin1String("orvane-batch") || name == QLatin1String("lumifix")
           || name == programName();
}

bool processIsGone(qint64 pid)
{
    // kill takes zero and negative numbers as process groups, and a number beyond INT_MAX would
    // not survive the cast to pid_t. Answering false keeps the file.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // Signal 0 only asks whether the process exists. EPERM means it exists but belongs to someone
    // else, so ESRCH alone counts as gone.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes what processes of ours, now gone, left in the folder; once per
// folder and process, as a listing costs more than a write.
void removeStaleTemporaries(const QByteArray& folder)
{
    static std::mutex mutex;
    static std::set<QByteArray> cleaned;
    {
        // The lock covers only the look-up, not the listing, so a slow folder does not hold up
        // writes to others.
        const std::lock_guard<std::mutex> lock(mutex);
        if (cleaned.count(folder))
            return;
    }
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;  // the write fails on its own, with its reason
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Two threads can both get past the first check; the insert lets just one of them do the
        // listing. It comes after opendir, so a folder that could not be opened is tried again at
        // the next write.
        if (!cleaned.insert(folder).second) {
            ::closedir(dir);
            return;
        }
    }
    // The descriptor belongs to dir and is closed with it. Working relative to it keeps the checks
    // and removals in the folder being listed, even if its path is renamed meanwhile.
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.')
            continue;
        qint64 pid = 0;
        // Temporaries that this process is writing right now pass the name test too, but its own
        // pid is alive, so they stay.
        if (!isTemporaryFileName(decodePath(QByteArray(e->d_name)), &pid) || !processIsGone(pid))
            continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(dir);
}

// The file a chain of links ends at (the path itself when it is no link).
QByteArray finalTarget(const QByteArray& path)
{
    QByteArray current = path;
    // The limit ends the walk when links form a loop.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        // A missing name also ends the walk, so for a link that leads nowhere the result is the
        // name where its file would be created.
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char buffer[PATH_MAX];
        const ssize_t len = ::readlink(current.constData(), buffer, sizeof buffer - 1);
        if (len <= 0)
            return current;
        const QByteArray target(buffer, len);
        // A relative target counts from the folder of the link: "/home/u/a.conf" pointing to
        // "../etc/a.conf" gives "/home/u/../etc/a.conf". Without a slash in current, lastIndexOf
        // gives -1 and the prefix is empty.
        current = target.startsWith('/') ? target : current.left(current.lastIndexOf('/') + 1) + target;
    }
    return current;
}

// Sole owner of a file descriptor, closed when the scope ends, also by an exception; -1 means
// none. Copying is deleted because two owners would close the same number twice, the second time
// perhaps after the system gave it to another file.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Gives the descriptor up without closing it, for a caller that needs the result of close
    // itself.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

int openRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    // A signal that arrives while open waits is no failure, so the call is repeated.
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

QByteArray encodePath(const QString& path)
{
    bool plain = true;
    for (QChar c : path)
        if (c.isSurrogate()) {
            plain = false;
            break;
        }
    if (plain)
        return path.toUtf8();
    QByteArray out;
    // Three bytes per UTF-16 unit is the upper bound: a single unit needs at most three, and a
    // surrogate pair four for its two.
    out.reserve(path.size() * 3);
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path[i].unicode();
        // Pairs have to be tested before raw bytes, since the low half of a real pair may also lie
        // in U+DC80..U+DCFF. decodePath emits a high surrogate only together with its low one, so
        // it never places one before a raw byte.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(path[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(u, path[i + 1].unicode()));
            ++i;
        } else if (const int byte = rawByteOf(u); byte >= 0) {
            out += char(byte);
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate outside the raw-byte range stands for no byte and has no valid
            // UTF-8 form, so the replacement character takes its place.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

QString decodePath(const QByteArray& native)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens during the conversion to QString, so hasError means something only
    // after this line.
    QString text = utf8.decode(native);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(native.size());
    const auto* p = reinterpret_cast<const unsigned char*>(native.constData());
    const std::size_t n = std::size_t(native.size());
    for (std::size_t i = 0; i < n;) {
        char32_t c = 0;
        const int len = utf8SequenceAt(p + i, n - i, &c);
        if (len == 0) {
            // In "caf", 0xE9, ".jpg" the lead byte 0xE9 lacks its continuation bytes, so it
            // becomes U+DCE9. Only one byte is skipped, and decoding resumes at the dot. ASCII
            // never gets here, so the result lies in U+DC80..U+DCFF.
            text += QChar(char16_t(0xDC00 + p[i]));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));
        }
        i += std::size_t(len);
    }
    return text;
}

QString displayPath(const QString& path)
{
    QString shown;
    for (QChar c : path) {
        if (const int byte = rawByteOf(c.unicode()); byte >= 0)
            shown += QStringLiteral("\\%1").arg(byte, 3, 8, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString localFileOf(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // A file on another host keeps Qt's own form of it.
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
        return url.toLocalFile();
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing. "%E9" then turns into the
    // byte 0xE9 and not into text, and decodePath keeps it as U+DCE9.
    return decodePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QUrl fileUrlOf(const QString& path)
{
    const QString absolute = absolutePath(path);
    // Any surrogate, even half of a valid pair, takes the route through encodePath, which knows
    // the raw bytes: U+DCE9 ends up as "%E9". Slashes are exempted from the encoding so that the
    // path keeps its structure.
    for (QChar c : absolute)
        if (c.isSurrogate())
            return QUrl::fromEncoded(QByteArrayLiteral("file://") + encodePath(absolute).toPercentEncoding("/"));
    return QUrl::fromLocalFile(absolute);
}

PathStatus pathStatus(const QString& path)
{
    return statusOf(path, true);
}

PathStatus linkStatus(const QString& path)
{
    return statusOf(path, false);
}

bool pathExists(const QString& path)
{
    return linkStatus(path).kind != EntryKind::Missing;
}

bool isFile(const QString& path)
{
    return pathStatus(path).kind == EntryKind::File;
}

bool isDir(const QString& path)
{
    return pathStatus(path).kind == EntryKind::Folder;
}

qint64 fileSize(const QString& path)
{
    const PathStatus s = pathStatus(path);
    return s.kind == EntryKind::File ? s.size : -1;
}

QString absolutePath(const QString& path)
{
    // Empty stays empty; otherwise it would turn into the working folder.
    if (path.isEmpty())
        return path;
    // cleanPath works on the text alone and does not look at links: "/a/link/../b" becomes "/a/b"
    // wherever the link leads. canonicalPath is the one that follows links.
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    QByteArray cwd(PATH_MAX, '\0');
    while (::getcwd(cwd.data(), std::size_t(cwd.size())) == nullptr) {
        // ERANGE means the buffer is too small, and it is doubled. On any other failure, such as a
        // working folder that was deleted, the path comes back cleaned but still relative.
        if (errno != ERANGE)
            return QDir::cleanPath(path);
        cwd.resize(cwd.size() * 2);
    }
    cwd.truncate(qsizetype(std::strlen(cwd.constData())));
    return QDir::cleanPath(decodePath(cwd) + u'/' + path);
}

QString canonicalPath(const QString& path)
{
    QByteArray native;
    if (!nativeOf(path, native))
        return QString();
    // With a null buffer realpath allocates the result itself, so it has to be freed here.
    if (char* resolved = ::realpath(native.constData(), nullptr)) {
        const QString canonical = decodePath(QByteArray(resolved));
        std::free(resolved);
        return canonical;
    }
    // realpath fails for a link that leads nowhere, while pathExists looks at the link itself and
    // still finds it.
    return pathExists(path) ? absolutePath(path) : QString();
}

bool makeDir(const QString& path)
{
    QByteArray native;
    if (!nativeOf(path, native))
        return false;
    if (::mkdir(native.constData(), 0777) == 0)
        return true;
    // EEXIST is also the answer when a file has the name, so isDir decides; a link to a folder
    // counts. Trying mkdir first lets two processes create the same folder at once and both
    // succeed.
    return errno == EEXIST && isDir(path);
}

bool removeFile(const QString& path)
{
    QByteArray native;
    // unlink removes a link itself, not its target, and refuses folders.
    return nativeOf(path, native) && ::unlink(native.constData()) == 0;
}

bool setModificationTime(const QString& path, qint64 secsSinceEpoch)
{
    QByteArray native;
    if (!nativeOf(path, native))
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // This value makes the system skip the access time; tv_sec is then ignored.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(secsSinceEpoch);
    times[1].tv_nsec = 0;
    // By path, so that a file without write permission (whose owner may still
    // change its times) is handled too.
    int rc;
    do {
        rc = ::utimensat(AT_FDCWD, native.constData(), times, 0);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

std::vector<FolderEntry> listFolder(const QString& folder)
{
    QByteArray native;
    if (!nativeOf(folder, native))
        throw ImagingError(QStringLiteral("Cannot list the folder \"%1\": %2").arg(folder, reason(ENOENT)));
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        throw ImagingError(QStringLiteral("Cannot list the folder \"%1\": %2").arg(folder, reason(errno)));
    const int fd = ::dirfd(dir);
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on an error. Only an errno cleared before each
        // call tells them apart.
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            // Saved first, as closedir may change errno.
            const int error = errno;
            ::closedir(dir);
            if (error != 0)
                throw ImagingError(QStringLiteral("Cannot list the folder \"%1\": %2").arg(folder, reason(error)));
            return entries;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        FolderEntry entry;
        entry.name = decodePath(QByteArray(name));
        unsigned char type = e->d_type;
        // Some file systems do not fill in the type, and then it costs a look-up. DT_FIFO merely
        // stands for all remaining kinds, which end as Other below.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
        }
        if (type == DT_LNK) {
            entry.isLink = true;
            struct stat st {};
            // Without the no-follow flag this looks at the link's target; if that fails, kind
            // keeps its default, Missing.
            if (::fstatat(fd, name, &st, 0) == 0)
                entry.kind = statusFrom(st).kind;
        } else {
            entry.kind = type == DT_DIR ? EntryKind::Folder : type == DT_REG ? EntryKind::File : EntryKind::Other;
        }
        entries.push_back(std::move(entry));
    }
}

std::size_t maxPathBytes()
{
    return PATH_MAX - 1;  // PATH_MAX counts the terminating zero
}

// The member initialisers make this an empty object first, so the release() inside the assignment
// finds nothing to free.
FileContent::FileContent(FileContent&& other) noexcept
{
    *this = std::move(other);
}

FileContent& FileContent::operator=(FileContent&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = other.m_data;
        m_size = other.m_size;
        m_map = other.m_map;
        // Moving the array hands over its buffer without relocating it, so the m_data taken above
        // still points at the right bytes.
        m_copy = std::move(other.m_copy);
        // Cleared so that the destructor of the other object does not unmap what now belongs to
        // this one.
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_map = nullptr;
    }
    return *this;
}

FileContent::~FileContent()
{
    release();
}

void FileContent::release()
{
    // m_size is also the length of the mapping, so unmapping has to come before the fields are
    // reset.
    if (m_map)
        ::munmap(m_map, m_size);
    m_map = nullptr;
    m_data = nullptr;
    m_size = 0;
    m_copy.clear();
}

FileContent readFileContent(const QString& path, qint64 maxBytes, bool mapped)
{
    QByteArray native;
    if (!nativeOf(path, native))
        throw ImagingError(QStringLiteral("Cannot open the file \"%1\": %2.").arg(path, reason(ENOENT)));
    // Non-blocking, so that a pipe under a picture's name cannot hang the open.
    Fd fd(openRetrying(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        throw ImagingError(QStringLiteral("Cannot open the file \"%1\": %2.").arg(path, reason(errno)));
    // Asks about the opened file and not the path, so the checks below hold for the very file that
    // is read, even if the name is given to another one meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw ImagingError(QStringLiteral("Cannot open the file \"%1\": %2.").arg(path, reason(errno)));
    if (!S_ISREG(st.st_mode))
        throw ImagingError(QStringLiteral("Cannot open the file \"%1\": it is not a file.").arg(path));
    if (maxBytes >= 0 && st.st_size > maxBytes)
        throw ImagingError(QStringLiteral("The file \"%1\" is too large to be read (more than %2 MB).")
                               .arg(path)
                               .arg(maxBytes >> 20));
    FileContent content;
    // mmap refuses a length of zero, so an empty file returns here, with a null pointer and size
    // 0.
    if (st.st_size == 0)
        return content;
    const std::size_t size = std::size_t(st.st_size);
    // Mapping costs nothing for the pages a header read never touches.
    void* map = mapped ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0) : MAP_FAILED;
    // The mapping outlives the descriptor, which fd closes on return. A refused mapping is no
    // error; the bytes are then read into a copy.
    if (map != MAP_FAILED) {
        content.m_map = map;
        content.m_data = static_cast<const unsigned char*>(map);
        content.m_size = size;
        return content;
    }
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ImagingError(QStringLiteral("Cannot read the file \"%1\": %2.").arg(path, reason(errno)));
        // The file became shorter after fstat; what was read is kept and the array cut to it.
        // Bytes added beyond the first size are not read.
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    bytes.truncate(qsizetype(done));
    content.m_copy = std::move(bytes);
    // Set only after the move, so that it points into the buffer the object owns.
    content.m_data = reinterpret_cast<const unsigned char*>(content.m_copy.constData());
    content.m_size = std::size_t(content.m_copy.size());
    return content;
}

QByteArray readWholeFile(const QString& path, qint64 maxBytes)
{
    const FileContent content = readFileContent(path, maxBytes);
    // A deep copy, as content frees its own bytes on return; for a moment both are in memory.
    return QByteArray(reinterpret_cast<const char*>(content.span().data), qsizetype(content.size()));
}

QString temporaryFilePrefix()
{
    return u'.' + programName() + u'-' + QString::number(qint64(::getpid())) + u'-';
}

bool isTemporaryFileName(const QString& name, qint64* pid)
{
    if (!name.startsWith(u'.') || !name.endsWith(QLatin1String(".tmp")))
        return false;
    // Drops the leading dot and the four characters of ".tmp". ".orvane-batch-1234-7.tmp" leaves
    // "orvane-batch-1234-7"; searching from the right then finds sequence 7, pid 1234 and program
    // "orvane-batch", whose own hyphen does no harm.
    const QString inner = name.mid(1, name.size() - 5);
    const qsizetype seqDash = inner.lastIndexOf(u'-');
    if (seqDash <= 0)
        return false;
    const qsizetype pidDash = inner.lastIndexOf(u'-', seqDash - 1);
    if (pidDash <= 0)
        return false;
    bool seqOk = false, pidOk = false;
    inner.mid(seqDash + 1).toULongLong(&seqOk);
    const qint64 n = inner.mid(pidDash + 1, seqDash - pidDash - 1).toLongLong(&pidOk);
    if (!seqOk || !pidOk || n <= 0 || !isOurProgram(inner.left(pidDash)))
        return false;
    if (pid)
        *pid = n;
    return true;
}

void writeFileAtomically(const QString& path, const QByteArray& bytes, LinkAtDestination links)
{
    // Builds the exception but leaves the throw to the caller. The error comes as an argument, so
    // errno is read before anything here can change it.
    const auto fail = [&path](const char* what, int error) {
        return ImagingError(QStringLiteral("Cannot %1 the file \"%2\": %3").arg(QLatin1String(what), path, reason(error)));
    };
    QByteArray target;
    if (!nativeOf(path, target))
        throw fail("create", ENOENT);
    if (links == LinkAtDestination::ReplaceItsTarget)
        target = finalTarget(target);
    const qsizetype slash = target.lastIndexOf('/');
    // "a.jpg" gives folder "." with an empty prefix, "/a.jpg" gives "/" and "/", "/x/a.jpg" gives
    // "/x" and "/x/". The temporary must be in the target's folder, because rename cannot cross
    // file systems.
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray folderPrefix = slash < 0 ? QByteArray() : target.left(slash + 1);

    struct stat existing {};
    // lstat, so a link that is about to be replaced does not pass on the permissions of its
    // target.
    const bool replacesFile = ::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);

    removeStaleTemporaries(folder);
    // Keeps the names of simultaneous writes within one process apart; the pid does so between
    // processes.
    static std::atomic<unsigned> sequence{0};
    const QByteArray temp =
        folderPrefix + encodePath(temporaryFilePrefix() + QString::number(++sequence) + QStringLiteral(".tmp"));

    // O_EXCL fails on a name already taken, even by a link, instead of writing into what is there.
    // A failure here leaves nothing of ours to remove, so abandon is needed only from now on.
    Fd fd(openRetrying(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.get() < 0)
        throw fail("create", errno);
    const auto abandon = [&](int error) {
        fd.reset();
        ::unlink(temp.constData());
        return fail("write", error);
    };
    if (replacesFile) {
        // The new file takes the place of the old one, permissions included.
        // Owner and group carry over only where the system lets us (root, or
        // a group of ours); otherwise the file is ours, as any new file is.
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            && ::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0) {
        }
        ::fchmod(fd.get(), existing.st_mode & 07777);
    }
    const char* data = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped; each
        // call offers at most 1 GiB.
        const ssize_t put = ::write(fd.get(), data, std::min<std::size_t>(left, std::size_t(1) << 30));
        if (put < 0 && errno == EINTR)
            continue;
        // A result of 0 carries no errno and would repeat forever, so it is reported as an I/O
        // error.
        if (put <= 0)
            throw abandon(put < 0 ? errno : EIO);
        data += put;
        left -= std::size_t(put);
    }
    // Only a file that is on the disk may replace the old one: a full disk or
    // a failing device shows up here at the latest.
    int rc;
    do {
        rc = ::fsync(fd.get());
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        throw abandon(errno);
    // release() comes first, so the destructor cannot close the number again. On Linux the
    // descriptor is gone even when close reports EINTR, so that is neither retried nor a failure;
    // the data were flushed above.
    if (::close(fd.release()) != 0 && errno != EINTR) {
        const int error = errno;
        ::unlink(temp.constData());
        throw fail("write", error);
    }
    // rename swaps the name in one step: other programs see the old file or the whole new one, and
    // if it fails the old one is still in place.
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        throw fail("write", error);
    }
    // The rename itself reaches the disk with the folder. The new file is in
    // place and complete by now, so a folder that cannot be flushed (some
    // file systems refuse it) is no reason to call the write failed.
    Fd dir(openRetrying(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        do {
            rc = ::fsync(dir.get());
        } while (rc != 0 && errno == EINTR);
    }
}

} // namespace imaging
