/*
 * Checks a processing log that keeps records of time stamp, action and detail in memory and
 * mirrors them to a text file, one line per record. Setting a file name loads an existing file;
 * with AutoSave on, adding, deleting and clearing rewrite it, and the destructor saves once more.
 * The tests therefore set the file name before AutoSave, and often load a second log from the same
 * path to see what really reached the disk. The rest covers the tolerant reader, trimming by
 * length, the export text and the viewer callbacks.
 */
#include "orvane/engine/ProcessingLog.h"
#include "imaging/FileSystem.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocale>

using namespace orvane;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

namespace {

std::vector<TJvLogRecord> recordsOf(const TJvLogFile& log)
{
    return {log.Records().begin(), log.Records().end()};
}

// A record whose file line is exactly `length` characters long; `fill` lets
// the detail be made of characters that take two bytes in UTF-8.
TJvLogRecord recordOfLength(int length, QChar fill = u'x')
{
    TJvLogRecord r{"t", "Process", {}};
    // The fixed parts take 13 characters, so a length of 3000 gets a detail of 2987. At 13 or less
    // the detail is empty and the line is 13 long. The overhead has to change together with the
    // stamp and action used here.
    const int overhead = 1 + 1 + 1 + 7 + 1 + 2;  // "[" "t" "]" "Process" ">" CR LF
    r.Detail = QString(length - overhead, fill);
    return r;
}

std::vector<int> lengthsOf(const TJvLogFile& log)
{
    std::vector<int> lengths;
    for (const TJvLogRecord& r : log.Records())
        lengths.push_back(int(LogRecordLength(r)));
    return lengths;
}

} // namespace

TEST(ProcessingLog, LineFormatDoublesTheSeparatorInTheActionOnly)
{
    struct Case {
        TJvLogRecord record;
        QString line;
    };
    // A single ">" ends the action, so one inside the action is doubled, while the detail runs to
    // the end of the line and needs no escape. CR and LF would split a record, so each becomes one
    // blank: "\r\n" turns into two, and the length stays the same.
    const Case cases[] = {
        {{"5/3/2024 2:02:11 PM", "Process", "C:\\Out\\a.jpg"}, "[5/3/2024 2:02:11 PM]Process>C:\\Out\\a.jpg\r\n"},
        {{"t", "A>B", "D>E"}, "[t]A>>B>D>E\r\n"},
        {{"", "", ""}, "[]>\r\n"},
        {{"t", "two\nlines", "x\r\ny"}, "[t]two lines>x  y\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogRecordLine(c.record), c.line);
        // QString::size() counts UTF-16 units, which equals the character count here because these
        // lines are plain ASCII.
        EXPECT_EQ(LogRecordLength(c.record), c.line.size());
    }
    // Characters, not bytes and not UTF-16 units.
    EXPECT_EQ(LogRecordLength({"t", "a", QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80")}), 1 + 1 + 1 + 1 + 1 + 2 + 2);
}

TEST(ProcessingLog, SurvivesSaveAndLoadWithSeparatorsInActionAndDetail)
{
    TempDir dir;
    const QString path = dir.file("Log.dat");
    // The hard cases put separators next to the one that ends the action. Action ">" with detail
    // "a>" is written as "[t2]>>>a>": the reader takes the first two as one literal ">", the third
    // as the end of the action, and the rest as the detail.
    const std::vector<TJvLogRecord> records = {
        {"5/3/2024 2:02:11 PM", "Process", "/out/a.jpg"},
        {"t1", "A>B>>C", "D>E>>F"},
        {"t2", ">", "a>"},
        {"t2b", "A>", "x"},
        {"t3", "Process", ""},
        {"t4", "", "/out/dir with > and ] and [/b.jpg"},
        {"t5", "Process", QString::fromUtf8("/out/Ünïcødé 日本.jpg")},
    };
    {
        TJvLogFile log;
        log.setFileName(path);
        log.setAutoSave(true);
        for (const TJvLogRecord& r : records)
            log.AddRecord(r.TimeStamp, r.Action, r.Detail);
    }
    // Setting the name is enough to load the file; no explicit load call is needed.
    TJvLogFile reloaded;
    reloaded.setFileName(path);
    EXPECT_EQ(recordsOf(reloaded), records);
    // The file is UTF-8 text with CR LF after every line.
    QString expected;
    for (const TJvLogRecord& r : records)
        expected += LogRecordLine(r);
    EXPECT_EQ(readBytes(path), expected.toUtf8());
}

TEST(ProcessingLog, ReaderIsTolerant)
{
    struct Case {
        QByteArray text;
        std::vector<TJvLogRecord> expected;
    };
    // The stamp runs from the first "[" to the next "]", and text before it is dropped; a line
    // without such a pair gives no record. In "a>>b" the pair is a literal ">", so no separator is
    // left and all of it is the action "a>b" with an empty detail; "a>>>b" gives "a>" and "b". CR,
    // LF and CR LF each end a line, and empty lines are skipped.
    const Case cases[] = {
        {"junk before[ts]Act>Det\r\n", {{"ts", "Act", "Det"}}},
        {"no brackets at all\r\n[open but never closed\r\n\r\n", {}},
        {"]x[ts]a>b", {{"ts", "a", "b"}}},
        {"[ts]ActionOnly\r\n", {{"ts", "ActionOnly", ""}}},
        {"[ts]a>>b\r\n", {{"ts", "a>b", ""}}},
        {"[ts]a>>>b\r\n", {{"ts", "a>", "b"}}},
        {"[ts]a>\r\n", {{"ts", "a", ""}}},
        {"[t[s]x]y>z]\r\n", {{"t[s", "x]y", "z]"}}},
        {"[1]a>b\r[2]c>d\n[3]e>f\r\n\r\n\n\r[4]g>h", {{"1", "a", "b"}, {"2", "c", "d"}, {"3", "e", "f"}, {"4", "g", "h"}}},
        {"[ts]Process>C:\\Caf\xe9.jpg\r\n", {{"ts", "Process", QString::fromUtf8("C:\\Caf\xC3\xA9.jpg")}}},  // Windows-1252
        {"", {}},
    };
    for (const Case& c : cases) {
        QByteArray bytes = c.text;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        TJvLogFile log;
        log.AddRecord("old", "Process", "replaced by the load");
        log.LoadFromStream(buffer);
        EXPECT_EQ(recordsOf(log), c.expected) << c.text.toStdString();
    }
}

TEST(ProcessingLog, TrimmingKeepsTheNewestLinesThatReachTheLimit)
{
    struct Case {
        const char* what;
        std::vector<int> before;
        int added;
        std::vector<int> after;
    };
    // Lengths are summed from the newest record back, and the record that makes the sum reach 5000
    // is the last one kept. In the first case 100 + 3000 + 3000 = 6100 reaches it, so one 3000
    // goes. The kept total may thus exceed the limit, and the newest record stays even at 6000.
    const Case cases[] = {
        {"deletes only the oldest", {3000, 3000, 3000}, 100, {3000, 3000, 100}},
        {"the sum reaches the limit at the oldest", {3000, 3000, 100}, 100, {3000, 3000, 100, 100}},
        {"below the limit", {1000, 1000}, 1000, {1000, 1000, 1000}},
        {"a newest record longer than the limit stays alone", {100, 100}, 6000, {6000}},
        {"exactly the limit", {10, 2000, 3000}, 2000, {3000, 2000}},
    };
    for (const QChar fill : {QChar(u'x'), QChar(0xE9)}) {  // lengths count characters, not UTF-8 bytes
        for (const Case& c : cases) {
            TempDir dir;
            TJvLogFile log;
            log.setFileName(dir.file("Log.dat"));
            log.setAutoSave(true);
            for (int length : c.before) {
                const TJvLogRecord r = recordOfLength(length, fill);
                log.AddRecord(r.TimeStamp, r.Action, r.Detail);
            }
            // Set after the filling, which runs under the default limit of 0 that trims nothing;
            // otherwise the adds above could already drop records.
            log.setSizeLimit(5000);
            const TJvLogRecord added = recordOfLength(c.added, fill);
            log.AddRecord(added.TimeStamp, added.Action, added.Detail);
            EXPECT_EQ(lengthsOf(log), c.after) << c.what;
            // The file holds what the list holds.
            TJvLogFile reloaded;
            reloaded.setFileName(dir.file("Log.dat"));
            EXPECT_EQ(recordsOf(reloaded), recordsOf(log)) << c.what;
        }
    }
}

TEST(ProcessingLog, LoadingNeitherTrimsNorSaves)
{
    TempDir dir;
    const QString path = dir.file("Log.dat");
    QByteArray big;
    for (int i = 0; i < 5; ++i)
        big += LogRecordLine(recordOfLength(3000)).toUtf8();
    ASSERT_TRUE(writeBytes(path, big));
    TJvLogFile log;
    log.setSizeLimit(5000);
    log.setFileName(path);
    log.setAutoSave(true);
    // The five lines add up to 15000 characters, three times the limit, yet all stay: trimming
    // belongs to adding a record, not to loading.
    EXPECT_EQ(log.Records().Count(), 5);

    QByteArray other = "[x]y>z\r\n";
    QBuffer buffer(&other);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    log.LoadFromStream(buffer);
    EXPECT_EQ(recordsOf(log), (std::vector<TJvLogRecord>{{"x", "y", "z"}}));
    EXPECT_EQ(readBytes(path), big);  // the file was not rewritten
}

TEST(ProcessingLog, InactiveLogAddsNothingAndLeavesTheFileAlone)
{
    TempDir dir;
    const QString path = dir.file("Log.dat");
    const QByteArray original = "[a]Process>/x.jpg\r\n";
    ASSERT_TRUE(writeBytes(path, original));
    TJvLogFile log;
    // Being inactive blocks AddRecord alone. The file is still loaded by setFileName, and clearing
    // below still rewrites it.
    log.setActive(false);
    log.setFileName(path);
    log.setAutoSave(true);
    log.AddRecord("b", "Process", "/y.jpg");
    EXPECT_EQ(log.Records().Count(), 1);
    EXPECT_EQ(readBytes(path), original);
    // Everything else still works.
    EXPECT_EQ(log.ExportLines(), QStringList{"[a] Process > /x.jpg"});
    log.ClearRecords();
    EXPECT_EQ(readBytes(path), QByteArray());
}

TEST(ProcessingLog, AutoSaveNeedsAFileName)
{
    TJvLogFile log;
    EXPECT_TRUE(log.Active());
    EXPECT_EQ(log.SizeLimit(), 0u);
    // Without a file name the request is ignored and AutoSave() stays false, so it has to be made
    // again once the name is set.
    log.setAutoSave(true);
    EXPECT_FALSE(log.AutoSave());
    TempDir dir;
    log.setFileName(dir.file("Log.dat"));  // no file yet: nothing loaded, nothing created
    EXPECT_FALSE(QFile::exists(dir.file("Log.dat")));
    log.setAutoSave(true);
    EXPECT_TRUE(log.AutoSave());
    log.AddRecord("t", "Process", "/a.jpg");
    EXPECT_EQ(readBytes(dir.file("Log.dat")), QByteArray("[t]Process>/a.jpg\r\n"));
}

TEST(ProcessingLog, ClearAndDeleteRewriteTheFile)
{
    TempDir dir;
    const QString path = dir.file("Log.dat");
    TJvLogFile log;
    log.setFileName(path);
    log.setAutoSave(true);
    log.AddRecord("1", "Process", "/a");
    log.AddRecord("2", "Process", "/b");
    log.AddRecord("3", "Process", "/c");
    log.DeleteRecord(1);
    EXPECT_EQ(readBytes(path), QByteArray("[1]Process>/a\r\n[3]Process>/c\r\n"));
    // Two records are left, so the valid indexes are 0 and 1 and this one is just past the end.
    EXPECT_THROW(log.DeleteRecord(2), LogFileError);
    EXPECT_THROW(log.DeleteRecord(-1), LogFileError);
    log.ClearRecords();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
}

TEST(ProcessingLog, SavesOnceMoreWhenDestroyed)
{
    TempDir dir;
    const QString path = dir.file("Log.dat");
    {
        TJvLogFile log;
        log.setFileName(path);
        log.setAutoSave(true);
        log.AddRecord("1", "Process", "/a");
        // With the file removed behind the log's back, the destructor is all that can bring it
        // back.
        ASSERT_TRUE(QFile::remove(path));
    }
    EXPECT_EQ(readBytes(path), QByteArray("[1]Process>/a\r\n"));
    {
        TJvLogFile log;  // no AutoSave: nothing written
        log.AddRecord("1", "Process", "/a");
        log.SaveToFile(QString());  // an empty path does nothing
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Log.dat"});
}

TEST(ProcessingLog, FailuresRaiseErrorsAndKeepTheRecords)
{
    TempDir dir;
    TJvLogFile log;
    log.setFileName(dir.file("missing-folder/Log.dat"));
    log.setAutoSave(true);
    // The record is added before the save is tried, so it stays in memory when the save throws.
    // The destructor has AutoSave on and the same bad path, and must not let an error out, since
    // an exception leaving a destructor ends the program.
    EXPECT_THROW(log.AddRecord("t", "Process", "/a.jpg"), LogFileError);
    EXPECT_EQ(log.Records().Count(), 1);
    EXPECT_THROW(log.LoadFromFile(dir.path()), LogFileError);  // a folder is no log file
    // An explicit load of an absent file is an error, unlike setFileName, which accepts a file
    // that doesn't exist yet.
    EXPECT_THROW(log.LoadFromFile(dir.file("absent.dat")), LogFileError);
}

TEST(ProcessingLog, SaveToStreamWritesTheFileLines)
{
    TJvLogFile log;
    log.AddRecord("t", "A>B", "C>D");
    log.AddRecord("u", "Process", "/e");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    log.SaveToStream(buffer);
    EXPECT_EQ(bytes, QByteArray("[t]A>>B>C>D\r\n[u]Process>/e\r\n"));
}

TEST(ProcessingLog, ExportLinesHaveBlanksAndNoEscaping)
{
    TJvLogFile log;
    log.AddRecord("5/3/2024 2:02:11 PM", "Process", "/out/a.jpg");
    log.AddRecord("t", "A>B", "C>D");
    EXPECT_EQ(log.ExportLines(), (QStringList{"[5/3/2024 2:02:11 PM] Process > /out/a.jpg", "[t] A>B > C>D"}));
    EXPECT_EQ(LogExportText(log.Records()),
              QByteArray("[5/3/2024 2:02:11 PM] Process > /out/a.jpg\r\n[t] A>B > C>D\r\n"));
    // No placeholder in a field is expanded.
    TJvLogFile odd;
    // With chained QString::arg calls, the "%1" inserted as the stamp would be taken for the place
    // of the next argument and be overwritten by the action.
    odd.AddRecord("%1", "%2", "%s");
    EXPECT_EQ(odd.ExportLines(), QStringList{"[%1] %2 > %s"});
}

TEST(ProcessingLog, TimeStampLeavesOutTheTimeOnlyAtExactMidnight)
{
    const QLocale locale = QLocale::system();
    const QDate day(2024, 5, 3);
    const QString date = locale.toString(day, QLocale::ShortFormat);
    EXPECT_EQ(LogTimeStamp(QDateTime(day, QTime(0, 0))), date);
    // The last value is one millisecond past midnight: it already counts as having a time, even
    // where the short format shows no milliseconds.
    for (const QTime t : {QTime(14, 2, 11), QTime(0, 0, 1), QTime(0, 0, 0, 1)}) {
        const QString stamp = LogTimeStamp(QDateTime(day, t));
        EXPECT_TRUE(stamp.startsWith(date + u' ')) << stamp.toStdString();
        EXPECT_GT(stamp.size(), date.size() + 1);
    }
}

TEST(ProcessingLog, ShowLogFillsThenNotifiesAroundTheModalViewer)
{
    std::vector<QString> events;
    // A local struct can't use the function's variables, so it gets a pointer to the event list,
    // which must be set before the viewer is handed over. The destructor's entry shows that the
    // viewer lives until after OnClose.
    struct Viewer : LogViewer {
        std::vector<QString>* events;
        ~Viewer() override { events->push_back("freed"); }
        void fill(const TJvLogFile& log, const QString& title) override
        {
            events->push_back("fill " + title + " " + QString::number(log.Records().Count()));
        }
        void exec() override { events->push_back("exec"); }
    };
    TJvLogFile log;
    log.AddRecord("t", "Process", "/a");
    log.OnShow = [&](TJvLogFile* sender) { events.push_back(sender == &log ? "show" : "show from elsewhere"); };
    log.OnClose = [&](TJvLogFile* sender) { events.push_back(sender == &log ? "close" : "close from elsewhere"); };
    log.ShowLog("Logs");  // no viewer yet: nothing happens
    EXPECT_TRUE(events.empty());
    log.ViewerFactory = [&] {
        auto v = std::make_unique<Viewer>();
        v->events = &events;
        return v;
    };
    log.ShowLog("Logs");
    EXPECT_EQ(events, (std::vector<QString>{"fill Logs 1", "show", "exec", "close", "freed"}));
}

// One line in the old 8-bit code page must not turn the UTF-8 lines around it
// into mojibake, and rewriting the file leaves the lines it did not change as
// they were, byte for byte; a path whose name is not UTF-8 is stored as its bytes.
TEST(ProcessingLog, LinesDecodeOneByOneAndRewritingKeepsTheirBytes)
{
    TempDir dir;
    const QString path = dir.file("Log.dat");
    // The literal is split because "f" and "a" are hex digits and would otherwise be read as part
    // of the \xa9 escape.
    const QByteArray utf8Line = "[t1]Process>/out/D\xc3\xa9" "faut.jpg\r\n";
    // A lone \xe9 followed by a blank is not valid UTF-8, so this line falls back to Windows-1252.
    // The \x80 tells that code page from Latin-1: it is the euro sign here, but a control
    // character there.
    const QByteArray legacyLine = "[t2]Process>/out/caf\xe9 \x80.jpg\r\n";
    ASSERT_TRUE(testsupport::writeBytes(path, utf8Line + legacyLine));
    TJvLogFile log;
    log.setFileName(path);
    log.setAutoSave(true);
    ASSERT_EQ(log.Records().Count(), 2);
    EXPECT_EQ(log.Records()[0].Detail, QString::fromUtf8("/out/D\xc3\xa9" "faut.jpg"));
    EXPECT_EQ(log.Records()[1].Detail, QString::fromUtf8("/out/caf\xc3\xa9 \xe2\x82\xac.jpg"));  // Windows-1252
    // Adding rewrites the whole file, so the check below covers the two old lines as well as the
    // new one, whose \xff must come out as that single byte.
    log.AddRecord("t3", "Process", imaging::decodePath("/out/x\xff.jpg"));
    EXPECT_EQ(readBytes(path), utf8Line + legacyLine + "[t3]Process>/out/x\xff.jpg\r\n");
}
