// A size limit lowers a quality format's quality to the highest that fits.
#include "orvane/engine/TargetSize.h"

#include "BatchRunSupport.h"
#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace batchtest;

namespace {

// Encodes the picture at one quality and returns the byte count, the yardstick for checking the
// limit search. The pointer from qualityKnobFor is dereferenced unchecked, so pass only types that
// have a quality field.
qint64 bytesAt(imaging::FileType type, const QImage& image, int quality)
{
    imaging::EncodingParams p;
    p.*qualityKnobFor(type)->quality = quality;
    return imaging::encodePicture(image, p, type).size();
}

qint64 jpegBytesAt(const QImage& image, int quality)
{
    return bytesAt(imaging::FileType::JPEG, image, quality);
}

} // namespace

TEST(TargetSize, TheHighestQualityThatFitsEachLimit)
{
    struct Format {
        imaging::FileType type;
        QSize size;  // AV1 encodes slowly: a smaller picture serves as well
        int limits;  // between the sizes at quality 10 and 100
    };
    const Format formats[] = {
        {imaging::FileType::JPEG, {480, 360}, 6},
        {imaging::FileType::WEBP, {320, 240}, 4},
        {imaging::FileType::AVIF, {128, 96}, 2},
    };
    for (const Format& f : formats) {
        const QImage photo = testsupport::makePhotoLike(f.size.width(), f.size.height(), 5);
        const qint64 at10 = bytesAt(f.type, photo, 10), at100 = bytesAt(f.type, photo, 100);
        // The limits below are spread between these two sizes, so a narrow span would let many of
        // them land on the same quality and prove little.
        ASSERT_GT(at100, 4 * at10) << int(f.type);
        // Limits from one that even quality 10 exceeds to one that quality 100 meets.
        std::vector<int> limits{int(at10 / 1024) - 1, int(at100 / 1024) + 1};
        // Dividing by f.limits + 1 keeps these limits off both ends: with 6 they sit at 1/7 to 6/7
        // of the span. The two end limits come from whole KB: 5000 bytes at quality 10 gives 4 - 1
        // = 3 KB, which is too small, and 60000 bytes at quality 100 gives 58 + 1 = 59 KB, or
        // 60416 bytes, which is enough.
        for (int i = 1; i <= f.limits; ++i)
            limits.push_back(int((at10 + (at100 - at10) * i / (f.limits + 1)) / 1024));
        // With 75 asked, a limit that even quality 100 meets must still give 75: the search may
        // lower the quality but not raise it.
        for (const int ceiling : {100, 75}) {
            imaging::EncodingParams params;
            params.*qualityKnobFor(f.type)->quality = ceiling;
            for (const int limitKB : limits) {
                // When quality 10 takes less than 2 KB, the lowest limit comes out as 0 or -1,
                // which would switch the limit off instead of testing it.
                if (limitKB <= 0)
                    continue;  // no limit at all
                SCOPED_TRACE(testing::Message() << "type " << int(f.type) << ", limit " << limitKB
                                                << " KB, quality asked " << ceiling);
                const SizedEncoding e = EncodeWithinSize(photo, params, f.type, limitKB);
                const qint64 limit = qint64(limitKB) * 1024;
                ASSERT_GE(e.quality, kLowestLimitQuality);
                ASSERT_LE(e.quality, ceiling);
                // The file is the picture at the chosen quality.
                EXPECT_EQ(e.bytes.size(), bytesAt(f.type, photo, e.quality));
                // at10 was measured at a literal 10, so this check holds only while
                // kLowestLimitQuality is 10. Changing that constant means changing at10 and the
                // expected message as well.
                EXPECT_EQ(e.overLimit, at10 > limit);
                if (e.overLimit) {
                    EXPECT_EQ(e.quality, kLowestLimitQuality);
                    EXPECT_TRUE(SizeLimitLine(e, limitKB).startsWith("Even quality 10 gives "));
                    // The checks below assume a file that fits, and here the bytes returned are
                    // those of the lowest quality although they exceed the limit.
                    continue;
                }
                EXPECT_LE(e.bytes.size(), limit);
                // One step higher must be too large, or the search stopped early. At the ceiling
                // there is no such step to try, since a higher quality was not asked for.
                if (e.quality < ceiling) {
                    EXPECT_GT(bytesAt(f.type, photo, e.quality + 1), limit) << "quality " << e.quality + 1 << " fits too";
                }
                EXPECT_EQ(SizeLimitLine(e, limitKB),
                          QStringLiteral("Quality %1 keeps the file within %2 KB ...").arg(e.quality).arg(limitKB));
            }
        }
    }
}

TEST(TargetSize, NoLimitOrAFormatWithoutQualityEncodesAsAsked)
{
    const QImage photo = testsupport::makePhotoLike(160, 120, 6);
    imaging::EncodingParams params;
    params.jpegQuality = 90;
    // A limit of 0 means none. Quality 0 in the result says that no quality was chosen, so it must
    // not be read as the 90 that was asked for.
    const SizedEncoding off = EncodeWithinSize(photo, params, imaging::FileType::JPEG, 0);
    EXPECT_EQ(off.quality, 0);
    EXPECT_EQ(off.bytes, imaging::encodePicture(photo, params, imaging::FileType::JPEG));
    // A 1 KB limit on PNG is ignored rather than reported: overLimit stays false and the message
    // is empty.
    const SizedEncoding png = EncodeWithinSize(photo, params, imaging::FileType::PNG, 1);
    EXPECT_EQ(png.quality, 0);
    EXPECT_FALSE(png.overLimit);
    EXPECT_EQ(png.bytes, imaging::encodePicture(photo, params, imaging::FileType::PNG));
    EXPECT_TRUE(SizeLimitLine(png, 1).isEmpty());
    // Lossless WebP keeps every pixel: its quality is effort, not size.
    imaging::EncodingParams lossless;
    lossless.webpLossless = true;
    const SizedEncoding webp = EncodeWithinSize(photo, lossless, imaging::FileType::WEBP, 1);
    EXPECT_EQ(webp.quality, 0);
    EXPECT_EQ(webp.bytes, imaging::encodePicture(photo, lossless, imaging::FileType::WEBP));
}

// The run writes what the limit chose and says so among its lines; the
// preview of the same picture chooses the same quality.
TEST_F(BatchRunTest, TheRunAndThePreviewKeepTheFileWithinTheLimit)
{
    const QString a = picture("a.jpg", 640, 480);
    // Without resizing, the run encodes the same pixels that are measured for the limit two lines
    // below.
    front.settings.ResizeChecked = false;
    front.settings.JPEGQuality = 18;  // 100
    // The size at quality 60, rounded down to whole KB, puts the answer strictly between 10 and
    // 100. For example, 50000 bytes gives 48 KB, or 49152 bytes, so 60 itself may just miss.
    front.settings.TargetKB = int(jpegBytesAt(imaging::readPicture(a).image, 60) / 1024);
    const RunResult r = run({a});
    ASSERT_EQ(r.written, 1);
    const qint64 written = QFileInfo(out + "a.jpg").size();
    EXPECT_LE(written, qint64(front.settings.TargetKB) * 1024);
    ASSERT_EQ(front.outcomes.size(), 1u);
    const int chosen = front.outcomes[0].quality;
    EXPECT_GT(chosen, 10);
    EXPECT_LT(chosen, 100);
    EXPECT_EQ(written, front.outcomes[0].bytes);
    EXPECT_TRUE(front.lines.contains(
        QStringLiteral("Quality %1 keeps the file within %2 KB ...").arg(chosen).arg(front.settings.TargetKB)));

    const PreviewResult preview = PreviewPicture(a, src, front.settings, nullptr);
    EXPECT_EQ(preview.limitQuality, chosen);
    EXPECT_EQ(QFileInfo(preview.previewFile).size(), written);

    // A limit no quality meets: written at 10, with the line that says so.
    front.lines.clear();
    front.settings.TargetKB = 1;
    // The first run left a.jpg in the output folder, so the answer to the replace question has to
    // be queued before the second run starts.
    front.replies.push_back({ReplaceAnswer::Replace, {}});
    run({a});
    // The quality is read back from the written file, so this checks the file itself and not just
    // what the run reported.
    EXPECT_EQ(imaging::readPictureHeader(out + "a.jpg").params.jpegQuality, 10);
    EXPECT_TRUE(std::any_of(front.lines.begin(), front.lines.end(), [](const QString& l) {
        return l.startsWith("Even quality 10 gives ") && l.endsWith(" KB, more than 1 KB ...");
    })) << front.lines.join('\n').toStdString();
}
