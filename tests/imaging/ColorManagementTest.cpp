/*
 * Checks conversion to sRGB, the choice of usable ICC profiles, and what encoded pictures keep of
 * a profile. Little CMS is the reference: the same picture goes through convertToSrgb and through
 * lcmsToSrgb, and the results may differ by one step per channel. Profiles are built in memory,
 * and the failure cases spoil copies of them at chosen offsets. The tests share no state, so their
 * order does not matter.
 */
#include "imaging/ColorManagement.h"
#include "imaging/PictureIO.h"

#include "support/MetadataFixtures.h"
#include "support/TestSupport.h"

#include <QColorSpace>
#include <QtEndian>
#include <QDateTime>
#include <QThread>

#include <gtest/gtest.h>
#include <lcms2.h>

using namespace imaging;
using testsupport::maxChannelDiff;

namespace {

// The same colours with an alpha that runs across the picture.
QImage withAlphaRamp(const QImage& rgb)
{
    QImage argb = rgb.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(argb.scanLine(y));
        // Alpha runs from 0 in the first column to 255 in the last: at width 96, x = 47 gives 47 *
        // 255 / 95 = 126. The max() keeps a picture one pixel wide from dividing by zero.
        for (int x = 0; x < argb.width(); ++x)
            px[x] = qRgba(qRed(px[x]), qGreen(px[x]), qBlue(px[x]), (x * 255) / std::max(1, argb.width() - 1));
    }
    return argb;
}

// Copies alpha into a grey picture so that two alpha channels can be compared with a plain QImage
// equality, whatever the colours are.
QImage alphaOf(const QImage& argb)
{
    QImage a(argb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            a.scanLine(y)[x] = uchar(qAlpha(argb.pixel(x, y)));
    return a;
}

} // namespace

TEST(ColorManagement, TaggedPixelsBecomeWhatLittleCmsMakesOfThemInSrgb)
{
    const QImage raw = testsupport::makePhotoLike(96, 64, 5);
    struct Case {
        const char* name;
        QByteArray icc;
    };
    const Case cases[] = {{"Adobe RGB", testsupport::adobeRgbProfile()}, {"Display P3", testsupport::displayP3Profile()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage reference = testsupport::lcmsToSrgb(raw, c.icc);
        // A null reference would mean the profile could not be applied by Little CMS, and the
        // comparisons below would have nothing to measure against.
        ASSERT_FALSE(reference.isNull());
        // The conversion matters for this picture at all.
        ASSERT_GT(maxChannelDiff(reference, raw), 20);
        EXPECT_TRUE(describesOtherThanSrgb(c.icc));

        QImage rgb = raw;
        ASSERT_TRUE(convertToSrgb(rgb, c.icc));
        EXPECT_EQ(rgb.format(), QImage::Format_RGB888);
        EXPECT_LE(maxChannelDiff(rgb, reference), 1);

        const QImage translucent = withAlphaRamp(raw);
        QImage argb = translucent;
        ASSERT_TRUE(convertToSrgb(argb, c.icc));
        EXPECT_EQ(argb.format(), QImage::Format_ARGB32);
        // ARGB32 is not premultiplied, so dropping its alpha leaves the colours as stored. The
        // opaque reference therefore serves for translucent pixels too, even where alpha is 0.
        EXPECT_LE(maxChannelDiff(argb.convertToFormat(QImage::Format_RGB888), reference), 1);
        EXPECT_EQ(alphaOf(argb), alphaOf(translucent)) << "alpha is left as it was";

        // A palette picture converts its table, so its pixels match too.
        QImage indexed = raw.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        // The reference starts from the dithered palette picture, not from raw, because the
        // reduction to a palette already changed the colours by more than the tolerance of one
        // step.
        const QImage indexedReference = testsupport::lcmsToSrgb(indexed.convertToFormat(QImage::Format_RGB888), c.icc);
        ASSERT_TRUE(convertToSrgb(indexed, c.icc));
        EXPECT_EQ(indexed.format(), QImage::Format_Indexed8);
        EXPECT_LE(maxChannelDiff(indexed, indexedReference), 1);

        // inSrgb hands back the converted picture and leaves raw alone, which matters because raw
        // is reused for the next profile.
        EXPECT_LE(maxChannelDiff(inSrgb(raw, c.icc), reference), 1);
    }
}

TEST(ColorManagement, ProfilesThatAreSrgbOrUnusableLeaveThePixels)
{
    const QByteArray adobe = testsupport::adobeRgbProfile();
    QByteArray wrongSize = adobe;
    // An ICC profile starts with its own size as a big-endian 32-bit number. Here it claims 40
    // bytes more than there are.
    qToBigEndian<quint32>(quint32(adobe.size() + 40), wrongSize.data());
    QByteArray scrambledTags = adobe;
    // The header takes 128 bytes and the tag count 4, so overwriting from 132 spoils the tag table
    // and the tag data while the header and the count still look right.
    for (qsizetype i = 132; i < scrambledTags.size(); ++i)
        scrambledTags[i] = char(0xA5);
    QByteArray cmykLike = adobe;
    // The colour space signature sits at offset 16 of the header. Only that field changes, so the
    // size and the tags still agree with the data.
    qToBigEndian<quint32>(quint32(cmsSigCmykData), cmykLike.data() + 16);

    struct Case {
        const char* name;
        QByteArray icc;
        // Tells a profile that is valid but needs no conversion (sRGB) from one that is rejected.
        // Both must leave the pixels alone, and only usableIccProfile separates them.
        bool usable;
    };
    const Case cases[] = {
        {"sRGB by Little CMS", testsupport::lcmsProfileBytes(cmsCreate_sRGBProfile()), true},
        {"sRGB by Qt", QColorSpace(QColorSpace::SRgb).iccProfile(), true},
        {"one byte", QByteArray(1, 'x'), false},
        {"header only", adobe.left(128), false},
        {"cut short", adobe.left(adobe.size() - 20), false},
        {"size larger than the data", wrongSize, false},
        {"unreadable tags", scrambledTags, false},
        {"CMYK colour space", cmykLike, false},
        {"Lab", testsupport::lcmsProfileBytes(cmsCreateLab4Profile(nullptr)), false},
        {"text", QByteArray(400, 'a'), false},
    };
    const QImage raw = testsupport::makePhotoLike(40, 30, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!usableIccProfile(c.icc).isEmpty(), c.usable);
        EXPECT_FALSE(describesOtherThanSrgb(c.icc));
        QImage picture = raw;
        // False means that nothing was converted. It covers sRGB and unusable profiles alike, so
        // it cannot be read as an error by itself.
        EXPECT_FALSE(convertToSrgb(picture, c.icc));
        EXPECT_EQ(picture, raw);
    }
}

TEST(ColorManagement, ProfileBytesAfterItsStatedSizeAreCutOff)
{
    const QByteArray p3 = testsupport::displayP3Profile();
    EXPECT_EQ(usableIccProfile(p3), p3);
    // The size in the header decides where the profile ends: seven extra bytes are dropped and the
    // result equals the profile without them.
    EXPECT_EQ(usableIccProfile(p3 + QByteArray(7, '\0')), p3);
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    const QByteArray grey = testsupport::lcmsProfileBytes(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    // The curve belongs to this test, not to the profile, and is freed once the profile has been
    // turned into bytes.
    cmsFreeToneCurve(gamma);
    EXPECT_EQ(usableIccProfile(grey), grey);
    // A grey profile counts as usable and as different from sRGB, although it has no RGB
    // primaries.
    EXPECT_TRUE(describesOtherThanSrgb(grey));
}

TEST(ColorManagement, ColourDescriptionsOfHeifFilesBecomeProfiles)
{
    const QImage raw = testsupport::makePhotoLike(64, 48, 8);
    struct Case {
        const char* name;
        int primaries, transfer;
        QByteArray sameAs;  // a profile that describes the same colours; empty: no profile
    };
    const Case cases[] = {
        {"Display P3", 12, 13, testsupport::displayP3Profile()},
        {"P3 with an unspecified transfer", 12, 2, testsupport::displayP3Profile()},
        {"sRGB", 1, 13, {}},
        {"unspecified", 2, 2, {}},
        {"HDR PQ", 9, 16, {}},
        {"unknown primaries", 200, 13, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray icc = iccProfileFromNclx(c.primaries, c.transfer);
        // An empty sameAs expects no profile at all: for sRGB none is needed, and for the
        // unspecified, PQ and unknown descriptions none is made up.
        if (c.sameAs.isEmpty()) {
            EXPECT_TRUE(icc.isEmpty());
            continue;
        }
        ASSERT_FALSE(usableIccProfile(icc).isEmpty());
        QImage converted = raw;
        ASSERT_TRUE(convertToSrgb(converted, icc));
        // The pixels are compared, not the profile bytes, since two profiles may describe the same
        // colours with different bytes.
        EXPECT_LE(maxChannelDiff(converted, testsupport::lcmsToSrgb(raw, c.sameAs)), 1);
    }
    // BT.2020 with its camera curve is a wide-gamut description of its own.
    const QByteArray bt2020 = iccProfileFromNclx(9, 14);
    EXPECT_TRUE(describesOtherThanSrgb(bt2020));

    // The same description gives the same bytes at any time, so that a phone
    // photo converted twice gives the same file.
    const QByteArray first = iccProfileFromNclx(12, 13);
    const QDateTime made = QDateTime::currentDateTime();
    // An ICC header stores its creation time in whole seconds. Waiting until the clock reaches
    // another second makes a profile stamped with the current time differ from the first one,
    // which a quick second call could miss.
    while (QDateTime::currentDateTime().toSecsSinceEpoch() == made.toSecsSinceEpoch())
        QThread::msleep(20);
    EXPECT_EQ(iccProfileFromNclx(12, 13), first);
}

TEST(ColorManagement, WritersKeepAValidProfileAndNeverAnInvalidOne)
{
    const QImage picture = testsupport::makePhotoLike(32, 24, 4);
    const QByteArray adobe = testsupport::adobeRgbProfile();
    QByteArray wrongSize = adobe;
    qToBigEndian<quint32>(quint32(adobe.size() + 40), wrongSize.data());
    struct Profile {
        const char* name;
        QByteArray icc;
        // What must come back after encoding and decoding: the valid profile without trailing
        // bytes, or nothing if the profile was invalid.
        QByteArray written;
    };
    const Profile profiles[] = {
        {"valid", adobe, adobe},
        {"valid with trailing bytes", adobe + QByteArray(5, 'x'), adobe},
        {"one byte", QByteArray(1, '\x01'), {}},
        {"size not matching its header", wrongSize, {}},
    };
    // Each profile goes through each of these formats, because they store it in containers of
    // their own.
    for (FileType type : {FileType::JPEG, FileType::PNG, FileType::TIFF, FileType::PSD, FileType::JP2}) {
        for (const Profile& p : profiles) {
            SCOPED_TRACE(std::string(p.name) + " in type " + std::to_string(int(type)));
            EncodingParams params;
            params.metadata.icc = p.icc;
            const QByteArray file = encodePicture(picture, params, type);
            // The name has no extension, so the type has to be recognised from the bytes.
            const DecodedPicture back = decodePicture(
                {reinterpret_cast<const unsigned char*>(file.constData()), std::size_t(file.size())},
                QStringLiteral("x"), ReadScope::Orvane, true);
            EXPECT_EQ(back.params.metadata.icc, p.written);
        }
    }
}
