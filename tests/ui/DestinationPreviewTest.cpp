#include "MainTestSupport.h"

#include "orvane/engine/OutputEncoding.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

using namespace orvane;
using namespace maintest;

class DestinationPreview : public MainTest {};

// A 24-megapixel photo takes the preview a while; the window goes on with
// its events meanwhile, and of three quick requests only the newest one's
// result is shown.
TEST_F(DestinationPreview, RunsBesideTheWindowAndShowsOnlyTheNewestOptions)
{
    const QString big = photo(QStringLiteral("big.jpg"), 6000, 4000);
    auto w = openWindow();
    w->DropFilesDrop({big});
    QSignalSpy shown(w.get(), &TfrmMain::destinationPreviewRefreshed);

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    w->ActShowResize->trigger();  // the destination tab: a preview of 640 x 480
    EXPECT_EQ(shown.count(), 0) << "the window does not wait for the preview";
    ASSERT_TRUE(w->destinationPreviewPending());
    // Two quick sizes while it runs: the first is replaced by the second.
    w->spResize->pMenuSize->findChild<QAction*>(QStringLiteral("pMenuSize1"))->trigger();
    w->spResize->pMenuSize->findChild<QAction*>(QStringLiteral("pMenuSize3"))->trigger();
    ASSERT_TRUE(waitForPreview(*w));
    EXPECT_GT(ticks, 5) << "the window's events ran while the preview was made";
    QTest::qWait(300);
    EXPECT_EQ(shown.count(), 1) << "the results of the older requests are dropped";
    EXPECT_EQ(w->DesEnView->picture().size(), QSize(320, 213));
    EXPECT_TRUE(w->plDestHint->text().startsWith(QStringLiteral("Dimensions(px): 320 x 213;")))
        << w->plDestHint->text().toStdString();
}

// A size limit typed into the Output page's field reaches the preview, whose
// line names the quality it chose and whose file keeps within the limit.
TEST_F(DestinationPreview, ShowsTheQualityTheSizeLimitChose)
{
    const QString a = photo(QStringLiteral("a.jpg"), 800, 600);
    auto w = openWindow();
    w->DropFilesDrop({a});
    w->ActShowResize->trigger();
    ASSERT_TRUE(waitForPreview(*w));
    EXPECT_FALSE(w->plDestHint->text().contains(QStringLiteral("Quality"))) << "no limit, no chosen quality";
    // Half the size the quality of the Output page gives.
    const int limitKB = int(QFileInfo(PreviewFileName(0)).size() / 2048);
    ASSERT_GT(limitKB, 2);

    QSpinBox* field = w->spOutput->seTargetKB;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->objectName(), QStringLiteral("seTargetKB"));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::number(limitKB));
    EXPECT_EQ(w->settings().TargetKB, limitKB);
    ASSERT_TRUE(waitFor([&] { return w->plDestHint->text().contains(QStringLiteral("; Quality: ")); }, 20000))
        << w->plDestHint->text().toStdString();
    QTest::qWait(600);  // the refresh of the last key
    ASSERT_TRUE(waitForPreview(*w));
    const QString hint = w->plDestHint->text();
    const int quality = hint.mid(hint.lastIndexOf(QStringLiteral("Quality: ")) + 9).toInt();
    EXPECT_GT(quality, 10) << hint.toStdString();
    EXPECT_LT(quality, 80) << hint.toStdString();
    EXPECT_LE(QFileInfo(PreviewFileName(0)).size(), limitKB * 1024);
}
