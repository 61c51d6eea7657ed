/*
 * Opens the About dialog in a temporary program setting and checks its banner, its texts and its
 * links. Clicks on links go through QDesktopServices, where a catcher object registered beforehand
 * records the URLs instead of letting the desktop open them.
 */
#include "ProcessTestSupport.h"

#include "orvane/ui/uAbout.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace orvane;

namespace {

// Takes the place of the desktop for the URLs of some schemes while it lives.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QStringList& schemes) : m_schemes(schemes)
    {
        // Qt calls the handler by its name through the meta-object, so "open" must remain a slot
        // taking a QUrl.
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        // Handlers are registered for the whole process; left in place they would affect later
        // tests.
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QStringList m_schemes;
};

} // namespace

TEST(AboutBox, BannerComesFromLogoBmpWhenPresent)
{
    dialogtest::ProgramHome home;
    {
        // This dialog is gone before Logo.bmp is written; a second one is built afterwards to show
        // the banner.
        TfrmAbout about;
        EXPECT_TRUE(about.ImageLeft->pixmap().isNull()) << "no Logo.bmp: no banner, no error";
        EXPECT_EQ(about.LabelVer->text(), QStringLiteral("3.0"));
        EXPECT_EQ(about.LabelVerT->text(), QStringLiteral("Version"));
        EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    }
    QImage banner(417, 48, QImage::Format_RGB32);
    banner.fill(QColor(10, 60, 200));
    ASSERT_TRUE(banner.save(home.file(QStringLiteral("Logo.bmp")), "BMP"));
    TfrmAbout about;
    ASSERT_FALSE(about.ImageLeft->pixmap().isNull());
    EXPECT_EQ(about.ImageLeft->pixmap().toImage().pixelColor(200, 20), QColor(10, 60, 200));
    EXPECT_EQ(about.ImageLeft->geometry(), QRect(0, 0, 417, 48));
}

TEST(AboutBox, LinksOpenTheBrowserAndTheMailProgram)
{
    dialogtest::ProgramHome home;
    // Must exist before the first click, or a real browser or mail program could start.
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
    // Two, not three, shows that the caption opened nothing; the assertion also protects the
    // indexing below.
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_EQ(desktop.opened[0], QUrl(TfrmAbout::webAddress()));
    EXPECT_EQ(desktop.opened[1], QUrl(QStringLiteral("mailto:") + TfrmAbout::emailAddress()));

    QTest::mouseClick(about.btnClose, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    // Closing with the button counts as accepting, not as cancelling.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

#include "AboutDialogTest.moc"
