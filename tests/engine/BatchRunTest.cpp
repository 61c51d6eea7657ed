/*
 * Real pictures go through RunBatch, and what comes out is judged by the files on disk, the
 * returned counters and what the scripted front end recorded. A test first writes sources below
 * src, then changes front.settings and queues replies, and only then calls run. The front end
 * lives as long as the test, so lines, asked, logged, progress and writes add up over several runs
 * unless they are reset in between. When the reply queue is empty the replace question is answered
 * with Skip, which several tests rely on. Previewing and the path helpers are called directly,
 * without a front end.
 */
#include "orvane/engine/BatchRun.h"
#include "orvane/engine/FileTimes.h"
#include "orvane/engine/ProgramFolder.h"

#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include "BatchRunSupport.h"
#include "imaging/ImagingError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace orvane;
using namespace batchtest;
using testsupport::TempDir;


TEST_F(BatchRunTest, WritesBelowTheOutputFolderKeepingSubFoldersWithTheDocumentedLines)
{
    // The source lies in 2019/ below src, the base folder given to the run, so that part is
    // repeated below out. Only out itself exists beforehand; the run has to create 2019.
    const QString a = picture("2019/IMG_0001.JPG", 800, 600);
    front.settings.WatermarkChecked = true;  // text watermark
    const RunResult r = run({a});
    EXPECT_EQ(r.outcome, RunOutcome::Finished);
    EXPECT_TRUE(front.endedCalled);
    const QString dest = out + "2019/IMG_0001.JPG";
    // The whole list is compared, so the wording, the spelling and the order of the lines are all
    // fixed. The 49 dashes close each picture.
    EXPECT_EQ(front.lines, (QStringList{"Reading " + a + " ...", "Resizing output file ...",
                                        "Picture resized sucessfully ...", "add watermark to output file ...",
                                        "watermark adding sucessfully ...", "Converting colors ...",
                                        "Writing " + dest + " ...", "File written sucessfully ...",
                                        QString(49, '-')}));
    const auto back = imaging::readPicture(dest);
    // The default options shrink 800 x 600 to 640 x 480.
    EXPECT_EQ(back.image.size(), QSize(640, 480));
    EXPECT_EQ(front.logged, QStringList{dest});
    EXPECT_EQ(r.written, 1);
}

TEST_F(BatchRunTest, OutputExtensionIsDecidedPerPicture)
{
    // The output is JPEG here. An extension that already names a JPEG keeps its spelling, as in
    // .jpeg and .Jpg, while y.png has to become y.jpg.
    const QString jpeg = picture("x.jpeg");
    const QString png = picture("y.png", 64, 48, imaging::FileType::PNG);
    const QString mixed = picture("z.Jpg");
    front.settings.ResizeChecked = false;
    run({jpeg, png, mixed});
    EXPECT_TRUE(QFile::exists(out + "x.jpeg"));
    EXPECT_TRUE(QFile::exists(out + "y.jpg"));
    EXPECT_TRUE(QFile::exists(out + "z.Jpg"));
    // Reading the header shows that the contents were converted, not just the name.
    EXPECT_EQ(imaging::readPictureHeader(out + "y.jpg").params.fileType, imaging::FileType::JPEG);

    // ChangeCase 0 puts the extension in capitals, so z.Jpg becomes z.JPG. The folder is emptied
    // first because on a file system that ignores case the old z.Jpg would count as an existing
    // destination and be skipped.
    front.settings.ChangeCase = 0;
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    run({mixed});
    // The listing gives the name as stored; QFile::exists would accept any spelling where case is
    // ignored.
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).contains("z.JPG"));
}

TEST_F(BatchRunTest, ReplaceQuestionAndItsAnswers)
{
    const QString a = picture("a.jpg");
    // The widths differ, 64 against 32, so the width of out/a.jpg later tells which source was
    // written last.
    const QString b = picture("a.png", 32, 24, imaging::FileType::PNG);  // same destination a.jpg
    front.settings.ResizeChecked = false;

    // Skip: the second picture is not written.
    RunResult r = run({a, b});
    // The first picture finds no file and is written without a question. The second is asked
    // about, and the empty reply queue answers Skip.
    EXPECT_EQ(front.asked, QStringList{out + "a.jpg"});
    EXPECT_EQ(imaging::readPicture(out + "a.jpg").image.width(), 64);
    EXPECT_EQ(r.outcome, RunOutcome::Finished);
    EXPECT_EQ(r.skipped, 1);

    // Replace All covers the files that were there before the run; the one
    // this run has just written is asked about again, naming its source.
    front.asked.clear();
    front.askedWrittenBy.clear();
    front.replies = {{ReplaceAnswer::ReplaceAll, {}}, {ReplaceAnswer::Replace, {}}};
    run({a, b});
    EXPECT_EQ(front.asked, (QStringList{out + "a.jpg", out + "a.jpg"}));
    // An empty string means the file was there before the run. For the second picture the path of
    // a is given, as a has just written that name.
    EXPECT_EQ(front.askedWrittenBy, (QStringList{QString(), a}));
    EXPECT_EQ(imaging::readPicture(out + "a.jpg").image.width(), 32);

    // Cancel: the run stops without the closing question.
    front.asked.clear();
    // a.jpg is still there from the earlier runs, so the very first picture raises the question
    // and receives the Cancel.
    front.replies = {{ReplaceAnswer::Cancel, {}}};
    r = run({a, b});
    EXPECT_EQ(r.outcome, RunOutcome::Stopped);
    EXPECT_EQ(front.ended.outcome, RunOutcome::Stopped);

    // Rename: the typed name is taken as typed, so "new.png" writes a PNG;
    // a name that would leave the folder stays inside it.
    front.replies = {{ReplaceAnswer::Rename, QStringLiteral("  new.png ")}, {ReplaceAnswer::Rename, "../escape.jpg"}};
    // Both pictures meet the old a.jpg, and each takes one reply. The blanks around new.png are
    // trimmed, and the slash in ../escape.jpg becomes an underscore.
    run({a, b});
    EXPECT_EQ(imaging::readPictureHeader(out + "new.png").params.fileType, imaging::FileType::PNG);
    EXPECT_TRUE(QFile::exists(out + ".._escape.jpg"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/escape.jpg"));
}

TEST_F(BatchRunTest, ARenamedDestinationThatExistsIsAskedAboutAgain)
{
    const QString a = picture("a.jpg");
    front.settings.ResizeChecked = false;
    run({a});
    QFile::copy(out + "a.jpg", out + "taken.jpg");
    const QByteArray before = testsupport::readBytes(out + "taken.jpg");
    // A typed name is checked against the folder just like a computed one, so the first reply
    // leads to a second question, which is answered with Skip.
    front.replies = {{ReplaceAnswer::Rename, "taken.jpg"}, {ReplaceAnswer::Skip, {}}};
    run({a});
    EXPECT_EQ(front.asked, (QStringList{out + "a.jpg", out + "taken.jpg"}));
    EXPECT_EQ(testsupport::readBytes(out + "taken.jpg"), before);
}

TEST_F(BatchRunTest, RenamingRaisesStartNoEvenForSkippedPictures)
{
    const QString a = picture("a.jpg"), b = picture("b.jpg"), c = picture("c.jpg");
    front.settings.ResizeChecked = false;
    front.settings.RenameChecked = true;
    front.settings.RnMask = "pic_##";
    front.settings.StartNo = 7;
    // The three pictures take the numbers 7, 8 and 9, so this file stands exactly where b would
    // go.
    ASSERT_TRUE(testsupport::writeBytes(out + "pic_08.jpg", "occupied"));
    run({a, b, c});  // b's destination exists: skipped, but its number is used
    EXPECT_TRUE(QFile::exists(out + "pic_07.jpg"));
    EXPECT_EQ(testsupport::readBytes(out + "pic_08.jpg"), QByteArray("occupied"));
    EXPECT_TRUE(QFile::exists(out + "pic_09.jpg"));
    // 7 plus three pictures gives 10. The run works on a copy of the settings, so the new number
    // gets back here only through startNoRaised.
    EXPECT_EQ(front.settings.StartNo, 10);

    // 99999 is the highest start number: the run leaves it there instead of going on to 100000.
    // The two # signs set a minimum width, so all five digits appear in the name.
    front.settings.StartNo = 99999;
    run({a, b});
    EXPECT_EQ(front.settings.StartNo, 99999);
    EXPECT_TRUE(QFile::exists(out + "pic_99999.jpg"));
}

TEST_F(BatchRunTest, ProgressAbortAndTheClosingQuestion)
{
    QStringList four;
    for (const char* n : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"})
        four << picture(n, 16, 12);
    front.settings.ResizeChecked = false;
    run(four);
    // The first 0 comes before any picture; after that each picture reports the share of rows
    // ahead of it, 0/4, 1/4, 2/4 and 3/4. Hence 0 appears twice and 100 is not sent.
    EXPECT_EQ(front.progress, (std::vector<int>{0, 0, 25, 50, 75}));

    // Abort during the second picture: it is finished, the third is never read.
    QDir(out).removeRecursively();
    // With the old files still there every picture would be asked about and skipped, and no write
    // would ever trigger the abort.
    QDir().mkpath(out);
    front.abortAfterWrites = 2;
    // The counter stands at 4 after the first run. The abort request fires only when it equals
    // abortAfterWrites, so it has to start from 0 again.
    front.writes = 0;
    RunResult r = run(four);
    EXPECT_EQ(r.outcome, RunOutcome::Stopped);
    EXPECT_TRUE(QFile::exists(out + "2.jpg"));
    EXPECT_FALSE(QFile::exists(out + "3.jpg"));
    EXPECT_FALSE(front.abort);  // the run cleared the request it obeyed

    // Abort during the last picture stops nothing; the request stays set.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // The request now arrives with the fourth and last write, when there is no further picture to
    // hold back.
    front.abortAfterWrites = 4;
    front.writes = 0;
    r = run(four);
    EXPECT_EQ(r.outcome, RunOutcome::Finished);
    EXPECT_TRUE(front.abort);
}

// Every row that is not written says why, in the reader's own words, and is
// counted: a damaged file and a vanished one as failed, an unsupported type
// as skipped.
TEST_F(BatchRunTest, UnreadableSourcesAreReportedAndTheRunGoesOn)
{
    const QString broken = src + "broken.jpg";
    ASSERT_TRUE(testsupport::writeBytes(broken, QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg", 22)));
    // The message is taken from the reader itself, so the expected lines below follow its wording.
    QString readerSays;
    try {
        imaging::readPicture(broken);
    } catch (const imaging::ImagingError& e) {
        readerSays = e.message();
    }
    ASSERT_FALSE(readerSays.isEmpty());
    const QString odd = src + "notes.xyz";
    ASSERT_TRUE(testsupport::writeBytes(odd, "text"));
    const QString good = picture("good.jpg");
    front.settings.ResizeChecked = false;
    const RunResult r = run({broken, odd, src + "missing.jpg", good});
    const QString sep(49, '-');
    ASSERT_GE(front.lines.size(), 10);
    // Only broken.jpg has a "Reading" line, because its fault shows up while it is being read. The
    // unsupported type and the missing file are turned away before that.
    EXPECT_EQ(front.lines.mid(0, 11),
              (QStringList{"Reading " + broken + " ...", "Error reading broken.jpg ...", readerSays, sep,
                           "Error reading notes.xyz ...", ".XYZ files are not supported ...", sep,
                           "Error reading missing.jpg ...", "The file does not exist.", sep,
                           "Reading " + good + " ..."}));
    EXPECT_TRUE(QFile::exists(out + "good.jpg"));
    EXPECT_EQ(r.outcome, RunOutcome::Finished);
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.written, 1);
    // 75 is three of four rows passed: rows that failed or were skipped still count towards the
    // position.
    EXPECT_EQ(front.progress, (std::vector<int>{0, 75}));  // only the written row moves the bar
}

// The resolution change happens after reading: when it cannot be done, the
// line says so and why, the picture counts as failed without using a number,
// and the pictures after it are processed.
TEST_F(BatchRunTest, ADpiChangeThatCannotBeDoneFailsThePictureWithItsOwnReason)
{
    // picture() overrides only the JPEG quality, so the resolution given here reaches the file.
    imaging::EncodingParams oneDpi;
    oneDpi.dpiX = oneDpi.dpiY = 1;
    const QString huge = picture("huge.jpg", 100, 100, imaging::FileType::JPEG, oneDpi);
    imaging::EncodingParams normal;
    normal.dpiX = normal.dpiY = 500;
    const QString fine = picture("fine.jpg", 100, 100, imaging::FileType::JPEG, normal);
    front.settings.ResizeChecked = false;
    front.settings.ChangeDPI = true;
    front.settings.NewDPI = 999;  // 1 DPI to 999: a 99900 x 99900 picture
    front.settings.RenameChecked = true;
    front.settings.RnMask = "n#";
    front.settings.StartNo = 1;
    const RunResult r = run({huge, fine});
    EXPECT_EQ(front.lines.mid(0, 4), (QStringList{"Reading " + huge + " ...",
                                                  "Error changing the resolution of huge.jpg ...",
                                                  "The new resolution would make the picture too large.",
                                                  QString(49, '-')}));
    EXPECT_FALSE(front.lines.contains("Error reading huge.jpg ..."));
    EXPECT_EQ(r.outcome, RunOutcome::Finished);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.written, 1);
    // 100 pixels at 500 DPI become 100 * 999 / 500 = 199.8, rounded to 200. The name is n1 because
    // the failed picture left number 1 unused.
    EXPECT_EQ(imaging::readPicture(out + "n1.jpg").image.size(), QSize(200, 200));
}

TEST_F(BatchRunTest, DetailListIsEmptiedWhenItHoldsMoreThan200Lines)
{
    const QString a = picture("a.jpg");
    front.settings.ResizeChecked = false;
    for (int i = 0; i < 200; ++i)
        front.lines << "old";
    run({a});
    // The limit is exceeded only from 201 lines on. This run adds five lines, which makes 205, and
    // the extra one below brings the list to 206.
    EXPECT_EQ(front.lines.first(), QStringLiteral("old"));  // 200 lines are kept
    front.lines << "one more";                             // 206 now
    run({a, a});
    EXPECT_TRUE(front.lines.first().startsWith("Reading "));
}

// A folder that does not exist, and no folder at all (which would be the
// root of the file system), stop the run before anything is done.
TEST_F(BatchRunTest, MissingOrEmptyOutputFolderStopsBeforeAnything)
{
    // The process id makes the name unique, so the removal from the root further down can hit only
    // a file this test produced.
    const QString name = QStringLiteral("orvane-output-test-%1.jpg").arg(QCoreApplication::applicationPid());
    const QString a = picture(name);
    front.settings.ResizeChecked = false;
    for (const QString& folder : {dir.path() + "/nowhere", QString()}) {
        front.settings.OutputFolder = folder;
        front.lines.clear();
        front.logged.clear();
        const RunResult r = run({a});
        // Never left in the root, even by a run that went wrong.
        EXPECT_FALSE(QFile::remove(QDir::rootPath() + name)) << "written into the root";
        EXPECT_EQ(r.outcome, RunOutcome::NoOutputFolder) << folder.toStdString();
        EXPECT_EQ(r.message, QStringLiteral("The output folder donot exists, Please create it firstly."));
        EXPECT_TRUE(front.lines.isEmpty());
        EXPECT_TRUE(front.logged.isEmpty());
    }
    // The missing folder is reported, not created.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/nowhere"));
}

TEST_F(BatchRunTest, KeepDateTimeGivesTheSourceTimeAtTwoSecondResolution)
{
    const QString a = picture("a.jpg");
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The odd second makes the rounding visible: 10:15:31 must come out as 10:15:30, rounded down
    // and not up to 32.
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2019, 6, 1), QTime(10, 15, 31)), QFileDevice::FileModificationTime));
    f.close();
    front.settings.KeepDateTime = true;
    front.settings.ResizeChecked = false;
    run({a});
    EXPECT_EQ(QFileInfo(out + "a.jpg").lastModified(), QDateTime(QDate(2019, 6, 1), QTime(10, 15, 30)));
}

TEST_F(BatchRunTest, ReplacingTheSourceItselfWritesTheProcessedPicture)
{
    const QString a = picture("same.jpg", 800, 600);
    // Output folder and base folder are the same, so the destination path is the source path. The
    // picture must be read completely before its file is replaced.
    front.settings.OutputFolder = src;
    front.replies = {{ReplaceAnswer::Replace, {}}};
    run({a});
    EXPECT_EQ(front.asked, QStringList{a});
    EXPECT_EQ(imaging::readPicture(a).image.size(), QSize(640, 480));
    EXPECT_EQ(QDir(src).entryList(QDir::Files), QStringList{"same.jpg"});  // no temporary file left behind
}

TEST_F(BatchRunTest, ACutOffJpegIsWrittenWithAWarningAndGreyForTheMissingPart)
{
    const QString cut = picture("cut.jpg", 320, 240);
    const QString empty = picture("empty.jpg", 320, 240);
    // These bytes are kept before cut.jpg is overwritten, and both damaged files are made from
    // them: one is the first half, the other ends 20 bytes after FF DA, the marker that starts the
    // JPEG scan data.
    const QByteArray whole = testsupport::readBytes(cut);
    ASSERT_TRUE(testsupport::writeBytes(cut, whole.left(whole.size() / 2)));
    // Only the headers are left: there is nothing to show.
    ASSERT_TRUE(testsupport::writeBytes(empty, whole.left(whole.indexOf(QByteArray("\xFF\xDA", 2)) + 20)));
    front.settings.ResizeChecked = false;
    front.settings.OutputFormat = 2; // PNG keeps the grey exact
    const RunResult r = run({cut, empty});
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.failed, 1);
    const qsizetype reading = front.lines.indexOf("Reading " + cut + " ...");
    ASSERT_GE(reading, 0);
    // The warning has to follow directly after the "Reading" line of its picture. value() returns
    // an empty string past the end, so a missing line fails the check without stopping the test.
    EXPECT_EQ(front.lines.value(reading + 1), "Warning: cut.jpg is damaged; the missing part is grey");
    EXPECT_TRUE(front.lines.contains("Error reading empty.jpg ..."));
    EXPECT_FALSE(front.lines.contains("Warning: empty.jpg is damaged; the missing part is grey"));
    const QImage back = imaging::readPicture(out + "cut.png").image;
    ASSERT_EQ(back.size(), QSize(320, 240));
    // The last pixel lies in the part that was cut off and the first in the part that survived, so
    // grey must appear at one and not at the other.
    EXPECT_EQ(back.pixel(319, 239), qRgb(128, 128, 128));
    EXPECT_NE(back.pixel(0, 0), qRgb(128, 128, 128));
}

TEST_F(BatchRunTest, NameWithoutAWriterReportsAWriteError)
{
    const QString a = picture("a.jpg");
    front.settings.ResizeChecked = false;
    run({a});
    const QByteArray before = testsupport::readBytes(out + "a.jpg");
    // The typed name exists already, so renaming raises a second question, answered with Replace.
    // Even with that permission the old file must survive, as nothing can write .xyz.
    ASSERT_TRUE(testsupport::writeBytes(out + "a.xyz", "keep"));
    front.replies = {{ReplaceAnswer::Rename, "a.xyz"}, {ReplaceAnswer::Replace, {}}};
    const RunResult r = run({a});
    EXPECT_TRUE(front.lines.contains("Error writing file ..."));
    EXPECT_EQ(testsupport::readBytes(out + "a.xyz"), QByteArray("keep"));
    EXPECT_EQ(r.failed, 1);
    EXPECT_TRUE(front.logged.size() == 1);  // only the first run's file was logged
}

TEST_F(BatchRunTest, FilterWithoutAChoiceIsSetToNoneFirst)
{
    const QString a = picture("a.jpg", 100, 100);
    // -1 stands for no filter chosen. The run reports its correction through filterSetToNone,
    // which puts the 0 into front.settings.
    front.settings.Filter = -1;
    run({a});
    EXPECT_EQ(front.settings.Filter, 0);
}

TEST_F(BatchRunTest, PreviewWritesTheScratchFileAndChangesNothingElse)
{
    const QString a = picture("2020/a.jpg", 800, 600);
    front.settings.RenameChecked = true;
    front.settings.RnMask = "n_#";
    front.settings.StartNo = 5;
    front.settings.OutputFormat = 4;  // GIF, 16 colours
    front.settings.GIFColor = 4;
    const PreviewResult p = PreviewPicture(a, src, front.settings, nullptr);
    ASSERT_TRUE(p.shown);
    // The preview names the destination a real run would use: sub-folder 2020, the mask with
    // number 5, and the GIF extension.
    EXPECT_EQ(p.destinationPath, out + "2020/n_5.gif");
    EXPECT_EQ(p.previewFile, ProgramFolder() + "Temp.gif");
    EXPECT_TRUE(QFile::exists(p.previewFile));
    EXPECT_EQ(p.picture.params.fileType, imaging::FileType::GIF);
    EXPECT_EQ(p.picture.image.size(), QSize(640, 480));
    // Working out the destination must neither create its folder nor use up the number, so a later
    // run still starts at 5.
    EXPECT_FALSE(QFileInfo::exists(out + "2020"));  // no folder created
    EXPECT_EQ(front.settings.StartNo, 5);

    front.settings.OutputFormat = 7;  // PDF cannot be read back: the page picture is shown
    const PreviewResult pdf = PreviewPicture(a, src, front.settings, nullptr);
    EXPECT_EQ(pdf.picture.params.fileType, imaging::FileType::PDF);
    EXPECT_EQ(pdf.picture.image.size(), QSize(640, 480));
    EXPECT_TRUE(QFile::exists(ProgramFolder() + "Temp.pdf"));

    EXPECT_FALSE(PreviewPicture(src + "none.jpg", src, front.settings, nullptr).shown);
}

TEST(BatchRunHelpers, SubFoldersAndSafeNames)
{
    TempDir dir;
    const QString base = dir.path() + "/Photos/";
    QDir().mkpath(base + "2019/June");
    // The result ends in a slash, so it can be put straight between an output folder and a file
    // name. A file directly in the base folder, or outside it, gives an empty string.
    EXPECT_EQ(SubPathBelow(base, base + "2019/June/a.jpg"), QStringLiteral("2019/June/"));
    EXPECT_EQ(SubPathBelow(base, base + "a.jpg"), QString());
    EXPECT_EQ(SubPathBelow(base, dir.path() + "/Elsewhere/a.jpg"), QString());
    EXPECT_EQ(SubPathBelow(QString(), base + "2019/a.jpg"), QString());
    // The path is below the base by its text, but the base folder does not exist, and that gives
    // an empty string too.
    EXPECT_EQ(SubPathBelow(dir.path() + "/gone/", dir.path() + "/gone/x/a.jpg"), QString());

    QDir().mkpath(dir.path() + "/Out");
    // Folders are made only up to the last slash; what follows is taken as a file name.
    CreateSubFolders(dir.path() + "/Out", "2019/June/ignored");
    EXPECT_TRUE(QFileInfo(dir.path() + "/Out/2019/June").isDir());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/Out/2019/June/ignored"));

    EXPECT_EQ(SafeFileName("a/b\\c.jpg"), QStringLiteral("a_b_c.jpg"));
    // A name that is nothing but ".." would mean the parent folder and is replaced as a whole.
    // Leading dots in a longer name are harmless and stay.
    EXPECT_EQ(SafeFileName(".."), QStringLiteral("_"));
    EXPECT_EQ(SafeFileName("..x.jpg"), QStringLiteral("..x.jpg"));
}
