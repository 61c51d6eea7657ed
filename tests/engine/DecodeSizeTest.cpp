/*
 * Checks that decoding a picture at reduced size leaves the outcome of a resize job practically
 * unchanged. For each case the same settings go down two paths: ReadForRun followed by the stages,
 * and fullSizePath, which reads without a size hint. Both results must agree in size and closely
 * in pixels, and exactly where the decoder had to deliver the full size. The preview is then
 * compared with the reduced path.
 */
#include "orvane/engine/BatchRun.h"
#include "orvane/engine/DecodeSize.h"
#include "orvane/engine/ResizeGeometry.h"
#include "orvane/engine/Watermark.h"

#include "imaging/PictureIO.h"
#include "support/CameraRawFile.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace orvane;
using testsupport::TempDir;

namespace {

// Peak signal-to-noise ratio in dB over the three colour channels. Both pictures must have the
// same size, as b is indexed with a's width and height. If each sample is off by 1, mse is 1 and
// the result about 48.1; identical pictures give 99 in place of a division by zero.
double psnr(const QImage& a, const QImage& b)
{
    // One common format of three bytes per pixel lets the loop compare bytes directly; alpha is
    // not compared.
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        // QImage may pad its rows, so each row is fetched by its own scan line pointer.
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < 3 * x.width(); ++i)
            sum += double(p[i] - q[i]) * (p[i] - q[i]);
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The run's stages on a picture read at full size, as before any size hint.
WorkingPicture fullSizePath(const QString& path, const JobSettings& s)
{
    WorkingPicture p = imaging::readPicture(path);
    if (s.ChangeDPI)
        ApplyNewDPI(p, s.NewDPI);
    // The same number and picture index as in the test's reduced path, so the watermark stage
    // starts from the same input on both.
    WatermarkContext context(7);
    ApplyStages(p, s, path, nullptr, imaging::FileType::JPEG, [](const QString&) {}, context.forPicture(0));
    return p;
}

} // namespace

TEST(DecodeSize, ReducedJpegAndRawDecodeGiveTheFullSizeResultsSizesAndNearlyTheirPixels)
{
    TempDir dir;
    // The preview below writes its file into the user folder.
    const testsupport::UserFolder home;
    // The name holds size and dpi but not the seed: two photos alike in both would overwrite each
    // other.
    const auto photo = [&](int w, int h, int dpi, unsigned seed) {
        QImage img = testsupport::makePhotoLike(w, h, seed);
        imaging::EncodingParams p;
        p.jpegQuality = 90;
        p.dpiX = p.dpiY = dpi;
        const QString path = dir.file(QStringLiteral("%1x%2-%3.jpg").arg(w).arg(h).arg(dpi));
        EXPECT_TRUE(imaging::writePicture(img, p, path));
        return path;
    };
    const QString large = photo(4000, 3000, 0, 1);
    const QString odd = photo(3001, 2001, 0, 2);
    const QString printed = photo(3000, 2000, 300, 3);
    // A camera's sensor data, developed at half size when the resize allows it.
    const QString camera = dir.file(QStringLiteral("camera.dng"));
    testsupport::DngOptions sensor;
    sensor.width = 800;
    sensor.height = 600;
    ASSERT_TRUE(testsupport::writeDng(camera, sensor));

    struct Case {
        const char* name;
        QString path;
        int rsMode, rsType, w, h, filter;
        bool changeDpi, watermark;
        QSize decoded; // what the reader delivers; the full size when nothing may be left out
    };
    // In the reduced cases the decoded size is still at least twice the target, for example 500
    // for 200 or 2500 for 1200. Odd sizes round up, 3001x2001 to 1501x1001. The RAW file has only
    // half size to offer: 400 is enough for 200 but not for 500, so that case stays at 800x600.
    const Case cases[] = {
        {"fit 640x480 Lanczos3", large, 1, 3, 640, 480, 5, false, false, {2000, 1500}},
        {"fit 640x480 Mitchell", large, 1, 3, 640, 480, 6, false, false, {2000, 1500}},
        {"fit 200x150 Mitchell", large, 1, 3, 200, 150, 6, false, false, {500, 375}},
        {"height 500 of an odd size", odd, 1, 1, 100, 500, 5, false, false, {1501, 1001}},
        {"distorted 900x300", large, 1, 0, 900, 300, 5, false, false, {2000, 1500}},
        {"text bottom right", large, 1, 3, 640, 480, 6, false, true, {2000, 1500}},
        {"fit 1600x1200 (7/8 would do)", large, 1, 3, 1600, 1200, 5, false, false, {4000, 3000}},
        {"fit 1200x900 at 5/8", large, 1, 3, 1200, 900, 6, false, false, {2500, 1875}},
        {"300 to 72 dpi first", printed, 1, 3, 640, 480, 5, true, false, {1500, 1000}},
        {"reduced by less than two", large, 1, 3, 2100, 1600, 5, false, false, {4000, 3000}},
        {"crop", large, 0, 3, 640, 480, 5, false, false, {4000, 3000}},
        {"camera RAW fit 200x150", camera, 1, 3, 200, 150, 6, false, false, {400, 300}},
        {"camera RAW fit 500x375", camera, 1, 3, 500, 375, 6, false, false, {800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSettings s;
        s.ResizeChecked = true;
        s.RsMode = c.rsMode;
        s.RsType = c.rsType;
        s.RsWidth = c.w;
        s.RsHeight = c.h;
        s.Filter = c.filter;
        s.ChangeDPI = c.changeDpi;
        s.NewDPI = 72;
        s.WatermarkChecked = c.watermark;
        s.WmType = 0;
        s.WmText = QStringLiteral("Sample (c) 2024");
        s.OutputFolder = dir.file(QStringLiteral("out"));
        s.OutputFormat = 2; // PNG: the preview shows the stages' pixels as they are

        const WorkingPicture read = imaging::readPicture(c.path, imaging::ReadScope::Orvane, DecodeSizeHintFor(s));
        EXPECT_EQ(read.image.size(), c.decoded);
        const imaging::EncodingParams header = imaging::readPictureHeader(c.path).params;
        // A reduced picture must still report the size it has in the file.
        EXPECT_EQ(read.trueSize(), QSize(header.width, header.height));

        // Unlike fullSizePath, this path makes no ApplyNewDPI call of its own, so ReadForRun has
        // to return a picture ready for the stages.
        WorkingPicture reduced = ReadForRun(c.path, s, false);
        WatermarkContext context(7);
        ApplyStages(reduced, s, c.path, nullptr, imaging::FileType::JPEG, [](const QString&) {}, context.forPicture(0));
        const WorkingPicture full = fullSizePath(c.path, s);
        // Must stop here on a mismatch, since psnr would read outside the smaller picture.
        ASSERT_EQ(reduced.image.size(), full.image.size());
        EXPECT_EQ(QSize(reduced.params.width, reduced.params.height), full.image.size());
        // 38 dB is a mean squared error of about 10.3, or roughly 3 levels of 255 per sample.
        EXPECT_GE(psnr(reduced.image, full.image), 38.0);
        if (c.decoded == QSize(header.width, header.height)) {
            EXPECT_EQ(reduced.image, full.image);
        }
        // The destination preview and the result viewer show what the run writes.
        const PreviewResult preview = PreviewPicture(c.path, dir.path(), s, nullptr);
        ASSERT_TRUE(preview.shown);
        // QImage treats pictures of different formats as unequal, hence the conversion first.
        EXPECT_EQ(preview.picture.image.convertToFormat(reduced.image.format()), reduced.image);
    }
}
