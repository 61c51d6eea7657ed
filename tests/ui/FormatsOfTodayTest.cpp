// The window with the formats of today: HEIC, AVIF, WebP, JPEG XL and
// camera RAW pictures are listed and previewed; WebP and AVIF are written,
// their option pages drive the preview, which shows their encoded size.
#include "MainTestSupport.h"

#include "orvane/engine/PictureFacts.h"
#include "orvane/engine/ResizeGeometry.h"
#include "support/CameraRawFile.h"

#include "orvane/ui/BatchController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStackedWidget>
#include <QTableView>

using namespace orvane;
using namespace maintest;

// Fixture for pictures in formats the helper photo() is not used to write directly: made() has an
// encoder program turn a PNG into one, and cell() reads what the picture list says about it.
class FormatsOfToday : public MainTest {
protected:
    // A picture made by a Debian encoder from a PNG of ours.
    QString made(const QString& name, const QString& program, const QStringList& before, const QStringList& after = {})
    {
        // The PNG takes the whole target name plus .png, so web.avif comes from web.avif.png and
        // web.webp from web.webp.png, and the two never share a source.
        const QString png = photo(name + QStringLiteral(".png"), 200, 150, 4);
        const QString path = pictures.file(name);
        // The programs want their arguments in different orders: heif-enc gets "-q 80
        // phone.heic.png -o phone.heic", while cjxl, with both lists empty, gets just the two
        // paths. A failing encoder is reported here, but the path is still returned.
        EXPECT_EQ(testsupport::runTool(program, before + QStringList{png} + after + QStringList{path}), 0) << name.toStdString();
        QFile::remove(png);
        return path;
    }

    static QString cell(TfrmMain& w, int row, int column)
    {
        // Read through the view's model, so this is the display text of the row and not the entry
        // behind it.
        return w.PictureList->model()->index(row, column).data().toString();
    }
};

TEST_F(FormatsOfToday, ListedWithTheirTypeAndTrueSizeAndPreviewed)
{
    // One missing encoder skips the whole test, because the checks below find each picture by its
    // fixed row.
    for (const char* tool : {"heif-enc", "avifenc", "cwebp", "cjxl"})
        if (!testsupport::haveTool(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    testsupport::DngOptions sensor;
    sensor.width = 240;
    sensor.height = 160;
    // Orientation 8 is a quarter turn in the TIFF and EXIF numbering, so the 240 x 160 sensor
    // picture stands upright as 160 x 240.
    sensor.orientation = 8;
    const QString dng = pictures.file(QStringLiteral("sensor.dng"));
    ASSERT_TRUE(testsupport::writeDng(dng, sensor));
    // The order counts: types[] and names[] below are indexed by the same row, and row 4 is taken
    // to be the DNG.
    const QStringList files{
        made(QStringLiteral("phone.heic"), QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("80")},
             {QStringLiteral("-o")}),
        made(QStringLiteral("web.avif"), QStringLiteral("avifenc"), {QStringLiteral("-s"), QStringLiteral("9")}),
        made(QStringLiteral("web.webp"), QStringLiteral("cwebp"), {QStringLiteral("-quiet")}, {QStringLiteral("-o")}),
        made(QStringLiteral("still.jxl"), QStringLiteral("cjxl"), {}, {}),
        dng,
    };
    auto w = openWindow();
    w->DropFilesDrop(files);
    ASSERT_EQ(w->PictureList->model()->rowCount(), files.size());
    const char* const types[] = {"HEIF Image (HEIC)", "AV1 Image File Format (AVIF)", "WebP Image (WEBP) Lossy",
                                 "JPEG XL (JXL)", "Camera RAW (RAW) DNG Orvane Test Sensor"};
    for (int row = 0; row < files.size(); ++row) {
        SCOPED_TRACE(files[row].toStdString());
        EXPECT_EQ(cell(*w, row, 1), QLatin1String(types[row]));
        // The camera file is turned a quarter: the list shows it upright.
        EXPECT_EQ(cell(*w, row, 2), row == 4 ? QStringLiteral("160 x 240") : QStringLiteral("200 x 150"));
    }
    // Each shows in the source pane with its type, and in the destination pane as written.
    const char* const names[] = {"HEIF", "AVIF", "WEBP", "JXL", "RAW"};
    // The first round reads the source pane's hint, so that pane has to be the one in front before
    // any row is selected.
    ASSERT_EQ(w->plView->currentWidget(), w->spSource);
    for (int row = 0; row < files.size(); ++row) {
        SCOPED_TRACE(files[row].toStdString());
        w->PictureList->selectRow(row);
        // The hint is read only after the window names this row's file as current; before that it
        // could still describe the previous row.
        ASSERT_TRUE(waitFor([&] { return w->currentPicture() == files[row]; }));
        // The expected size is the list's own text, so the list and the pane have to agree: "160 x
        // 240" for the DNG, "200 x 150" for the others.
        EXPECT_TRUE(w->plSourceHint->text().startsWith(QStringLiteral("Dimensions(px): %1;").arg(cell(*w, row, 2))))
            << w->plSourceHint->text().toStdString();
        EXPECT_TRUE(w->plSourceHint->text().contains(QStringLiteral("Type: %1;").arg(QLatin1String(names[row]))))
            << w->plSourceHint->text().toStdString();
    }
    // Brings the destination tab to the front, so the same rows are now selected once more with a
    // preview made for each.
    w->ActShowResize->trigger();
    for (int row = 0; row < files.size(); ++row) {
        SCOPED_TRACE(files[row].toStdString());
        w->PictureList->selectRow(row);
        ASSERT_TRUE(waitFor([&] { return w->currentPicture() == files[row]; }));
        ASSERT_TRUE(waitForPreview(*w));
        // The default fit into 640 x 480, by the resize's own rules (it turns the box for a portrait).
        const QSize upright = row == 4 ? QSize(160, 240) : QSize(200, 150);
        EXPECT_EQ(w->DesEnView->picture().size(), ResampleTargetSize(upright.width(), upright.height(), 640, 480, 3));
    }
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

TEST_F(FormatsOfToday, WebpAndAvifPagesDriveThePreviewAndTheRun)
{
    const QString a = photo(QStringLiteral("a.jpg"), 320, 240);
    auto w = openWindow();
    w->DropFilesDrop({a});
    TOutputPage& out = *w->spOutput;
    // The Output page has to be in front, as isVisible() is false for a control on a hidden page.
    // Each round of the loop ends by coming back here for the same reason.
    w->ActShowOutput->trigger();

    struct Page {
        int format;
        QWidget* first;
        QWidget* second;
        const char* previewFile;
        const char* type;
    };
    // The format number is both the entry in the format box and the index of its option page in
    // pcFormat, so the two orders have to stay the same.
    const Page pages[] = {
        {8, out.cbWebPQuality, out.cbWebPLossless, "Temp.webp", "WEBP"},
        {9, out.cbAVIFQuality, out.cbAVIFSpeed, "Temp.avif", "AVIF"},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.type);
        out.cbOutputFormat->setCurrentIndex(p.format);
        EXPECT_EQ(out.pcFormat->currentIndex(), p.format);
        EXPECT_TRUE(p.first->isVisible());
        EXPECT_TRUE(p.second->isVisible());
        EXPECT_FALSE(out.cbJPEG_Quality->isVisible());
        w->ActShowResize->trigger();
        ASSERT_TRUE(waitForPreview(*w));
        // The preview is a real encoded file in the program folder, and its suffix follows the
        // chosen format. The size in the hint is compared with the size of this file.
        const QString preview = programFolder() + QLatin1String(p.previewFile);
        ASSERT_TRUE(QFileInfo::exists(preview));
        EXPECT_EQ(w->destinationParams().fileType, p.format == 8 ? imaging::FileType::WEBP : imaging::FileType::AVIF);
        EXPECT_TRUE(w->plDestHint->text().contains(
            QStringLiteral("Type: %1; Color: 16 M; File size: %2;").arg(QLatin1String(p.type), FormatFileSize(QFileInfo(preview).size()))))
            << w->plDestHint->text().toStdString();
        // A higher quality is a bigger file, and the pane says so.
        const qint64 before = QFileInfo(preview).size();
        auto* quality = qobject_cast<QComboBox*>(p.first);
        // Counted from the end of the list, so entries added at the low end do not move the
        // choice.
        quality->setCurrentIndex(quality->count() - 2);  // 95
        ASSERT_TRUE(waitForPreview(*w));
        const qint64 after = QFileInfo(preview).size();
        EXPECT_GT(after, before);
        EXPECT_TRUE(w->plDestHint->text().contains(QStringLiteral("File size: %1;").arg(FormatFileSize(after))));
        w->ActShowOutput->trigger();
    }
    // The check box and the speed are options of the run like any other.
    out.cbWebPLossless->setChecked(true);
    // The settings hold the index of the entry, not a quality: AVIFQuality is 17 because the loop
    // left that box at count() - 2, which means a list of 19 entries.
    out.cbAVIFSpeed->setCurrentIndex(9);
    EXPECT_TRUE(w->settings().WebPLossless);
    EXPECT_EQ(w->settings().AVIFSpeed, 9);
    EXPECT_EQ(w->settings().AVIFQuality, 17);
    // The loop ended on AVIF, so WebP is chosen again for the run to write a.webp.
    out.cbOutputFormat->setCurrentIndex(8);
    // Starting from another page would first show the output settings, so that page is opened
    // before ActStart, which then begins the run.
    w->ActShowOutput->trigger();
    w->ActStart->trigger();
    ASSERT_TRUE(w->batchController()->waitForFinished(30000));
    // Reading the written file back shows that the check box reached the encoder and not just the
    // settings.
    const imaging::DecodedPicture written = imaging::readPicture(outputFolder + QStringLiteral("/a.webp"));
    EXPECT_EQ(written.params.typeDetail, QStringLiteral("Lossless"));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}
