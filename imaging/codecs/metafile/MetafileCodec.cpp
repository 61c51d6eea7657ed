#include "MetafileCodec.h"

namespace imaging::metafile {

bool probeWmf(Span)
{
    return false;
}

bool probeEmf(Span)
{
    return false;
}

void decodeWmf(Span, DecodedPicture&, bool)
{
    throw ImagingError(QStringLiteral("Reading this format is not available yet."));
}

void decodeEmf(Span, DecodedPicture&, bool)
{
    throw ImagingError(QStringLiteral("Reading this format is not available yet."));
}

} // namespace imaging::metafile
