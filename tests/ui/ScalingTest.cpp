// The window on a screen of any scale: these tests run once as they are and
// once more with QT_SCALE_FACTOR=2 (see tests/CMakeLists.txt), where the
// pictures must be drawn for the screen's own pixels and no text may be cut.
#include "MainTestSupport.h"

#include "orvane/ui/uAbout.h"
#include "orvane/ui/uLoading.h"
#include "orvane/ui/uProcessing.h"
#include "orvane/ui/uReplace.h"
#include "orvane/ui/uSelDir.h"
#include "orvane/ui/uSettings.h"
#include "orvane/ui/widgets/UiLook.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

using namespace orvane;
using namespace maintest;

namespace {

qreal screenRatio()
{
    return qGuiApp->devicePixelRatio();
}

// Changes between dark and light along one row of the screen's pixels.
int changesAlongRow(const QImage& shot, int y, int from, int to)
{
    int changes = 0;
    bool dark = qGray(shot.pixel(from, y)) < 128;
    for (int x = from + 1; x < to; ++x) {
        const bool d = qGray(shot.pixel(x, y)) < 128;
        changes += d != dark;
        dark = d;
    }
    return changes;
}

// The text without its mnemonic marks.
QString shownText(QString text)
{
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(
        QLatin1Char('\x01'), QLatin1Char('&'));
}

// What of the widget's text its own size or its parent cuts away, or empty.
QString clipping(QWidget* w)
{
    const QFontMetrics fm = w->fontMetrics();
    QString text;
    QSize need;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        text = label->text();
        need = label->wordWrap() ? QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()))
                                 : label->sizeHint();
    } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
        text = box->text();
        need = QSize(box->sizeHint().width(), fm.height());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        text = button->text();
        need = QSize(fm.horizontalAdvance(shownText(text)) + 6, fm.height() + 2);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Every entry shows whole beside the arrow.
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
        text = combo->currentText();
        need = QSize(widest + 24, fm.height() + 2);
    }
    if (w->width() < need.width() || w->height() < need.height())
        return QStringLiteral("%1 \"%2\" is %3 x %4 but needs %5 x %6")
            .arg(w->objectName(), text)
            .arg(w->width())
            .arg(w->height())
            .arg(need.width())
            .arg(need.height());
    QWidget* parent = w->parentWidget();
    if (parent && !w->isWindow() && !parent->rect().contains(w->geometry()))
        return QStringLiteral("%1 \"%2\" reaches out of %3").arg(w->objectName(), text, parent->objectName());
    return {};
}

// Every visible text widget of the window as it is shown now.
QStringList clippedTexts(QWidget* window)
{
    QStringList found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= 0)
            continue;
        const bool texty = (qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->text().isEmpty()
                            && static_cast<QLabel*>(w)->pixmap().isNull())
            || (qobject_cast<QAbstractButton*>(w) && !static_cast<QAbstractButton*>(w)->text().isEmpty())
            || qobject_cast<QComboBox*>(w);
        if (!texty)
            continue;
        // The list's and the panes' own scrolled parts are not cut, and the
        // folder dialog's drive list holds this machine's mount points, of
        // any length (and the scratch mounts of tests running beside this one).
        if (w->objectName() == QLatin1String("plSourceHint") || w->objectName() == QLatin1String("plDestHint")
            || w->objectName() == QLatin1String("DriveList"))
            continue;
        const QString c = clipping(w);
        if (!c.isEmpty())
            found << c;
    }
    return found;
}

} // namespace

class Scaling : public MainTest {};

TEST_F(Scaling, PicturesAreDrawnForTheScreensOwnPixels)
{
    const qreal ratio = screenRatio();
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_DOUBLE_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }

    const QPixmap glyph = look::picture(QStringLiteral("open.svg"), 16);
    EXPECT_DOUBLE_EQ(glyph.devicePixelRatio(), ratio);
    EXPECT_EQ(glyph.size(), (QSizeF(16, 16) * ratio).toSize());
    const QPixmap bit = look::picture(QStringLiteral("BIT.xpm"));
    EXPECT_EQ(bit.deviceIndependentSize().toSize(), QSize(18, 9));
    EXPECT_EQ(bit.devicePixelRatio() > 1.0, ratio > 1.0) << "a bitmap of twice the pixels on a scaled screen";

    auto w = openWindow();
    // The drop-down buttons show their glyph at its size on any screen.
    EXPECT_EQ(w->spResize->btnPSize->iconSize(), QSize(9, 9));
    // The task pane shows its glyph as drawn for this screen, pixel for pixel.
    QWidget* item = w->tpMain->findChild<QWidget*>(QStringLiteral("tiOpenFiles"));
    ASSERT_NE(item, nullptr);
    const QImage shot = item->grab().toImage();
    EXPECT_EQ(shot.size(), (QSizeF(item->size()) * ratio).toSize());
    const QImage expected = glyph.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int top = (item->height() - 16) / 2;
    const QImage shown = shot.copy(QRect(QPoint(0, int(top * ratio)), expected.size()))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QColor a = expected.pixelColor(x, y);
            const QColor b = shown.pixelColor(x, y);
            // Where the glyph covers the pane, the screen shows the glyph's own colour.
            if (a.alpha() == 255 && a != b)
                ++differing;
        }
    EXPECT_EQ(differing, 0);

    // A picture reduced to the pane keeps every screen pixel's own sample:
    // stripes two picture pixels wide, reduced so that each falls on one
    // pixel of the screen, alternate on every one of them. Reduced to the
    // pane's units instead and then enlarged, they would merge.
    const int pane = w->SrcEnView->maximumViewportSize().width();
    const int deviceWidth = int(pane * ratio);
    QImage stripes(2 * deviceWidth, 20, QImage::Format_RGB888);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixelColor(x, y, (x / 2) % 2 ? Qt::white : Qt::black);
    w->SrcEnView->setPicture(stripes);
    QApplication::processEvents();
    const QRect drawn = w->SrcEnView->pictureRect();
    ASSERT_EQ(drawn.width(), pane);
    const QImage shot2 = w->SrcEnView->viewport()->grab().toImage();
    const int row = int((drawn.top() + drawn.height() / 2) * ratio);
    const int changes = changesAlongRow(shot2, row, int(drawn.left() * ratio), int(drawn.right() * ratio));
    EXPECT_GE(changes, deviceWidth * 9 / 10) << deviceWidth << " screen pixels across";
}

TEST_F(Scaling, NoTextIsCutOnAnyPageAtTheDesignSize)
{
    auto w = openWindow();
    ASSERT_EQ(w->size(), QSize(842, 545));
    {
        // The check itself sees a caption too narrow for its text.
        QLabel squeezed(QStringLiteral("A caption far too long"), w.get());
        squeezed.setObjectName(QStringLiteral("squeezed"));
        squeezed.setGeometry(10, 10, 30, 20);
        squeezed.show();
        const QStringList cut = clippedTexts(w.get());
        ASSERT_EQ(cut.size(), 1);
        EXPECT_TRUE(cut.first().startsWith(QStringLiteral("squeezed"))) << cut.first().toStdString();
    }
    struct Page {
        QAction* show;
        const char* name;
    };
    const Page pages[] = {
        {w->ActPicturesList, "files"}, {w->ActShowResize, "resize"}, {w->ActShowWatermark, "watermark"},
        {w->ActShowRename, "rename"},  {w->ActShowOutput, "output"},
    };
    for (const Page& p : pages) {
        p.show->trigger();
        QApplication::processEvents();
        EXPECT_EQ(clippedTexts(w.get()).join(QLatin1Char('\n')).toStdString(), "") << p.name;
    }
    // The second tab of the watermark page and every per-format page of the output page.
    w->ActShowWatermark->trigger();
    w->spWatermark->cmWmType->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(clippedTexts(w.get()).join(QLatin1Char('\n')).toStdString(), "") << "logo watermark";
    w->ActShowOutput->trigger();
    for (int f = 0; f < w->spOutput->cbOutputFormat->count(); ++f) {
        w->spOutput->cbOutputFormat->setCurrentIndex(f);
        QApplication::processEvents();
        EXPECT_EQ(clippedTexts(w.get()).join(QLatin1Char('\n')).toStdString(), "")
            << w->spOutput->cbOutputFormat->currentText().toStdString();
    }
}

TEST_F(Scaling, NoTextIsCutInTheDialogs)
{
    auto w = openWindow();
    std::vector<std::unique_ptr<QWidget>> made;
    made.push_back(std::make_unique<TfrmAbout>());
    made.push_back(std::make_unique<TfrmSelDir>());
    PresetHost host;
    host.programFolder = programFolder();
    host.currentName = [] { return QStringLiteral("Default(640x480)"); };
    host.applyPreset = [](const QString&) {};
    host.currentOptions = [] { return defaultJobSettings(); };
    made.push_back(std::make_unique<TfrmSettings>(host));
    std::vector<QWidget*> dialogs{w->frmProcess, w->frmReplace, w->frmLoading};
    for (const auto& d : made)
        dialogs.push_back(d.get());
    for (QWidget* d : dialogs) {
        d->show();
        QApplication::processEvents();
        EXPECT_EQ(clippedTexts(d).join(QLatin1Char('\n')).toStdString(), "") << d->metaObject()->className();
        d->hide();
    }
    // The progress dialog with its details open.
    w->frmProcess->show();
    QTest::mouseClick(w->frmProcess->btnDetails, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(clippedTexts(w->frmProcess).join(QLatin1Char('\n')).toStdString(), "") << "details shown";
    w->frmProcess->hide();
}
