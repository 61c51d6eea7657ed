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

using testsupport::ScopedEnv;

} // namespace moderntest
