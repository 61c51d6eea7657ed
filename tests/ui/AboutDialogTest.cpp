/*
 * Opens the About dialog on a test desktop and checks its banner, its captions and its two links.
 * Each test sets up a ProgramHome before it builds the dialog. Where links are expected to open, a
 * UrlCatcher records the addresses; where no program can open them, ScriptedPrompts collects the
 * error texts instead.
 */
#include "ProcessTestSupport.h"
#include "UrlCatcher.h"

#include "orvane/ui/uAbout.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace orvane;

using dialogtest::UrlCatcher;

TEST(AboutBox, BannerIsTheLogoBmpShippedBesideTheProgram)
{
    dialogtest::ProgramHome home;
    // A Logo.bmp among the user's files is not the one that ships.
    QImage other(417, 48, QImage::Format_RGB32);
    // The decoy has the banner's width and height but one plain colour, so the size check passes
    // for either picture and the pixel comparison has to tell them apart.
    other.fill(QColor(10, 60, 200));
    ASSERT_TRUE(other.save(home.file(QStringLiteral("Logo.bmp")), "BMP"));
    const QImage shipped(QStringLiteral(ORVANE_SOURCE_DIR "/data/Logo.bmp"));
    ASSERT_FALSE(shipped.isNull());

    TfrmAbout about;
    EXPECT_EQ(about.LabelVer->text(), QStringLiteral("3.0"));
    EXPECT_EQ(about.LabelVerT->text(), QStringLiteral("Version"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    ASSERT_FALSE(about.ImageLeft->pixmap().isNull());
    // QImage equality also compares the pixel format, so both sides are brought to RGB32 first.
    EXPECT_EQ(about.ImageLeft->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              shipped.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(about.ImageLeft->geometry(), QRect(0, 0, 417, 48));
}

TEST(AboutBox, LinksOpenTheBrowserAndTheMailProgram)
{
    dialogtest::ProgramHome home;
    UrlCatcher desktop({QStringLiteral("https"), QStringLiteral("mailto")});
    TfrmAbout about;
    about.show();
    EXPECT_EQ(about.LinkLabelUrl->text(), TfrmAbout::webAddress());
    EXPECT_EQ(about.LinkLabelUrlEmail->text(), TfrmAbout::emailAddress());
    EXPECT_TRUE(about.LinkLabelUrl->font().underline());
    EXPECT_EQ(about.LinkLabelUrl->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(about.LinkLabelUrl, Qt::LeftButton);
    QTest::mouseClick(about.LinkLabelUrlEmail, Qt::LeftButton);
    QTest::mouseClick(about.lbHomePage, Qt::LeftButton);  // the caption beside it is no link
    // Three clicks must leave two addresses in click order; the assertion also guards the two
    // index accesses below.
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_EQ(desktop.opened[0], QUrl(TfrmAbout::webAddress()));
    EXPECT_EQ(desktop.opened[1], QUrl(QStringLiteral("mailto:") + TfrmAbout::emailAddress()));

    QTest::mouseClick(about.btnClose, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(AboutBox, LinksFromTheKeyboardAndADesktopWithoutABrowserSaysSo)
{
    dialogtest::ProgramHome home;
    dialogtest::ScriptedPrompts prompts;
    TfrmAbout about;
    about.show();
    // A widget has keyboard focus only while its window is active, so the focus checks cannot hold
    // before this wait succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about, testsupport::kWindowWaitMs));
    about.LinkLabelUrl->setFocus();
    ASSERT_TRUE(about.LinkLabelUrl->hasFocus()) << "the link takes the keyboard";
    QTest::keyClick(about.LinkLabelUrl, Qt::Key_Return);
    QTest::keyClick(about.LinkLabelUrl, Qt::Key_Tab);
    ASSERT_TRUE(about.LinkLabelUrlEmail->hasFocus());
    // Return was tried on the web link, so Space here covers the second key that works a link.
    QTest::keyClick(about.LinkLabelUrlEmail, Qt::Key_Space);
    // This desktop has no program for either address.
    EXPECT_EQ(prompts.errorTexts,
              (QStringList{QStringLiteral("No web browser could be started for %1.").arg(TfrmAbout::webAddress()),
                           QStringLiteral("No mail program could be started for %1.").arg(TfrmAbout::emailAddress())}));
}

