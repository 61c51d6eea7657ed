#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace orvane {

// One entry of the processing log.
struct TJvLogRecord {
    QString TimeStamp;
    QString Action;
    QString Detail;
    // The line as it was read, when it was not UTF-8: records never change,
    // so rewriting the file gives that line back byte for byte.
    QByteArray StoredLine = {};

    bool operator==(const TJvLogRecord& o) const
    {
        return TimeStamp == o.TimeStamp && Action == o.Action && Detail == o.Detail;
    }
};

// The records in file order: index 0 is the oldest.
class TJvLogRecordList {
public:
    int Count() const { return int(m_items.size()); }
    const TJvLogRecord& operator[](int index) const { return m_items.at(std::size_t(index)); }
    void Add(TJvLogRecord record) { m_items.push_back(std::move(record)); }
    // Throws LogFileError when index is not a record's.
    void Delete(int index);
    // Removes the n oldest records.
    void DeleteOldest(int n);
    void Clear() { m_items.clear(); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<TJvLogRecord> m_items;
};

// Reading or writing the log file failed; the message is for the user.
class LogFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit LogFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The line a record is stored as: "[" time stamp "]" action (">" doubled)
// ">" detail, ending with CR LF. A line break inside a field would split the
// record on reading, so it is stored as a blank.
QString LogRecordLine(const TJvLogRecord& record);
// The length of that line in characters, the unit of the size limit.
qsizetype LogRecordLength(const TJvLogRecord& record);
// A record from one stored line (without its line end), or nothing when the
// line has no "[" ... "]".
std::optional<TJvLogRecord> ParseLogLine(QStringView line);

// The time stamp text: the system's short date, a blank and its long time;
// the time is left out at exactly midnight.
QString LogTimeStamp(const QDateTime& when);

// The lines the viewer saves and prints: "[time stamp] action > detail".
QStringList LogExportLines(const TJvLogRecordList& records);
// Those lines, each ending with CR LF, as UTF-8 file text.
QByteArray LogExportText(const TJvLogRecordList& records);

class TJvLogFile;

// The viewer window, supplied by the user interface. ShowLog creates one,
// fills it, calls OnShow, runs it modally, calls OnClose and frees it.
class LogViewer {
public:
    virtual ~LogViewer() = default;
    virtual void fill(const TJvLogFile& log, const QString& title) = 0;
    virtual void exec() = 0;
};
using LogViewerFactory = std::function<std::unique_ptr<LogViewer>()>;

// The processing log: the records in memory, mirrored to a text file.
class TJvLogFile {
public:
    using NotifyEvent = std::function<void(TJvLogFile* sender)>;

    TJvLogFile() = default;
    // Saves a last time when AutoSave is on; a failure there is ignored.
    ~TJvLogFile();
    TJvLogFile(const TJvLogFile&) = delete;
    TJvLogFile& operator=(const TJvLogFile&) = delete;

    QString FileName() const { return m_fileName; }
    // Stores the path and, when a file of that name exists, loads it
    // (replacing the records). Throws LogFileError when it cannot be read.
    void setFileName(const QString& path);

    bool Active() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    bool AutoSave() const { return m_autoSave; }
    // Turning it on takes effect only while FileName is set.
    void setAutoSave(bool autoSave) { m_autoSave = autoSave && !m_fileName.isEmpty(); }

    // In characters of file text; 0 is no limit.
    quint32 SizeLimit() const { return m_sizeLimit; }
    void setSizeLimit(quint32 limit) { m_sizeLimit = limit; }

    NotifyEvent OnShow;
    NotifyEvent OnClose;
    // Makes the viewer window of ShowLog; without it ShowLog does nothing.
    LogViewerFactory ViewerFactory;

    const TJvLogRecordList& Records() const { return m_records; }

    // Nothing while Active is false; otherwise appends, trims to the size
    // limit and saves when AutoSave is on. A failing save throws; the record
    // stays in memory.
    void AddRecord(const QString& TimeStamp, const QString& Action, const QString& Detail);
    void ClearRecords();
    void DeleteRecord(int Index);
    void SaveIfAutoSave();

    void LoadFromFile(const QString& Path);
    // Replaces the records by the well-formed lines of the stream (each line
    // UTF-8, else Windows-1252; CR LF, CR or LF end a line). Neither trims
    // nor saves.
    void LoadFromStream(QIODevice& Stream);
    // Nothing when Path is empty; otherwise replaces the file as a whole
    // (safely; a link under the name stays and its target is replaced).
    // Lines read in the old code page are written back as they were; paths
    // that are not UTF-8 are written as their bytes (imaging::encodePath).
    void SaveToFile(const QString& Path);
    void SaveToStream(QIODevice& Stream) const;

    // Drops the oldest records, keeping the newest ones whose lines first add
    // up to at least SizeLimit characters; then saves when AutoSave is on.
    void TrimToSizeLimit();

    void ShowLog(const QString& Title);

    QStringList ExportLines() const { return LogExportLines(m_records); }

    // A log file larger than this is refused rather than read into memory.
    static constexpr qint64 maxFileBytes = qint64(256) << 20;

private:
    void trimRecords();
    QByteArray fileText() const;

    QString m_fileName;
    bool m_active = true;
    bool m_autoSave = false;
    quint32 m_sizeLimit = 0;
    TJvLogRecordList m_records;
};

// The size limit both programs give the processing log, in characters of
// file text: a few dozen records, so that rewriting it after each is cheap.
inline constexpr quint32 kProcessingLogSizeLimit = 5000;

// Binds a program's processing log to Log.dat in the folder, as both programs
// do at start: the size limit, then FileName (which loads an existing file),
// AutoSave and Active. Throws LogFileError when the existing file cannot be
// read; the limit and the name are set then, AutoSave and Active untouched.
void BindProcessingLog(TJvLogFile& log, const QString& folder);

} // namespace orvane
