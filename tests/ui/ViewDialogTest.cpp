#include "ProcessTestSupport.h"

#include "orvane/engine/PictureFacts.h"
#include "orvane/engine/SharedSettings.h"
#include "orvane/ui/uView.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace orvane;

// The viewers are local to each test, so they are gone before the settings and folders they were
// opened with.
class ResultViewer : public ::testing::Test {
protected:
    dialogtest::ProgramHome home;
    testsupport::TempDir work;
    SharedSettings shared;
    QString in;
    QString out;
    QStringList paths;

    void SetUp() override
    {
        in = work.file(QStringLiteral("in"));
        // The folder is not created here; the tests use it only as text, in the output path they
        // expect in panel 4.
        out = work.file(QStringLiteral("out"));
        paths << dialogtest::writeJpeg(in + QStringLiteral("/a.jpg"), 120, 90, 1)
              << dialogtest::writeJpeg(in + QStringLiteral("/b.jpg"), 100, 100, 2)
              << dialogtest::writeJpeg(in + QStringLiteral("/c.jpg"), 64, 48, 3);
        // Without resizing, a result keeps the size of its source. The sizes 120 x 90, 100 x 100
        // and 64 x 48 thus tell which picture is on show.
        JobSettings s = defaultJobSettings();
        s.ResizeChecked = false;
        s.OutputFolder = out;
        s.OutputFormat = dialogtest::outputFormatIndex(QStringLiteral("PNG"));
        shared.set(s);
    }

    // Returns a viewer whose first rendering is done. That work waits in the event loop, so
    // without the wait and the processEvents call the tests would look at empty panels. The
    // current index may be -1 for no selection.
    std::unique_ptr<TfrmView> open(const QStringList& list, int current)
    {
        auto view = std::make_unique<TfrmView>(list, current, shared, in + QLatin1Char('/'), nullptr);
        view->show();
        // The picture is rendered right after the window appears.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        return view;
    }
};

TEST_F(ResultViewer, ShowsThePictureAsWrittenWithItsFacts)
{
    // The extension and the type name are separate columns because they can differ: JPG gives the
    // extension .jpg but the type JPEG.
    struct Case {
        const char* format;
        const char* previewName;
        const char* extension;
        const char* typeName;
    };
    for (const Case c : {Case{"PNG", "Temp.png", ".png", "PNG"}, Case{"JPG", "Temp.jpg", ".jpg", "JPEG"},
                         Case{"BMP", "Temp.bmp", ".bmp", "BMP"}}) {
        // The format is changed before the viewer is opened, so the first rendering already uses
        // it.
        shared.update([&](JobSettings& s) { s.OutputFormat = dialogtest::outputFormatIndex(QLatin1String(c.format)); });
        auto view = open(paths, 1);
        const QString preview = home.file(QLatin1String(c.previewName));
        ASSERT_TRUE(QFile::exists(preview)) << c.format;
        // The picture shown comes from a Temp file in the program home. Panel 4 instead names the
        // file a job would write: b.jpg with PNG chosen gives b.png in the output folder.
        EXPECT_EQ(view->FPreviewFile, preview);
        EXPECT_EQ(view->FSourcePath, paths[1]);
        EXPECT_EQ(view->panelText(0), QStringLiteral("Dimensions(px): 100 x 100"));
        EXPECT_EQ(view->panelText(1), QStringLiteral("Type: ") + QLatin1String(c.typeName));
        EXPECT_EQ(view->panelText(2), QStringLiteral("Color: 16 M"));
        // The size has to be that of the rendered preview on disk, not that of the source.
        EXPECT_EQ(view->panelText(3), QStringLiteral("File size: ") + FormatFileSize(QFileInfo(preview).size()));
        EXPECT_EQ(view->panelText(4), out + QStringLiteral("/b") + QLatin1String(c.extension));
        EXPECT_EQ(view->ImageEnView->picture().size(), QSize(100, 100));
    }
}

TEST_F(ResultViewer, PreviousAndNextFollowTheTagRuleAndTheArrowKeys)
{
    auto view = open(paths, 1);
    struct Step {
        const char* what;  // a button or a key
        int index;
        bool preEnabled;
        bool nextEnabled;
    };
    // The rows build on each other: each starts at the index the previous one left. With three
    // pictures Previous is enabled above index 0 and Next below index 2.
    const Step steps[] = {
        {"ToolBtnNext", 2, true, false},
        {"Right", 2, true, false},  // past the end: the same picture again
        {"Down", 2, true, false},
        {"Left", 1, true, true},
        {"Up", 0, false, true},
        {"ToolBtnPre", 0, false, true},  // disabled: the click does nothing
        {"Left", 0, false, true},
        {"Down", 1, true, true},
    };
    for (const Step& s : steps) {
        const QByteArray what(s.what);
        if (what.startsWith("ToolBtn"))
            QTest::mouseClick(view->findChild<QToolButton*>(QLatin1String(s.what)), Qt::LeftButton);
        else
            QTest::keyClick(view.get(), what == "Left" ? Qt::Key_Left
                                        : what == "Right" ? Qt::Key_Right
                                        : what == "Up"    ? Qt::Key_Up
                                                          : Qt::Key_Down);
        EXPECT_EQ(view->FIndex, s.index) << s.what;
        EXPECT_EQ(view->ToolBtnPre->isEnabled(), s.preEnabled) << s.what;
        EXPECT_EQ(view->ToolBtnNext->isEnabled(), s.nextEnabled) << s.what;
        EXPECT_EQ(view->FSourcePath, paths[s.index]);
        // The sources are named a, b and c, so index 2 gives 'a' + 2 = 'c' and the path ends in
        // /c.png.
        EXPECT_EQ(view->panelText(4), out + QLatin1Char('/') + QChar('a' + s.index) + QStringLiteral(".png")) << s.what;
    }
    // The last step ended on index 1, which is the 100 x 100 picture.
    EXPECT_EQ(view->panelText(0), QStringLiteral("Dimensions(px): 100 x 100"));
    EXPECT_EQ(view->ToolBtnNext->toolTip(), QStringLiteral("Next picture"));
}

TEST_F(ResultViewer, OneEntryDisablesBothButtonsAndKeysRenderItAgain)
{
    auto view = open({paths[2]}, 0);
    EXPECT_FALSE(view->ToolBtnPre->isEnabled());
    EXPECT_FALSE(view->ToolBtnNext->isEnabled());
    const QString preview = home.file(QStringLiteral("Temp.png"));
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        // Removing the preview first means that its return can only come from a new rendering. The
        // assertion also fails if the round before left no file.
        ASSERT_TRUE(QFile::remove(preview));
        QTest::keyClick(view.get(), key);
        EXPECT_TRUE(QFile::exists(preview)) << "rendered again for key " << key;
        EXPECT_EQ(view->FIndex, 0);
        EXPECT_EQ(view->panelText(0), QStringLiteral("Dimensions(px): 64 x 48"));
    }
}

TEST_F(ResultViewer, NoSelectionShowsTheFirstAndAnEmptyListNothing)
{
    auto first = open(paths, -1);
    EXPECT_EQ(first->FIndex, 0);
    EXPECT_EQ(first->panelText(4), out + QStringLiteral("/a.png"));

    auto empty = open({}, -1);
    // With an empty list the index still reads 0 although no entry 0 exists, so the count has to
    // be checked before the index is used. The key and the click must therefore change nothing.
    EXPECT_EQ(empty->FCount, 0);
    EXPECT_TRUE(empty->ImageEnView->picture().isNull());
    QTest::keyClick(empty.get(), Qt::Key_Right);
    QTest::mouseClick(empty->ToolBtnNext, Qt::LeftButton);
    EXPECT_EQ(empty->FIndex, 0);
    EXPECT_FALSE(empty->ToolBtnPre->isEnabled());
    EXPECT_FALSE(empty->ToolBtnNext->isEnabled());
    EXPECT_TRUE(empty->panelText(0).isEmpty());
}

TEST_F(ResultViewer, ZoomButtonsStopAtTheirLimits)
{
    auto view = open(paths, 0);
    EXPECT_EQ(view->ToolBtnZoomOut->toolTip(), QStringLiteral("Zoom Out"));
    EXPECT_EQ(view->ToolBtnZoomIn->toolTip(), QStringLiteral("Zoom In"));
    EXPECT_EQ(view->ToolBtnZoom->toolTip(), QStringLiteral("Original size view"));
    const auto click = [&](QToolButton* button, int times) {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(button, Qt::LeftButton);
    };
    struct Step {
        QToolButton* button;
        int clicks;
        int zoom;
    };
    const Step steps[] = {
        // "Zoom In" enlarges up to 500 percent, "Zoom Out" reduces down to 10.
        {view->ToolBtnZoomIn, 39, 490}, {view->ToolBtnZoomIn, 1, 500}, {view->ToolBtnZoomIn, 3, 500},
        {view->ToolBtnZoom, 1, 100},    {view->ToolBtnZoomOut, 9, 10}, {view->ToolBtnZoomOut, 2, 10},
        {view->ToolBtnZoom, 1, 100},    {view->ToolBtnZoomIn, 1, 110},
    };
    for (const Step& s : steps) {
        click(s.button, s.clicks);
        EXPECT_EQ(view->FZoom, s.zoom) << s.button->objectName().toStdString() << " x" << s.clicks;
        EXPECT_EQ(view->ImageEnView->zoom(), s.zoom);
    }
}

TEST_F(ResultViewer, EnlargedPictureScrollsByDragging)
{
    auto view = open(paths, 0);
    view->resize(400, 300);
    for (int i = 0; i < 40; ++i)
        QTest::mouseClick(view->ToolBtnZoomIn, Qt::LeftButton);
    QScrollBar* h = view->ImageEnView->horizontalScrollBar();
    QScrollBar* v = view->ImageEnView->verticalScrollBar();
    ASSERT_GE(h->maximum(), 10);  // 600 x 450 at 500 percent is larger than the view
    ASSERT_GE(v->maximum(), 30);
    h->setValue(0);
    v->setValue(0);
    QWidget* port = view->ImageEnView->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(200, 200));
    QMouseEvent move(QEvent::MouseMove, QPointF(190, 170), port->mapToGlobal(QPointF(190, 170)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(190, 170));
    EXPECT_EQ(h->value(), 10);
    EXPECT_EQ(v->value(), 30);
}

TEST_F(ResultViewer, MissingAndVanishedSourcesKeepWhatIsShown)
{
    QStringList list = paths;
    // Nothing was ever written under this name, so the viewer opens on a missing source and has no
    // earlier picture to keep.
    list[0] = in + QStringLiteral("/gone.jpg");
    auto view = open(list, 0);
    EXPECT_TRUE(view->ImageEnView->picture().isNull());
    for (int panel = 0; panel < 5; ++panel)
        EXPECT_TRUE(view->panelText(panel).isEmpty()) << panel;

    QTest::keyClick(view.get(), Qt::Key_Right);  // b
    EXPECT_EQ(view->panelText(0), QStringLiteral("Dimensions(px): 100 x 100"));
    ASSERT_TRUE(QFile::remove(paths[2]));
    QTest::keyClick(view.get(), Qt::Key_Right);  // c, which has vanished
    // The index moves on to the vanished file, while the picture and its dimensions stay those of
    // b. Only the output path is cleared, so it does not name a file that belongs to another
    // picture.
    EXPECT_EQ(view->FIndex, 2);
    EXPECT_EQ(view->ImageEnView->picture().size(), QSize(100, 100));
    EXPECT_EQ(view->panelText(0), QStringLiteral("Dimensions(px): 100 x 100"));
    EXPECT_TRUE(view->panelText(4).isEmpty());
}

TEST_F(ResultViewer, ErrorsGoToTheErrorBoxAndTheViewerStaysOpen)
{
    // Must exist before the viewer is opened, so that error texts are recorded here from the first
    // rendering on.
    dialogtest::ScriptedPrompts person;
    QStringList list = paths;
    list[1] = in + QStringLiteral("/broken.jpg");
    // This file exists but holds no usable picture, so rendering it fails with an error, unlike a
    // source that is simply missing.
    ASSERT_TRUE(testsupport::writeBytes(list[1], QByteArray("\xFF\xD8\xFF\xE0 broken", 11)));
    auto view = open(list, 0);
    EXPECT_TRUE(person.errorTexts.isEmpty());
    QTest::mouseClick(view->ToolBtnNext, Qt::LeftButton);
    // An assertion and not an expectation, because the next line reads the first entry.
    ASSERT_EQ(person.errorTexts.size(), 1);
    EXPECT_FALSE(person.errorTexts[0].isEmpty());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->FIndex, 1);
    // The last good picture stays on show; the next one renders normally.
    EXPECT_EQ(view->ImageEnView->picture().size(), QSize(120, 90));
    QTest::mouseClick(view->ToolBtnNext, Qt::LeftButton);
    EXPECT_EQ(view->panelText(0), QStringLiteral("Dimensions(px): 64 x 48"));
    // Still one: the good picture that follows adds no further error.
    EXPECT_EQ(person.errorTexts.size(), 1);

    QTest::mouseClick(view->ToolBtnExit, Qt::LeftButton);
    EXPECT_FALSE(view->isVisible());
}
