/*
 * Keeps the processing log as records in memory and mirrors them to a text file that is rewritten
 * whole at each save. LogRecordLine and ParseLogLine are the two directions of the stored format,
 * and a change to one needs the other. Adding, clearing, deleting and trimming change the list
 * first and then go through SaveIfAutoSave, so a failed save leaves the change in memory. Loading
 * replaces the list without saving. AutoSave can be turned on only once a file name is set, which
 * fixes the order of calls at start.
 */
#include "ProcessingLog.h"
#include "RegionalFormats.h"

#include "LegacyText.h"
#include "imaging/FileSystem.h"
#include "imaging/ImagingError.h"

#include <QBuffer>
#include <QIODevice>
#include <QLocale>

namespace orvane {

namespace {

// Each character is replaced by itself, so a CR LF pair becomes two blanks and the field keeps its
// length.
QString oneLine(const QString& field)
{
    if (!field.contains(u'\r') && !field.contains(u'\n'))
        return field;
    QString s = field;
    s.replace(u'\r', u' ').replace(u'\n', u' ');
    return s;
}

} // namespace

void TJvLogRecordList::Delete(int index)
{
    // Checked here because erase with an iterator outside the vector is undefined behaviour, not
    // an exception.
    if (index < 0 || index >= Count())
        throw LogFileError(QStringLiteral("List index out of bounds (%1)").arg(index));
    m_items.erase(m_items.begin() + index);
}

void TJvLogRecordList::DeleteOldest(int n)
{
    // A count below zero removes nothing and one above Count() empties the list.
    n = std::clamp(n, 0, Count());
    m_items.erase(m_items.begin(), m_items.begin() + n);
}

// Action "A>B" with detail "C" is stored as "[time]A>>B>C": the doubled ">" belongs to the action,
// the single one ends it.
QString LogRecordLine(const TJvLogRecord& record)
{
    QString action = oneLine(record.Action);
    action.replace(u'>', QLatin1String(">>"));
    return u'[' + oneLine(record.TimeStamp) + u']' + action + u'>' + oneLine(record.Detail) + QLatin1String("\r\n");
}

qsizetype LogRecordLength(const TJvLogRecord& record)
{
    // Characters, not UTF-16 units: a surrogate pair counts once.
    const QString line = LogRecordLine(record);
    // The CR LF counts too: "[t]a>b" with its line end is 8 characters.
    qsizetype n = line.size();
    for (QChar c : line)
        if (c.isLowSurrogate())
            --n;
    return n;
}

// Text before the first "[" is ignored, and the time stamp ends at the first "]" after it.
std::optional<TJvLogRecord> ParseLogLine(QStringView line)
{
    const qsizetype open = line.indexOf(u'[');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = line.indexOf(u']', open + 1);
    if (close < 0)
        return std::nullopt;
    TJvLogRecord record;
    record.TimeStamp = line.mid(open + 1, close - open - 1).toString();
    const QStringView rest = line.mid(close + 1);
    // The separator is the first ">" that is not part of a ">>" pair.
    qsizetype sep = -1;
    // In "A>>B>C" the pair at index 1 is stepped over as a whole and the ">" at index 4 separates,
    // giving action "A>B" and detail "C".
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] != u'>')
            continue;
        if (i + 1 < rest.size() && rest[i + 1] == u'>') {
            ++i;
            continue;
        }
        sep = i;
        break;
    }
    if (sep >= 0) {
        record.Action = rest.left(sep).toString();
        record.Detail = rest.mid(sep + 1).toString();
    } else {
        // Without a separator the whole rest is the action and the detail stays empty.
        record.Action = rest.toString();
    }
    // Undone only after the split; earlier, a ">" of the action would look like the separator.
    record.Action.replace(QLatin1String(">>"), QLatin1String(">"));
    return record;
}

QString LogTimeStamp(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    // The comparison goes down to the millisecond, so half a second past midnight still shows a
    // time.
    if (when.time() == QTime(0, 0))
        return date;
    return date + u' ' + locale.toString(when.time(), LongTimeFormat(locale));
}

// Fields go out as they are, without the doubling and the line break replacement of LogRecordLine;
// these lines are for reading, not for ParseLogLine.
QStringList LogExportLines(const TJvLogRecordList& records)
{
    QStringList lines;
    lines.reserve(records.Count());
    for (const TJvLogRecord& r : records)
        lines.append(u'[' + r.TimeStamp + QLatin1String("] ") + r.Action + QLatin1String(" > ") + r.Detail);
    return lines;
}

QByteArray LogExportText(const TJvLogRecordList& records)
{
    QByteArray text;
    for (const QString& line : LogExportLines(records)) {
        text += line.toUtf8();
        text += "\r\n";
    }
    return text;
}

TJvLogFile::~TJvLogFile()
{
    // An exception that leaves a destructor ends the program, so a failing save has to stop here.
    try {
        SaveIfAutoSave();
    } catch (...) {
        // At exit there is nobody left to tell.
    }
}

void TJvLogFile::setFileName(const QString& path)
{
    // Stored before loading, so the name stays set when the load throws. Without an existing file
    // the present records are kept.
    m_fileName = path;
    if (!path.isEmpty() && imaging::isFile(path))
        LoadFromFile(path);
}

// The folder must end with its separator, since the file name is appended directly. AutoSave has
// to follow the name, because setAutoSave stays off without one; coming after the load, it is also
// not turned on when the existing file cannot be read.
void BindProcessingLog(TJvLogFile& log, const QString& folder)
{
    log.setSizeLimit(kProcessingLogSizeLimit);
    log.setFileName(folder + QStringLiteral("Log.dat"));
    log.setAutoSave(true);
    log.setActive(true);
}

void TJvLogFile::AddRecord(const QString& TimeStamp, const QString& Action, const QString& Detail)
{
    if (!m_active)
        return;
    m_records.Add(TJvLogRecord{TimeStamp, Action, Detail});
    // Trimming first and saving once writes the same file as saving after
    // each step would.
    trimRecords();
    SaveIfAutoSave();
}

void TJvLogFile::ClearRecords()
{
    m_records.Clear();
    SaveIfAutoSave();
}

void TJvLogFile::DeleteRecord(int Index)
{
    // A wrong index throws here, before anything is saved.
    m_records.Delete(Index);
    SaveIfAutoSave();
}

void TJvLogFile::SaveIfAutoSave()
{
    if (m_autoSave)
        SaveToFile(m_fileName);
}

void TJvLogFile::LoadFromFile(const QString& Path)
{
    QByteArray bytes;
    try {
        bytes = imaging::readWholeFile(Path, maxFileBytes);
    } catch (const imaging::ImagingError& e) {
        // Callers of the log handle one error type, so the file layer's error is passed on as
        // LogFileError. The records are still untouched then, as only LoadFromStream clears them.
        throw LogFileError(e.message());
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

void TJvLogFile::LoadFromStream(QIODevice& Stream)
{
    m_records.Clear();  // clearing here writes nothing, whatever AutoSave says
    // One byte more than allowed is asked for, which tells a stream of exactly the limit from a
    // longer one. The records are already cleared when the longer one is refused.
    const QByteArray bytes = Stream.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes)
        throw LogFileError(QStringLiteral("The log file is too large to be read (more than %1 MB).")
                               .arg(maxFileBytes >> 20));
    for (const QByteArray& raw : splitLines(bytes)) {
        bool utf8 = true;
        const QString line = decodeLegacyLine(raw, &utf8);
        // Lines that do not parse are passed over, so the next save writes the file without them.
        if (std::optional<TJvLogRecord> record = ParseLogLine(line)) {
            if (!utf8)
                record->StoredLine = raw;
            m_records.Add(std::move(*record));
        }
    }
}

QByteArray TJvLogFile::fileText() const
{
    QByteArray text;
    // StoredLine holds no line end, hence the CR LF added here; LogRecordLine brings its own.
    for (const TJvLogRecord& r : m_records)
        text += r.StoredLine.isEmpty() ? imaging::encodePath(LogRecordLine(r)) : r.StoredLine + "\r\n";
    return text;
}

void TJvLogFile::SaveToFile(const QString& Path)
{
    if (Path.isEmpty())
        return;
    try {
        // Log.dat is the user's own file: a link there stays a link.
        imaging::writeFileAtomically(Path, fileText(), imaging::LinkAtDestination::ReplaceItsTarget);
    } catch (const imaging::ImagingError& e) {
        throw LogFileError(e.message());
    }
}

void TJvLogFile::SaveToStream(QIODevice& Stream) const
{
    const QByteArray text = fileText();
    // A short write counts as a failure too, not only the -1 of an error.
    if (Stream.write(text) != text.size())
        throw LogFileError(QStringLiteral("Cannot write the log: %1").arg(Stream.errorString()));
}

// Adds up line lengths from the newest record back. With a limit of 100 and five lines of 40, the
// sum reaches 120 at index 2, so records 0 and 1 go and three stay. The kept lines may thus exceed
// the limit, and the newest record stays even if it alone does.
void TJvLogFile::trimRecords()
{
    if (m_sizeLimit == 0)
        return;
    quint64 sum = 0;
    int i = m_records.Count() - 1;
    for (; i >= 0; --i) {
        sum += quint64(LogRecordLength(m_records[i]));
        if (sum >= m_sizeLimit)
            break;
    }
    // i is the record whose line made the sum reach the limit; only records
    // older than it go. When the walk used up every record, none do.
    if (i > 0)
        m_records.DeleteOldest(i);
}

void TJvLogFile::TrimToSizeLimit()
{
    if (m_sizeLimit == 0)
        return;
    trimRecords();
    SaveIfAutoSave();
}

// The viewer is filled before OnShow runs and still exists during OnClose; it is freed on return.
// When the factory yields no viewer, neither event is called.
void TJvLogFile::ShowLog(const QString& Title)
{
    if (!ViewerFactory)
        return;
    std::unique_ptr<LogViewer> viewer = ViewerFactory();
    if (!viewer)
        return;
    viewer->fill(*this, Title);
    if (OnShow)
        OnShow(this);
    viewer->exec();
    if (OnClose)
        OnClose(this);
}

} // namespace orvane
