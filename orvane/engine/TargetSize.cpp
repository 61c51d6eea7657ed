/*
 * Encodes a picture so that its file stays within a size limit, by lowering the quality of formats
 * that have one. EncodeWithinSize() tries the highest quality, then the lowest, and bisects
 * between them only when the first is too big and the second fits. The result records the choice,
 * which SizeLimitLine() turns into text.
 */
#include "TargetSize.h"

#include "imaging/PictureIO.h"

#include <algorithm>

namespace orvane {

namespace {

const QualityKnob kKnobs[] = {
    {imaging::FileType::JPEG, &imaging::EncodingParams::jpegQuality},
    {imaging::FileType::WEBP, &imaging::EncodingParams::webpQuality},
    {imaging::FileType::AVIF, &imaging::EncodingParams::avifQuality},
};

} // namespace

const QualityKnob* qualityKnobFor(imaging::FileType type)
{
    for (const QualityKnob& knob : kKnobs)
        if (knob.type == type)
            return &knob;
    return nullptr;
}

SizedEncoding EncodeWithinSize(const QImage& image, const imaging::EncodingParams& params, imaging::FileType type,
                               int limitKB)
{
    SizedEncoding result;
    const QualityKnob* knob = qualityKnobFor(type);
    // Lossless WebP keeps every pixel; its quality is the encoder's effort.
    if (type == imaging::FileType::WEBP && params.webpLossless)
        knob = nullptr;
    if (limitKB <= 0 || !knob) {
        result.bytes = imaging::encodePicture(image, params, type);
        return result;
    }
    // Widened before multiplying, since 2097152 KB is already 2^31 bytes, more than a 32-bit int
    // holds.
    const qint64 limit = qint64(limitKB) * 1024;
    imaging::EncodingParams trial = params;
    const auto encodeAt = [&](int quality) {
        trial.*knob->quality = quality;
        return imaging::encodePicture(image, trial, type);
    };
    // The quality asked for is the ceiling: a limit only ever lowers it.
    const int ceiling = std::clamp(params.*knob->quality, 1, 100);
    // A quality asked for below 10 is its own floor: with 5, both ends are 5 and the limit never
    // raises it.
    const int floor = std::min(kLowestLimitQuality, ceiling);
    QByteArray best = encodeAt(ceiling);
    if (best.size() <= limit) {
        result.bytes = std::move(best);
        result.quality = ceiling;
        return result;
    }
    QByteArray lowest = encodeAt(floor);
    if (lowest.size() > limit) {
        result.bytes = std::move(lowest);
        result.quality = floor;
        result.overLimit = true;
        return result;
    }
    // Invariant: `fits` is within the limit, `tooBig` is not.
    int fits = floor, tooBig = ceiling;
    best = std::move(lowest);
    // Each step halves the gap, so from 10 and 100 at most seven more encodings are made. With 10
    // and 90 the first trial is 50; if it fits, the next is 70. This relies on size growing with
    // quality.
    while (tooBig - fits > 1) {
        const int middle = fits + (tooBig - fits) / 2;
        QByteArray bytes = encodeAt(middle);
        if (bytes.size() <= limit) {
            fits = middle;
            best = std::move(bytes);
        } else {
            tooBig = middle;
        }
    }
    // These are the bytes already encoded at `fits`, so no further encoding is needed.
    result.bytes = std::move(best);
    result.quality = fits;
    return result;
}

QString SizeLimitLine(const SizedEncoding& encoding, int limitKB)
{
    // A quality chosen under a limit is at least 1, so 0 can only mean that none applied.
    if (encoding.quality == 0)
        return QString();
    // The size is rounded up so that it reads above the limit: 102401 bytes against 100 KB shows
    // as 101 KB, not 100.
    if (encoding.overLimit)
        return QStringLiteral("Even quality %1 gives %2 KB, more than %3 KB ...")
            .arg(encoding.quality)
            .arg((encoding.bytes.size() + 1023) / 1024)
            .arg(limitKB);
    return QStringLiteral("Quality %1 keeps the file within %2 KB ...").arg(encoding.quality).arg(limitKB);
}

} // namespace orvane
