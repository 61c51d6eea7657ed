/*
 * Checks the log viewer from the records in a log to what is shown, saved, printed and cleaned.
 * Each test starts with three records in a log that saves itself to Log.dat; the viewer is filled
 * from that log, and its export lines are the common form for both saving and printing. File
 * dialogs, questions and error boxes are answered by ScriptedPrompts, which also keeps what was
 * asked. The last tests make the saving fail, once through a folder in the way and once through a
 * full disk.
 */
#include "ProcessTestSupport.h"

#include "orvane/ui/uLog.h"
#include "support/ScratchMount.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QPrinter>
#include <QTableWidget>
#include <QTest>

using namespace orvane;
using dialogtest::whenModal;

class LogViewerTest : public ::testing::Test {
protected:
    // Declared before log, so that log is destroyed first, while home still exists.
    dialogtest::ProgramHome home;
    TJvLogFile log;

    void SetUp() override
    {
        log.setSizeLimit(5000);
        log.setFileName(home.file(QStringLiteral("Log.dat")));
        // Switched on before the first record, so Log.dat is filled without a save being called;
        // the cleaning test relies on that.
        log.setAutoSave(true);
        log.AddRecord(QStringLiteral("5/3/2024 2:02:11 PM"), QStringLiteral("Process"), QStringLiteral("/out/a.jpg"));
        // A > inside the action and the file name shows that the separator of the export line is
        // neither escaped nor split on. The next record has a date without a time and a space in
        // its file name.
        log.AddRecord(QStringLiteral("5/3/2024 2:02:12 PM"), QStringLiteral("Pro>cess"), QStringLiteral("/out/b>c.png"));
        log.AddRecord(QStringLiteral("6/3/2024"), QStringLiteral("Process"), QStringLiteral("/out/d e.tif"));
    }
    QStringList expectedExport() const
    {
        return {QStringLiteral("[5/3/2024 2:02:11 PM] Process > /out/a.jpg"),
                QStringLiteral("[5/3/2024 2:02:12 PM] Pro>cess > /out/b>c.png"),
                QStringLiteral("[6/3/2024] Process > /out/d e.tif")};
    }
};

TEST_F(LogViewerTest, ViewLogsListsTheRecordsInThreeColumns)
{
    QStringList seen;
    QList<int> widths;
    QString title;
    // Has to be set up before ViewLogs, which does not return until the dialog is closed. The
    // callback therefore copies what it sees into the locals, closes the viewer, and the checks
    // follow afterwards.
    whenModal([&](QWidget* modal) {
        auto* viewer = qobject_cast<TFoLog*>(modal);
        ASSERT_NE(viewer, nullptr);
        title = viewer->windowTitle();
        QTableWidget* list = viewer->ListView;
        for (int c = 0; c < 3; ++c) {
            seen << list->horizontalHeaderItem(c)->text();
            widths << list->columnWidth(c);
        }
        for (int r = 0; r < list->rowCount(); ++r)
            seen << list->item(r, 0)->text() + QLatin1Char('|') + list->item(r, 1)->text() + QLatin1Char('|')
                        + list->item(r, 2)->text();
        viewer->close();
    });
    ViewLogs(nullptr, log);
    EXPECT_EQ(title, QStringLiteral("Logs"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Date Time"), QStringLiteral("Action"), QStringLiteral("File Name"),
                                 QStringLiteral("5/3/2024 2:02:11 PM|Process|/out/a.jpg"),
                                 QStringLiteral("5/3/2024 2:02:12 PM|Pro>cess|/out/b>c.png"),
                                 QStringLiteral("6/3/2024|Process|/out/d e.tif")}));
    EXPECT_EQ(widths.mid(0, 2), (QList<int>{140, 120}));
    // The first two columns have fixed widths; the file name column only has a lower bound, as it
    // may be wider.
    EXPECT_GE(widths[2], 350);
}

TEST_F(LogViewerTest, SaveWritesExportLinesWhicheverTypeIsChosen)
{
    dialogtest::ScriptedPrompts person;
    TFoLog viewer;
    viewer.fill(log, QStringLiteral("Logs"));
    viewer.show();
    viewer.activateWindow();
    // Ctrl+S is a shortcut of the window, and shortcuts act only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer, testsupport::kWindowWaitMs));
    struct Case {
        const char* name;
        int filter;
    };
    // The filter is an index into the list checked below: 1 is the .dat type, 0 the .csv type.
    // Both cases must give the same bytes.
    for (const Case c : {Case{"saved.dat", 1}, Case{"saved.csv", 0}}) {
        person.savePath = home.file(QLatin1String(c.name));
        person.saveFilter = c.filter;
        QTest::keyClick(&viewer, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(person.saveFilters, (QStringList{QStringLiteral("CSV File (*.csv)"),
                                                   QStringLiteral("Binary File (*.dat)")}));
        EXPECT_EQ(person.saveSuffix, QStringLiteral("csv"));
        // The join puts CR LF between the lines and the added one ends the last line too, so the
        // file closes with a line break.
        EXPECT_EQ(testsupport::readBytes(person.savePath), (expectedExport().join(QStringLiteral("\r\n")) +
                                                             QStringLiteral("\r\n")).toUtf8())
            << c.name;
    }
    // The saved text is not the log file's own format.
    EXPECT_NE(testsupport::readBytes(home.file(QStringLiteral("saved.dat"))),
              testsupport::readBytes(home.file(QStringLiteral("Log.dat"))));

    // Cancelled: nothing written; a folder as target: the error box, nothing lost.
    person.savePath.clear();
    // An empty save path stands for a cancelled dialog.
    viewer.ActSave->trigger();
    EXPECT_TRUE(person.errorTexts.isEmpty());
    person.savePath = home.path();
    viewer.ActSave->trigger();
    EXPECT_EQ(person.errorTexts.size(), 1);
}

TEST_F(LogViewerTest, PrintSendsPlainLinesInOneJob)
{
    testsupport::TempDir dir;
    // Enough rows to need a second page.
    for (int i = 0; i < 120; ++i)
        log.AddRecord(QStringLiteral("7/3/2024"), QStringLiteral("Process"), QStringLiteral("/out/p%1.jpg").arg(i));
    log.setSizeLimit(0);
    TFoLog viewer;
    viewer.fill(log, QStringLiteral("Logs"));
    // Printing into a PDF needs no real printer, and its text can be read back.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.file(QStringLiteral("job.pdf")));
    ASSERT_TRUE(viewer.printTo(printer));
    ASSERT_TRUE(testsupport::haveTool(QStringLiteral("pdftotext")));
    QByteArray text;
    // The final "-" sends the text to standard output, where runTool collects it.
    ASSERT_EQ(testsupport::runTool(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-layout"), dir.file(QStringLiteral("job.pdf")), QStringLiteral("-")},
                                   &text),
              0);
    // pdftotext ends each page with a form feed, so \f separates lines as well; otherwise the last
    // line of one page would stick to the first of the next.
    const QStringList printed = QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("[\\r\\n\\f]+")),
                                                              Qt::SkipEmptyParts);
    QStringList trimmed;
    for (const QString& line : printed)
        trimmed << line.trimmed();
    // The whole list is compared, so a heading, a page number or a wrapped line would show up as
    // an extra entry.
    EXPECT_EQ(trimmed, viewer.exportLines());
    QByteArray info;
    testsupport::runTool(QStringLiteral("pdfinfo"), {dir.file(QStringLiteral("job.pdf"))}, &info);
    // The first digit of the page count must be 2 to 9, so a job of one page fails.
    EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression(QStringLiteral("Pages:\\s+[2-9]"))))
        << info.constData();
}

TEST_F(LogViewerTest, CleanLogsAskedNoKeepsAndYesEmptiesTheFile)
{
    dialogtest::ScriptedPrompts person;
    // Kept so that the answer No can be checked byte for byte, not just by the number of records.
    const QByteArray before = testsupport::readBytes(home.file(QStringLiteral("Log.dat")));
    ASSERT_FALSE(before.isEmpty());

    person.confirmAnswers = {false};
    EXPECT_FALSE(CleanLogs(nullptr, log));
    EXPECT_EQ(person.confirmTexts, QStringList{QStringLiteral("Are you sure you want to clean logs?")});
    EXPECT_EQ(log.Records().Count(), 3);
    EXPECT_EQ(testsupport::readBytes(home.file(QStringLiteral("Log.dat"))), before);

    person.confirmAnswers = {true};
    EXPECT_TRUE(CleanLogs(nullptr, log));
    EXPECT_EQ(log.Records().Count(), 0);
    QFileInfo file(home.file(QStringLiteral("Log.dat")));
    // Cleaning leaves the file in place with a size of 0; it is not deleted.
    ASSERT_TRUE(file.exists());
    EXPECT_EQ(file.size(), 0);
    EXPECT_TRUE(person.errorTexts.isEmpty());
}

TEST_F(LogViewerTest, CleanLogsThatCannotSaveShowsTheErrorAndEmptiesTheList)
{
    dialogtest::ScriptedPrompts person;
    // The log's file name is taken by a folder: the save must fail.
    const QString blocked = home.file(QStringLiteral("blocked"));
    QDir().mkpath(blocked);
    TJvLogFile other;
    other.setFileName(blocked + QStringLiteral("/sub"));
    other.setAutoSave(true);
    other.setActive(false);
    // The folder takes the log's file name only after the log was given it, so it is the save
    // inside CleanLogs that meets it.
    QDir().mkpath(blocked + QStringLiteral("/sub"));
    person.confirmAnswers = {true};
    // True means that the question was answered with Yes, not that the file was written: the error
    // box appears and the list is emptied all the same.
    EXPECT_TRUE(CleanLogs(nullptr, other));
    EXPECT_EQ(person.errorTexts.size(), 1);
    EXPECT_EQ(other.Records().Count(), 0);
}

TEST_F(LogViewerTest, SaveOntoAFullDiskKeepsTheOldFileAndShowsWhy)
{
    // A file system of its own, of one megabyte, can be filled quickly without touching the real
    // disk. Where it cannot be mounted the test is skipped with the reason.
    testsupport::ScratchMount disk(QString(), QStringLiteral("1m"));
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString target = disk.path() + QStringLiteral("/saved.csv");
    // Written before the disk is filled, while there is still room for it.
    ASSERT_TRUE(testsupport::writeBytes(target, "the export of yesterday"));
    ASSERT_TRUE(disk.fill());
    dialogtest::ScriptedPrompts person;
    TFoLog viewer;
    viewer.fill(log, QStringLiteral("Logs"));
    person.savePath = target;
    viewer.ActSave->trigger();
    ASSERT_EQ(person.errorTexts.size(), 1);
    EXPECT_TRUE(person.errorTexts[0].contains(QStringLiteral("No space left on device"))) << person.errorTexts[0].toStdString();
    // The earlier export survives only if the save leaves the target alone until the new text is
    // completely written.
    EXPECT_EQ(testsupport::readBytes(target), QByteArray("the export of yesterday"));
}
