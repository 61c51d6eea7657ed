#include "orvane/engine/BatchRun.h"

#include "support/MetadataFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvane;

// A reduced decode keeps at least twice the target size on both axes; for a
// picture turned a quarter on reading, the axes are the upright picture's.
TEST(DecodeSize, ASidewaysPhotoIsDecodedLargeEnoughForItsUprightTarget)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("phone.jpg"));
    ASSERT_TRUE(testsupport::writeBytes(
        path, testsupport::jpegWithOrientation(testsupport::makePhotoLike(4000, 3000, 2), 6)));

    JobSettings s = defaultJobSettings();
    s.OutputFormat = 1;  // BMP: turned upright on reading, 3000 x 4000
    s.ResizeChecked = true;
    s.RsMode = 1;
    s.RsType = 0;  // exactly 900 x 300
    s.RsWidth = 900;
    s.RsHeight = 300;
    const WorkingPicture read = ReadForRun(path, s, false);
    EXPECT_EQ(read.trueSize(), QSize(3000, 4000));
    EXPECT_GE(read.image.width(), 2 * 900);
    EXPECT_GE(read.image.height(), 2 * 300);
    EXPECT_LT(read.image.height(), 4000) << "and still reduced";
}
