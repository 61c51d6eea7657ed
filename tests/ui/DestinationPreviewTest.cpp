#include "MainTestSupport.h"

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
