#include "Jpeg2000Codec.h"

namespace imaging::jpeg2000 {

bool probeJp2(Span)
{
    return false;
}

bool probeJ2k(Span)
{
    return false;
}

void decode(Span, DecodedPicture&, bool)
{
    throw ImagingError(QStringLiteral("Reading this format is not available yet."));
}

QByteArray encodeJp2(const QImage&, const EncodingParams&)
{
    throw ImagingError(QStringLiteral("Writing this format is not available yet."));
}

QByteArray encodeJ2k(const QImage&, const EncodingParams&)
{
    throw ImagingError(QStringLiteral("Writing this format is not available yet."));
}

} // namespace imaging::jpeg2000
