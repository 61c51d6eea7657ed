#pragma once
// Pictures and options for the tests that compare runs with each other:
// sources of every kind, options that use every stage, and the files a run
// leaves behind.
#include "orvane/engine/JobSettings.h"

#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <utility>

namespace batchtest {

// A folder of pictures of the kinds users have, in list order: photos as
// JPEG, a PNG with alpha, a TIFF and a GIF (some in a sub-folder), and a
// damaged file among them.
inline QStringList makeMixedPictures(const QString& folder)
{
    QStringList list;
    const auto add = [&](const QString& name, const QImage& image, imaging::FileType type) {
        imaging::EncodingParams params;
        params.jpegQuality = 90;
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(testsupport::writeBytes(path, imaging::encodePicture(image, params, type)));
        list << path;
    };
    QImage alpha = testsupport::makePhotoLike(150, 200, 21).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < alpha.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(alpha.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), (x * 255 / alpha.width() + y) % 256);
    }
    add(QStringLiteral("a.jpg"), testsupport::makePhotoLike(320, 240, 11), imaging::FileType::JPEG);
    add(QStringLiteral("sub/b.png"), alpha, imaging::FileType::PNG);
    add(QStringLiteral("c.tif"), testsupport::makePhotoLike(200, 150, 12), imaging::FileType::TIFF);
    list << folder + QStringLiteral("/broken.jpg");
    EXPECT_TRUE(testsupport::writeBytes(list.last(), "no picture at all"));
    add(QStringLiteral("sub/d.gif"), testsupport::makePhotoLike(160, 120, 13), imaging::FileType::GIF);
    add(QStringLiteral("e.jpg"), testsupport::makePhotoLike(240, 320, 14), imaging::FileType::JPEG);
    add(QStringLiteral("sub/f.jpg"), testsupport::makePhotoLike(300, 200, 15), imaging::FileType::JPEG);
    return list;
}

// The options of a run that uses every stage whose result could depend on
// the order of processing: resize, a text watermark at a random place and a
// renaming counter.
inline void useEveryStage(orvane::JobSettings& s)
{
    s.ResizeChecked = true;
    s.RsWidth = 120;
    s.RsHeight = 90;
    s.WatermarkChecked = true;
    s.WmType = 0;
    s.WmText = QStringLiteral("Sample (c) 2024");
    s.FontSize = 12;
    s.WmTrans = 60;
    s.WmPosit = 0;  // random
    s.RenameChecked = true;
    s.RnMask = QStringLiteral("pic_###");
    s.StartNo = 7;
}

// A PDF's bytes without the time it was made and the file identifier drawn
// from it, which no two runs in different seconds share.
inline QByteArray withoutCreationDate(QByteArray pdf)
{
    for (const auto& [start, end] : {std::pair{"/CreationDate (", ')'}, std::pair{"/ID [", ']'}}) {
        const qsizetype at = pdf.lastIndexOf(start);
        if (at >= 0)
            pdf.remove(at, pdf.indexOf(end, at) - at + 1);
    }
    return pdf;
}

// Every file below the folder (relative path) with its bytes.
inline std::map<QString, QByteArray> filesBelow(const QString& folder)
{
    std::map<QString, QByteArray> files;
    const QDir root(folder);
    std::function<void(const QString&)> walk = [&](const QString& dir) {
        for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (f.isDir())
                walk(f.filePath());
            else
                files[root.relativeFilePath(f.filePath())] = withoutCreationDate(testsupport::readBytes(f.filePath()));
        }
    };
    walk(folder);
    return files;
}

} // namespace batchtest
