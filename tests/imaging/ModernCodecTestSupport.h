#pragma once
// Helpers shared by the tests of the HEIF/AVIF, WebP, JPEG XL and camera RAW
// codecs: pictures whose orientation shows at a glance, a minimal EXIF block,
// and Debian's own encoders and decoders run as outside programs.
#include "imaging/ImagingError.h"
#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

#include <initializer_list>

namespace moderntest {

// Skips the test with a message when one of the programs is missing.
#define MODERN_NEED_TOOLS(...)                                                                  \
    do {                                                                                        \
        for (const char* tool_ : {__VA_ARGS__})                                                 \
            if (!testsupport::haveTool(QString::fromLatin1(tool_)))                             \
                GTEST_SKIP() << tool_ << " is not installed (scripts/deps.sh installs it)";     \
    } while (0)

// Four flat quarters, red top left, green top right, blue bottom left and
// white bottom right, so that a turn or a mirror shows in any lossy codec.
inline QImage quarters(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const QRgb c = !bottom ? (right ? qRgb(0, 200, 0) : qRgb(220, 0, 0)) : (right ? qRgb(255, 255, 255) : qRgb(0, 0, 220));
            line[3 * x] = uchar(qRed(c));
            line[3 * x + 1] = uchar(qGreen(c));
            line[3 * x + 2] = uchar(qBlue(c));
        }
    }
    return img;
}

enum class Quarter { Red, Green, Blue, White, Other };

// Which of the four colours lies at the centre of a quarter (0 top left,
// 1 top right, 2 bottom left, 3 bottom right), within a lossy codec's drift.
inline Quarter quarterAt(const QImage& img, int quarter)
{
    const int x = (quarter % 2 == 0 ? 1 : 3) * img.width() / 4;
    const int y = (quarter < 2 ? 1 : 3) * img.height() / 4;
    const QRgb c = img.pixel(x, y);
    auto near = [c](int r, int g, int b) {
        return std::abs(qRed(c) - r) < 40 && std::abs(qGreen(c) - g) < 40 && std::abs(qBlue(c) - b) < 40;
    };
    if (near(220, 0, 0))
        return Quarter::Red;
    if (near(0, 200, 0))
        return Quarter::Green;
    if (near(0, 0, 220))
        return Quarter::Blue;
    if (near(255, 255, 255))
        return Quarter::White;
    return Quarter::Other;
}

// The four quarters in reading order.
inline std::vector<Quarter> layoutOf(const QImage& img)
{
    return {quarterAt(img, 0), quarterAt(img, 1), quarterAt(img, 2), quarterAt(img, 3)};
}

// A little-endian EXIF block (TIFF structure) whose first directory holds
// the Orientation tag and the camera's make.
inline QByteArray exifWithOrientationTag(int orientation)
{
    QByteArray b("II*\0\x08\0\0\0", 8);
    auto u16 = [&b](int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](quint32 v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); };
    u16(2);
    u16(0x010F); u16(2); u32(8); u32(8 + 2 + 2 * 12 + 4);  // Make, ASCII, 8 bytes, at the end
    u16(0x0112); u16(3); u32(1); u16(orientation); u16(0);
    u32(0);
    b.append("TestCam\0", 8);
    return b;
}

// Writes the picture with our own writer (by the extension of the name).
inline QString writeWithOurs(const testsupport::TempDir& dir, const QString& name, const QImage& picture,
                             const imaging::EncodingParams& params = {})
{
    imaging::EncodingParams p = params;
    p.width = picture.width();
    p.height = picture.height();
    const QString path = dir.file(name);
    EXPECT_TRUE(imaging::writePicture(picture, p, path)) << name.toStdString();
    return path;
}

// Runs a program and reports its output when it fails.
inline bool run(const QString& program, const QStringList& args)
{
    QByteArray out;
    const int status = testsupport::runTool(program, args, &out);
    EXPECT_EQ(status, 0) << program.toStdString() << " " << args.join(' ').toStdString() << "\n" << out.toStdString();
    return status == 0;
}

// The picture a decoder program wrote (PNG, PAM, ...), as ImageMagick reads it.
inline QImage decodedBy(const QString& program, const QStringList& args, const QString& output)
{
    if (!run(program, args))
        return {};
    return testsupport::magickDecode(output);
}

inline imaging::DecodedPicture readOurs(const QString& path)
{
    return imaging::readPicture(path);
}

// The message of the error a read raises, or empty when it succeeds.
inline QString readError(const QString& path, bool headerOnly = false)
{
    try {
        if (headerOnly)
            imaging::readPictureHeader(path);
        else
            imaging::readPicture(path);
    } catch (const imaging::ImagingError& e) {
        return e.message();
    }
    return {};
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace moderntest
