#include "PcxCodec.h"

namespace imaging::pcx {

bool probePcx(Span)
{
    return false;
}

bool probeDcx(Span)
{
    return false;
}

void decodePcx(Span, DecodedPicture&, bool)
{
    throw ImagingError(QStringLiteral("Reading this format is not available yet."));
}

void decodeDcx(Span, DecodedPicture&, bool)
{
    throw ImagingError(QStringLiteral("Reading this format is not available yet."));
}

QByteArray encodePcx(const QImage&, const EncodingParams&)
{
    throw ImagingError(QStringLiteral("Writing this format is not available yet."));
}

QByteArray encodeDcx(const QImage&, const EncodingParams&)
{
    throw ImagingError(QStringLiteral("Writing this format is not available yet."));
}

} // namespace imaging::pcx
