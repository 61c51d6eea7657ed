// What a desktop user expects of the window's dialogs and of its layout.
#include "MainTestSupport.h"

#include "orvane/ui/uLoading.h"
#include "orvane/ui/uProcessing.h"
#include "orvane/ui/uReplace.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTableView>

using namespace orvane;
using namespace maintest;

class DesktopConventions : public MainTest {};

TEST_F(DesktopConventions, DialogsHaveNoMinimizeOrMaximizeButtonViewersMayFillTheScreen)
{
    auto w = openWindow();
    w->DropFilesDrop({photo(QStringLiteral("a.jpg"))});
    ASSERT_TRUE(hasKeyboard(*w));

    struct Seen {
        QString window;
        Qt::WindowFlags flags;
    };
    std::vector<Seen> seen;
    // These three already exist as members of the window, so their flags can be read without
    // opening them.
    for (QWidget* d : std::initializer_list<QWidget*>{w->frmProcess, w->frmReplace, w->frmLoading})
        seen.push_back({QString::fromLatin1(d->metaObject()->className()), d->windowFlags()});
    // The dialogs made on demand, opened by their commands.
    for (QAction* command : {w->ActSelectFolder, w->actSettingsManager, w->ActAbout, w->ActPreview, w->ActViewLog}) {
        // Set up before the command, which does not return while its modal dialog is open. The
        // name and flags are copied before closing, since the dialog may not outlive its command.
        whenModal([&](QWidget* modal) {
            seen.push_back({QString::fromLatin1(modal->metaObject()->className()), modal->windowFlags()});
            modal->close();
        });
        if (command == w->ActAbout)
            QTest::mouseClick(w->plTop->lbAbout, Qt::LeftButton);
        else
            command->trigger();
        // The next round must not begin while this dialog is still the active modal one, or its
        // handler could be given the wrong window.
        ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
    }
    // Three members and five commands make eight, so a dialog that never opened cannot slip
    // through the loop below.
    ASSERT_EQ(seen.size(), 8u);
    const QStringList viewers{QStringLiteral("orvane::TfrmView"), QStringLiteral("orvane::TFoLog")};
    for (const Seen& s : seen) {
        const std::string name = s.window.toStdString();
        // The frame is the program's choice, not the window manager's guess.
        EXPECT_TRUE(s.flags & Qt::CustomizeWindowHint) << name;
        // The loading window is the one exception allowed to have no close button.
        EXPECT_TRUE(s.flags & Qt::WindowCloseButtonHint || s.window == QStringLiteral("orvane::TfrmLoading")) << name;
        EXPECT_FALSE(s.flags & Qt::WindowMinimizeButtonHint) << name;
        // Compared as equal in both directions: a viewer without the button fails just as another
        // dialog with it does.
        EXPECT_EQ(bool(s.flags & Qt::WindowMaximizeButtonHint), viewers.contains(s.window)) << name;
    }
}

TEST_F(DesktopConventions, ThePictureListGrowsWithTheWindowThePagesKeepTheirLayout)
{
    auto w = openWindow();
    ASSERT_EQ(w->size(), QSize(842, 545));
    EXPECT_EQ(w->plOption->height(), 173) << "the design height";
    // Integer division counts whole rows only; a row cut off at the bottom is left out.
    const int designRows = w->PictureList->viewport()->height() / w->PictureList->verticalHeader()->defaultSectionSize();
    const int previewAtDesign = w->plView->height();
    const int resizeTop = w->spResize->cbRsMode->y();
    const int outputTop = w->spOutput->cbOutputFormat->y();

    w->resize(842, 1000);
    // Pending layout work has to be done before heights are read, or the old ones could be
    // measured.
    QApplication::processEvents();
    const int rows = w->PictureList->viewport()->height() / w->PictureList->verticalHeader()->defaultSectionSize();
    EXPECT_GE(rows, 2 * designRows) << "rows seen at the design size: " << designRows;
    // The window gains 1000 - 545 = 455 pixels, and the previews must take more than 200 of them.
    EXPECT_GT(w->plView->height(), previewAtDesign + 200) << "the previews grow as well, most of all";
    EXPECT_GT(w->plView->height() - previewAtDesign, w->plOption->height() - 173);
    // The option pages keep their rows together at the top.
    EXPECT_EQ(w->spResize->cbRsMode->y(), resizeTop);
    EXPECT_EQ(w->spOutput->cbOutputFormat->y(), outputTop);

    w->resize(842, 545);
    QApplication::processEvents();
    // Growing must leave no trace: back at the design size, the option area has its design height
    // again.
    EXPECT_EQ(w->plOption->height(), 173);
}
