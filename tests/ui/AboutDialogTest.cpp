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
    other.fill(QColor(10, 60, 200));
    ASSERT_TRUE(other.save(home.file(QStringLiteral("Logo.bmp")), "BMP"));
    const QImage shipped(QStringLiteral(ORVANE_SOURCE_DIR "/data/Logo.bmp"));
    ASSERT_FALSE(shipped.isNull());

    TfrmAbout about;
    EXPECT_EQ(about.LabelVer->text(), QStringLiteral("3.0"));
    EXPECT_EQ(about.LabelVerT->text(), QStringLiteral("Version"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    ASSERT_FALSE(about.ImageLeft->pixmap().isNull());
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
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_EQ(desktop.opened[0], QUrl(TfrmAbout::webAddress()));
    EXPECT_EQ(desktop.opened[1], QUrl(QStringLiteral("mailto:") + TfrmAbout::emailAddress()));

    QTest::mouseClick(about.btnClose, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

