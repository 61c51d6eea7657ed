#pragma once
#include "imaging/EncodingParams.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace orvane {

// The lowest quality a size limit may push a picture to.
constexpr int kLowestLimitQuality = 10;

// A format whose file size follows a quality from 1 to 100, and the field of
// the params that carries it. A format with such a quality takes part in the
// size limit by one row in the table of TargetSize.cpp.
struct QualityKnob {
    imaging::FileType type;
    int imaging::EncodingParams::*quality;
};
// The knob of a format, or null when its size follows no quality.
const QualityKnob* qualityKnobFor(imaging::FileType type);

struct SizedEncoding {
    QByteArray bytes;
    int quality = 0;         // the quality the limit chose; 0 when no limit applied
    bool overLimit = false;  // the lowest quality still gives more than the limit
};

// Encodes the picture with the writer of the type. With a limit in KB (1024
// bytes; 0 for none) and a format with a quality, the quality is the highest
// from 10 up to the one the params ask for that keeps the file within the
// limit, found by bisection; when even 10 is too big the file is encoded at
// 10 and overLimit says so. Throws as encodePicture does.
SizedEncoding EncodeWithinSize(const QImage& image, const imaging::EncodingParams& params, imaging::FileType type,
                               int limitKB);

// The run's line about the choice, or an empty text when no limit applied.
QString SizeLimitLine(const SizedEncoding& encoding, int limitKB);

} // namespace orvane
