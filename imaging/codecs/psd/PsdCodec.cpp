#include "PsdCodec.h"

namespace imaging::psd {

bool probe(Span)
{
    return false;
}

void decode(Span, DecodedPicture&, bool)
{
    throw ImagingError(QStringLiteral("Reading this format is not available yet."));
}

QByteArray encode(const QImage&, const EncodingParams&)
{
    throw ImagingError(QStringLiteral("Writing this format is not available yet."));
}

} // namespace imaging::psd
