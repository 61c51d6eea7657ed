#include "RasterCodecTestSupport.h"

using namespace imaging;
using namespace rastertest;
using testsupport::TempDir;

namespace {

// Formats whose writer loses detail by design, and by how much at most on average.
double allowedMeanDiff(FileType type)
{
    switch (type) {
    case FileType::JPEG: // quality 80 on a noisy photo
        return 8.0;
    case FileType::JP2:
    case FileType::J2K:
        return 4.0;
    case FileType::WEBP: // their own default qualities, 75 and 50
    case FileType::AVIF:
        return 8.0;
    default:
        return 0.0;
    }
}

// What a format can hold at most: 0 true colour, else that many colours.
int colourCapacity(FileType type)
{
    switch (type) {
    case FileType::GIF:
        return 256;
    case FileType::WBMP:
        return 2;
    default:
        return 0;
    }
}

} // namespace

// Every format with a reader and a writer, through the same calls the batch run
// uses: write by extension, read back by content, same type and pixels.
TEST(RegistryRoundTrip, EveryReadableWritableFormatKeepsThePicture)
{
    TempDir dir;
    struct Picture {
        const char* name;
        QImage image;
        EncodingParams params;
        int colours; // 0 for true colour
    };
    const Picture pictures[] = {
        {"true colour", testsupport::makePhotoLike(41, 29), depth(8, 3, 150), 0},
        {"60 colours", fewColours(41, 29, 60), depth(8, 3, 150), 60},
        {"black and white", blackWhite(41, 29), depth(1, 1, 150), 2},
    };
    int formatsTried = 0;
    for (const FormatInfo& f : formats()) {
        if (!f.encode || !f.decode)
            continue;
        ++formatsTried;
        const ReadScope scope = f.orvaneRead ? ReadScope::Orvane : ReadScope::Editor;
        const int capacity = colourCapacity(f.type);
        for (const auto& p : pictures) {
            if (capacity != 0 && (p.colours == 0 || p.colours > capacity))
                continue;
            // The colour pattern changes every few pixels: nothing a lossy coder is made for.
            if (allowedMeanDiff(f.type) > 0 && p.colours > 2)
                continue;
            SCOPED_TRACE(f.name.toStdString() + ", " + p.name);
            const QString path = dir.file(QStringLiteral("picture.") + f.mainExtension());
            try {
                ASSERT_TRUE(writePicture(p.image, p.params, path));
                const DecodedPicture d = readPicture(path, scope);
                EXPECT_EQ(d.params.fileType, f.type);
                ASSERT_EQ(d.image.size(), p.image.size());
                const double allowed = allowedMeanDiff(f.type);
                if (allowed == 0.0)
                    EXPECT_EQ(testsupport::maxChannelDiff(d.image, p.image), 0);
                else
                    EXPECT_LE(testsupport::meanChannelDiff(d.image, p.image), allowed);
            } catch (const ImagingError& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
    EXPECT_GE(formatsTried, 16);
}

// Every reader counts what it holds against the memory budget before it
// allocates, and refuses with a message that names the setting.
TEST(RegistryRoundTrip, EveryReaderKeepsToTheMemoryBudget)
{
    TempDir dir;
    int formatsTried = 0;
    for (const FormatInfo& f : formats()) {
        if (!f.encode || !f.decode)
            continue;
        ++formatsTried;
        SCOPED_TRACE(f.name.toStdString());
        // Each decodes to more than 1 MiB: 2.4 MB of true colour, or 1.1 MB of black and white.
        const int capacity = colourCapacity(f.type);
        const QImage picture = capacity == 2 ? blackWhite(3000, 3000)
                             : capacity > 0  ? fewColours(1000, 800, 60)
                                             : testsupport::makePhotoLike(1000, 800);
        const QString path = dir.file(QStringLiteral("picture.") + f.mainExtension());
        ASSERT_TRUE(writePicture(picture, depth(capacity == 2 ? 1 : 8, capacity == 2 ? 1 : 3, 96), path));
        const ReadScope scope = f.orvaneRead ? ReadScope::Orvane : ReadScope::Editor;
        qputenv("ORVANE_MAX_MEMORY_MB", "1");
        try {
            readPicture(path, scope);
            ADD_FAILURE() << "read within a budget of 1 MB";
        } catch (const ImagingError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("ORVANE_MAX_MEMORY_MB"))) << e.what();
        }
        qunsetenv("ORVANE_MAX_MEMORY_MB");
        EXPECT_EQ(readPicture(path, scope).image.size(), picture.size());
    }
    EXPECT_GE(formatsTried, 14);
}
