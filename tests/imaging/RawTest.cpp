// Camera RAW through LibRaw, on a real colour-filter-array DNG written here
// with libtiff: developed with the camera's white balance to sRGB, turned as
// the file says, at half size when asked, as LibRaw's own dcraw_emu does.
#include "ModernCodecTestSupport.h"

#include "imaging/Metadata.h"

#include <QFile>
#include <QTransform>

#include <tiffio.h>

#include "support/CameraRawFile.h"

using namespace imaging;
using namespace moderntest;
using testsupport::TempDir;
using testsupport::DngOptions;
using testsupport::writeDng;

namespace {

QString writeDngFile(const TempDir& dir, const QString& name, const DngOptions& o = {})
{
    const QString path = dir.file(name);
    EXPECT_TRUE(writeDng(path, o));
    return path;
}

// dcraw_emu with the settings our reader uses: camera white balance, sRGB
// primaries and curve, eight bits, TIFF output beside the file.
QImage dcrawEmu(const QString& path, const QStringList& extra = {})
{
    const QStringList args = QStringList{"-w", "-o", "1", "-g", "2.4", "12.92", "-T"} + extra + QStringList{path};
    if (!run("dcraw_emu", args))
        return {};
    return testsupport::magickDecode(path + ".tiff");
}

int spread(QRgb c)
{
    return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
}

} // namespace

TEST(Raw, DevelopsADngAsLibRawsOwnTool)
{
    MODERN_NEED_TOOLS("dcraw_emu");
    TempDir dir;
    const QString dng = writeDngFile(dir, "sensor.dng");
    const DecodedPicture ours = readOurs(dng);
    EXPECT_EQ(ours.params.fileType, FileType::RAW);
    EXPECT_EQ(ours.image.format(), QImage::Format_RGB888);
    EXPECT_TRUE(ours.params.typeDetail.contains(QLatin1String("Orvane"))) << ours.params.typeDetail.toStdString();
    EXPECT_FALSE(ours.damaged);
    const QImage reference = dcrawEmu(dng);
    ASSERT_EQ(ours.image.size(), reference.size());
    EXPECT_EQ(ours.image.size(), QSize(128, 96));
    EXPECT_EQ(testsupport::maxChannelDiff(ours.image, reference), 0);

    // The camera's white balance makes the grey quarter grey; the sensor's
    // own balance would leave it green.
    const QRgb grey = ours.image.pixel(32, 24);
    EXPECT_LE(spread(grey), 8) << qRed(grey) << " " << qGreen(grey) << " " << qBlue(grey);
    EXPECT_GT(qGreen(grey), 60);
    const QRgb red = ours.image.pixel(96, 24), green = ours.image.pixel(32, 72), blue = ours.image.pixel(96, 72);
    EXPECT_GT(qRed(red), qGreen(red) + 80);
    EXPECT_GT(qGreen(green), qRed(green) + 80);
    EXPECT_GT(qBlue(blue), qRed(blue) + 80);
}

TEST(Raw, TurnedAsTheFileSaysAndListedAtItsTrueSize)
{
    MODERN_NEED_TOOLS("dcraw_emu");
    TempDir dir;
    DngOptions turned;
    turned.orientation = 6;
    const QString dng = writeDngFile(dir, "turned.dng", turned);
    const DecodedPicture ours = readOurs(dng);
    ASSERT_EQ(ours.image.size(), QSize(96, 128));
    EXPECT_EQ(testsupport::maxChannelDiff(ours.image, dcrawEmu(dng)), 0);
    // Grey was top left; a quarter turn clockwise brings it top right.
    EXPECT_LE(spread(ours.image.pixel(72, 32)), 8);
    EXPECT_GT(qRed(ours.image.pixel(72, 96)), qGreen(ours.image.pixel(72, 96)) + 80) << "red below it";
    const DecodedPicture header = readPictureHeader(dng);
    EXPECT_EQ(QSize(header.params.width, header.params.height), QSize(96, 128));
}

TEST(Raw, HalfSizeWhenTheResizeReducesByTwoOrMore)
{
    MODERN_NEED_TOOLS("dcraw_emu");
    TempDir dir;
    DngOptions big;
    big.width = 400;
    big.height = 300;
    const QString dng = writeDngFile(dir, "big.dng", big);
    struct Case {
        QSize asked;
        QSize delivered;
    };
    const Case cases[] = {
        {QSize(200, 150), QSize(200, 150)},  // exactly half: half size still holds it
        {QSize(201, 150), QSize(400, 300)},
        {QSize(), QSize(400, 300)},
    };
    for (const Case& c : cases) {
        const QSize asked = c.asked;
        const DecodedPicture d = readPicture(dng, ReadScope::Orvane, [asked](const EncodingParams& header) {
            EXPECT_EQ(QSize(header.width, header.height), QSize(400, 300));
            return asked;
        });
        EXPECT_EQ(d.image.size(), c.delivered) << asked.width();
        EXPECT_EQ(d.trueSize(), QSize(400, 300));
    }
    const DecodedPicture half = readPicture(dng, ReadScope::Orvane, [](const EncodingParams&) { return QSize(100, 75); });
    EXPECT_EQ(testsupport::maxChannelDiff(half.image, dcrawEmu(dng, {"-h"})), 0);
}

TEST(Raw, DamagedAndPlainFilesAreToldApart)
{
    TempDir dir;
    const QString dng = writeDngFile(dir, "sensor.dng");
    const QByteArray whole = testsupport::readBytes(dng);
    // Sensor data that runs past the end of the file: its strip is moved to
    // the last 100 bytes.
    QByteArray shifted = whole;
    const auto u16 = [&shifted](qsizetype at) { return int(uchar(shifted[at])) | (int(uchar(shifted[at + 1])) << 8); };
    const qsizetype ifd = qsizetype(u16(4)) | (qsizetype(u16(6)) << 16);
    bool moved = false;
    for (int i = 0; i < u16(ifd); ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        if (u16(entry) == TIFFTAG_STRIPOFFSETS) {
            const quint32 at = quint32(shifted.size() - 100);
            for (int b = 0; b < 4; ++b)
                shifted[entry + 8 + b] = char((at >> (8 * b)) & 0xFF);
            moved = true;
        }
    }
    ASSERT_TRUE(moved);
    ASSERT_TRUE(testsupport::writeBytes(dir.file("short.dng"), shifted));
    EXPECT_TRUE(readError(dir.file("short.dng")).contains(QLatin1String("camera RAW file is damaged")))
        << readError(dir.file("short.dng")).toStdString();
    // Cut before its directory it is not a camera's file any more, and the
    // TIFF reader says what is wrong.
    ASSERT_TRUE(testsupport::writeBytes(dir.file("cut.dng"), whole.left(whole.size() - 200)));
    EXPECT_TRUE(readError(dir.file("cut.dng")).contains(QLatin1String("damaged")));

    // A plain RGB TIFF that names its camera, as cameras' own TIFFs do, stays a TIFF.
    const QString tif = dir.file("camera.tif");
    TIFF* t = TIFFOpen(tif.toLocal8Bit().constData(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 40);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 30);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_MAKE, "Orvane");
    TIFFSetField(t, TIFFTAG_MODEL, "Test Sensor");
    const QImage rgb = testsupport::makePhotoLike(40, 30);
    for (int y = 0; y < 30; ++y)
        TIFFWriteScanline(t, const_cast<uchar*>(rgb.constScanLine(y)), std::uint32_t(y), 0);
    TIFFClose(t);
    const DecodedPicture plain = readOurs(tif);
    EXPECT_EQ(plain.params.fileType, FileType::TIFF);
    EXPECT_EQ(testsupport::maxChannelDiff(plain.image, rgb), 0);

    // Too much sensor data for the memory budget is refused before developing.
    DngOptions big;
    big.width = 1200;
    big.height = 800;
    const QString large = writeDngFile(dir, "large.dng", big);
    const ScopedEnv budget("ORVANE_MAX_MEMORY_MB", "4");
    EXPECT_TRUE(readError(large).contains(QLatin1String("MB of memory"))) << readError(large).toStdString();
    EXPECT_TRUE(readError(large, true).isEmpty());
}
