#include "IcoCodec.h"

namespace imaging::ico {

bool probeIco(Span)
{
    return false;
}

bool probeCur(Span)
{
    return false;
}

void decode(Span, DecodedPicture&, bool)
{
    throw ImagingError(QStringLiteral("Reading this format is not available yet."));
}

QByteArray encodeIco(const QImage&, const EncodingParams&)
{
    throw ImagingError(QStringLiteral("Writing this format is not available yet."));
}

} // namespace imaging::ico
