/*
 * Drives the picture editor's window through starting, opening, saving and closing, and checks the
 * outcome both in the editor and on disk. A typical test writes a small picture to a scratch
 * folder, opens an editor on it, queues answers in its prompts object and then sends a click, a
 * key or an action. The prompts object also records what was asked, so a test can tell that a
 * question came or stayed away. Answers have to be queued before the input that raises the
 * question; an unsaved-changes question with nothing queued acts as Cancel. The start-up test
 * operates a real file dialog from a timer instead.
 */
#include "EditorTestSupport.h"

#include "lumifix/EditorIO.h"

#include "imaging/FileSystem.h"
#include "imaging/PictureIO.h"

#include "support/MetadataFixtures.h"
#include "support/ScratchMount.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

using namespace lumifix;
using namespace lumifixtest;
using testsupport::TempDir;

namespace {

// Gives the left half an alpha that changes by column and leaves the right half as numberedPicture
// made it. The alpha is x * 9 cut to a byte: column 0 is fully clear, column 5 gets 45, and at the
// 40-pixel width used here the last changed column, 19, gets 171. With so many values, a lost or
// flattened alpha channel shows up in a comparison.
QImage halfTransparent(int w, int h)
{
    QImage img = numberedPicture(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            img.setPixel(x, y, (img.pixel(x, y) & 0xFFFFFFu) | (QRgb(x * 9 & 0xFF) << 24));
    return img;
}

// Acts on the open dialog once it is up, as the user would; gives up after
// a few seconds so a dialog that never comes does not hang the test.
void whenOpenDialogShows(std::function<void(QFileDialog*)> act)
{
    // The timer has no parent, so both ways out of the slot have to delete it. deleteLater is
    // needed because the timer is still emitting its signal at that moment.
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (++*tries > 250) {
            timer->stop();
            timer->deleteLater();
        }
    });
    // Tries come 20 ms apart and the 251st miss ends them, which is about five seconds.
    timer->start(20);
}

} // namespace

TEST(EditorStart, WithoutAFileItAsksForOneAmongTheReadableFormatsAndEndsOnCancel)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("chosen.png"));
    ASSERT_TRUE(numberedPicture(30, 20).save(path));

    QStringList filters;
    // This has to be set up before the editor is built: the constructor waits in the dialog's
    // event loop, and the timer fires from inside that loop. The filters are copied out so that
    // they can be checked after the dialog has closed.
    whenOpenDialogShows([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    TfrmImageEditor cancelled{QString()};
    EXPECT_TRUE(cancelled.terminateRequested());
    ASSERT_FALSE(filters.isEmpty()) << "no open dialog came up";
    EXPECT_TRUE(filters.first().startsWith(QStringLiteral("All pictures (")));
    for (const char* pattern : {"*.jpg", "*.JPG", "*.png", "*.gif", "*.bmp", "*.tif", "*.psd", "*.tga", "*.pcx",
                                "*.dds", "*.jp2", "*.xpm", "*.ico"})
        EXPECT_TRUE(filters.first().contains(QString::fromLatin1(pattern))) << pattern;
    EXPECT_EQ(filters.last(), QStringLiteral("All files (*)"));

    // The name in the dialog's field and Enter: the editor opens that picture.
    whenOpenDialogShows([&](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // Set rather than typed: the completer's popup would take the Enter.
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
    TfrmImageEditor chosen{QString()};
    EXPECT_FALSE(chosen.terminateRequested());
    EXPECT_TRUE(samePixels(chosen.picture(), numberedPicture(30, 20)));
    EXPECT_EQ(chosen.sbMainText->text(), path);
}

TEST(EditorOpen, CtrlOReplacesThePictureAfterAskingAboutChanges)
{
    TempDir dir;
    const QString first = dir.file(QStringLiteral("first.png")), second = dir.file(QStringLiteral("second.bmp"));
    const QString junk = dir.file(QStringLiteral("junk.png"));
    ASSERT_TRUE(numberedPicture(30, 20).save(first));
    ASSERT_TRUE(numberedPicture(17, 11, false).save(second));
    const QString text = dir.file(QStringLiteral("notes.txt"));
    ASSERT_TRUE(testsupport::writeBytes(junk, QByteArray("no picture here")));
    ASSERT_TRUE(testsupport::writeBytes(text, QByteArray("no picture here")));
    Editor e = openEditor(first);
    // Key presses trigger the editor's shortcuts only in an active window, so the test waits for
    // that first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.window.get(), testsupport::kWindowWaitMs));
    clickTool(*e.window, e->actRotate);
    const QImage rotated = e->picture().copy();

    // Changed: the question comes first; Cancel keeps everything.
    e.prompts->openAnswers.push_back(second);
    // No unsaved answer is queued, so this counts as Cancel and the open dialog is not reached.
    // The path queued above therefore stays in the queue and serves the second Ctrl+O.
    QTest::keyClick(e.window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(e.prompts->unsavedAsked, QStringList{QStringLiteral("first.png")});
    EXPECT_TRUE(e.prompts->openFilters.empty()) << "no open dialog after Cancel";
    EXPECT_TRUE(samePixels(e->picture(), rotated));

    // Discard: the other picture comes, with a history of its own.
    e.prompts->unsavedAnswers.push_back(UnsavedAnswer::Discard);
    QTest::keyClick(e.window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(samePixels(e->picture(), numberedPicture(17, 11, false)));
    EXPECT_EQ(e->sbMainText->text(), second);
    EXPECT_FALSE(e->isModified());
    // Undo right after opening must find nothing to go back to; a history carried over would bring
    // back the first picture.
    QTest::keyClick(e.window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(samePixels(e->picture(), numberedPicture(17, 11, false)));
    EXPECT_TRUE(samePixels(QImage(first).convertToFormat(QImage::Format_ARGB32), numberedPicture(30, 20)))
        << "nothing was written";

    // A damaged picture, or a file that is no picture: a message, and the picture stays.
    e.prompts->openAnswers.push_back(junk);
    e->actOpen->trigger();
    EXPECT_EQ(e.prompts->errors.size(), 1);
    e.prompts->openAnswers.push_back(text);
    e->actOpen->trigger();
    EXPECT_EQ(e.prompts->errors.last(), QStringLiteral("\"notes.txt\" is not a picture Lumifix can read."));
    EXPECT_TRUE(samePixels(e->picture(), numberedPicture(17, 11, false)));
    EXPECT_EQ(e->sbMainText->text(), second);
}

TEST(EditorOpen, AnEmptyEditorOffersOpenInItsView)
{
    TempDir dir;
    const QString junk = dir.file(QStringLiteral("junk.png")), good = dir.file(QStringLiteral("good.png"));
    ASSERT_TRUE(testsupport::writeBytes(junk, QByteArray("no picture here")));
    ASSERT_TRUE(numberedPicture(12, 8).save(good));
    // The name promises a PNG but the bytes are no picture, so the editor comes up with a null
    // picture, the state in which its view shows the button.
    Editor e = openEditor(junk);
    ASSERT_TRUE(e->picture().isNull());
    auto* entry = e->ImgViewEdit->findChild<QToolButton*>(QStringLiteral("btnOpenEmpty"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->text(), QStringLiteral("Open"));
    EXPECT_TRUE(e->ImgViewEdit->viewport()->rect().contains(entry->geometry()));

    e.prompts->openAnswers.push_back(good);
    QTest::mouseClick(entry, Qt::LeftButton);
    EXPECT_TRUE(samePixels(e->picture(), numberedPicture(12, 8)));
    EXPECT_FALSE(entry->isVisible()) << "a picture hides the entry";
}

TEST(EditorSaveCommand, CtrlSWritesOverTheFileInItsTypeSaveAsAsksForANewOne)
{
    TempDir dir;
    const QString png = dir.file(QStringLiteral("picture.png"));
    ASSERT_TRUE(halfTransparent(40, 30).save(png));
    Editor e = openEditor(png);
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.window.get(), testsupport::kWindowWaitMs));
    clickTool(*e.window, e->actHorizontal);
    ASSERT_TRUE(e->isModified());
    QTest::keyClick(e.window.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(e.prompts->errors.isEmpty()) << e.prompts->errors.join('\n').toStdString();
    EXPECT_TRUE(e.prompts->requests.empty()) << "Save asks nothing when the picture has a file";
    EXPECT_FALSE(e->isModified());
    // QImage's comparison covers alpha as well. Both sides are in ARGB32 so that the format the
    // file loads in does not decide the result.
    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_ARGB32), flippedHorizontally(halfTransparent(40, 30)))
        << "written over the file, as PNG, with its alpha";
    QByteArray identify;
    ASSERT_EQ(testsupport::runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %A"), png},
                                   &identify),
              0);
    EXPECT_EQ(identify.trimmed(), QByteArray("PNG True"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("picture.png")})
        << "no file left beside it";

    // Save As: a new name and type; Ctrl+S then goes on writing there in that type.
    const QString bmp = dir.file(QStringLiteral("copy.bmp"));
    // Type 3 is BMP. This save still writes the flipped 40 x 30 picture; the rotation comes
    // afterwards, so the 30 x 40 file checked below can come only from the second Ctrl+S.
    e.prompts->answers.push_back(SaveAnswer{bmp, 3});
    QTest::keyClick(e.window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(e.prompts->requests.size(), 1u);
    EXPECT_EQ(e.prompts->requests[0].fileName, QStringLiteral("picture"));
    clickTool(*e.window, e->actRotate);
    QTest::keyClick(e.window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(e.prompts->requests.size(), 1u);
    EXPECT_EQ(e->sbMainText->text(), bmp);
    EXPECT_EQ(testsupport::readBytes(bmp).left(2), QByteArray("BM"));
    EXPECT_EQ(QImage(bmp).size(), QSize(30, 40));
    EXPECT_EQ(QImage(png).size(), QSize(40, 30)) << "the first file stays as saved";

    // A picture of a type the editor does not write: Save asks for a name.
    const QString tga = dir.file(QStringLiteral("picture.tga"));
    ASSERT_EQ(testsupport::runTool(QStringLiteral("convert"), {png, tga}), 0);
    Editor t = openEditor(tga);
    ASSERT_FALSE(t->picture().isNull());
    clickTool(*t.window, t->actVertical);
    // An empty answer stands for a cancelled Save As dialog, after which the changes must still
    // count as unsaved.
    t.prompts->answers.push_back(std::nullopt);
    clickTool(*t.window, t->actSave);
    EXPECT_EQ(t.prompts->requests.size(), 1u);
    EXPECT_TRUE(t->isModified());
}

TEST(EditorClose, ClosingWithChangesAsksFirst)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("p.png"));
    ASSERT_TRUE(numberedPicture(20, 10, false).save(path));
    const QByteArray original = testsupport::readBytes(path);

    // No changes, or changes undone: no question.
    Editor e = openEditor(path);
    // One turn and one undo lead back to the saved state. The question must depend on whether a
    // difference remains, not on whether something was ever edited.
    clickTool(*e.window, e->actRotate);
    clickTool(*e.window, e->actUndo);
    clickTool(*e.window, e->actExit);
    EXPECT_FALSE(e->isVisible());
    EXPECT_TRUE(e.prompts->unsavedAsked.isEmpty());

    // Cancel keeps the window, Discard closes it and writes nothing.
    Editor d = openEditor(path);
    clickTool(*d.window, d->actRotate);
    clickTool(*d.window, d->actExit);
    EXPECT_TRUE(d->isVisible());
    d.prompts->unsavedAnswers.push_back(UnsavedAnswer::Discard);
    // close() has to ask just as the exit button does, so the name is recorded a second time.
    d->close();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d.prompts->unsavedAsked, (QStringList{QStringLiteral("p.png"), QStringLiteral("p.png")}));
    EXPECT_EQ(testsupport::readBytes(path), original);

    // A preview in the open adjust panel counts as a change; Save writes it and closes.
    Editor s = openEditor(path);
    clickTool(*s.window, s->actAdjust);
    s->TrackBar2->setValue(40);
    // Taken while the preview shows and the panel has not been confirmed; the file written on
    // closing has to hold these pixels.
    const QImage preview = s->picture().copy();
    s.prompts->unsavedAnswers.push_back(UnsavedAnswer::Save);
    clickTool(*s.window, s->actExit);
    EXPECT_FALSE(s->isVisible());
    EXPECT_TRUE(samePixels(QImage(path), preview));

    // Save that fails (the folder is gone) keeps the window open.
    auto gone = std::make_unique<TempDir>();
    const QString lost = gone->file(QStringLiteral("lost.png"));
    ASSERT_TRUE(numberedPicture(20, 10, false).save(lost));
    Editor f = openEditor(lost);
    clickTool(*f.window, f->actRotate);
    ASSERT_TRUE(QDir(gone->path()).removeRecursively());
    f.prompts->unsavedAnswers.push_back(UnsavedAnswer::Save);
    clickTool(*f.window, f->actExit);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f.prompts->errors.size(), 1);
    // If a failed save cleared the modified state, the next close would lose the rotation without
    // asking.
    EXPECT_TRUE(f->isModified());
}

TEST(EditorSaveCommand, SavingOntoAFullDiskKeepsTheFileAndTheChanges)
{
    // A small file system of its own can be filled without using up the disk the other tests write
    // to. Where it cannot be mounted, the test is skipped rather than failed.
    testsupport::ScratchMount disk(QString(), QStringLiteral("1m"));
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString png = disk.path() + QStringLiteral("/picture.png");
    ASSERT_TRUE(halfTransparent(40, 30).save(png));
    const QByteArray before = testsupport::readBytes(png);
    Editor e = openEditor(png);
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.window.get(), testsupport::kWindowWaitMs));
    clickTool(*e.window, e->actHorizontal);
    // Filled only now, because the picture had to be written and opened while there was room. The
    // save is then the step that runs out of space.
    ASSERT_TRUE(disk.fill());
    QTest::keyClick(e.window.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(e.prompts->errors.size(), 1);
    EXPECT_TRUE(e.prompts->errors[0].contains(QStringLiteral("No space left on device")))
        << e.prompts->errors[0].toStdString();
    // The old bytes survive only if the save does not truncate the file before the new data is
    // completely written.
    EXPECT_EQ(testsupport::readBytes(png), before);
    EXPECT_TRUE(e->isModified()) << "the changes are not taken for saved";
}

// lumifix "$(printf 'caf\351.jpg')": a name that is not UTF-8 is opened, and
// saved over, under its own bytes, with the camera's EXIF block kept.
TEST(EditorFiles, ANameThatIsNotUtf8IsOpenedAndSavedUnderItsOwnBytes)
{
    TempDir dir;
    // The byte E9 followed by a dot is not valid UTF-8. The dot also ends the hex escape in the
    // literal, which would otherwise take in further hex digits.
    const QByteArray argument = QFile::encodeName(dir.path()) + "/caf\xe9.jpg";
    const QString path = imaging::decodePath(argument);
    const QByteArray camera = testsupport::jpegWithOrientation(testsupport::makePhotoLike(40, 30, 3), 1);
    imaging::writeFileAtomically(path, camera);

    // As main() takes it from the arguments.
    QByteArray program("lumifix"), name(argument);
    char* argv[] = {program.data(), name.data(), nullptr};
    const QString given = pictureArgument(2, argv);
    EXPECT_EQ(imaging::encodePath(given), argument);
    Editor e = openEditor(given);
    ASSERT_FALSE(e->terminateRequested());
    EXPECT_EQ(e->picture().size(), QSize(40, 30));
    // E9 is 233, which is 351 in octal: 3 * 64 + 5 * 8 + 1.
    EXPECT_EQ(e->sbMainText->text(), dir.path() + QStringLiteral("/caf\\351.jpg")) << "its byte shown in octal";
    clickTool(*e.window, e->actRotate);
    QTest::keyClick(e.window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(e.prompts->errors.isEmpty()) << e.prompts->errors.join('\n').toStdString();

    // The quarter turn swaps 40 x 30 to 30 x 40, which shows that the file with the raw byte in
    // its name was the one overwritten.
    EXPECT_EQ(imaging::readPicture(path, imaging::ReadScope::Editor).image.size(), QSize(30, 40));
    EXPECT_EQ(readJpegSegments(imaging::readWholeFile(path)).exif, readJpegSegments(camera).exif);
    QStringList names;
    for (const imaging::FolderEntry& entry : imaging::listFolder(dir.path()))
        names << entry.name;
    // Had the save gone to a re-encoded spelling of the name, the folder would list two entries.
    EXPECT_EQ(names, QStringList{imaging::fileNameOf(path)}) << "no other file beside it";
}
