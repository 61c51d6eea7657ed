#include "DdsCodec.h"

namespace imaging::dds {

bool probe(Span)
{
    return false;
}

void decode(Span, DecodedPicture&, bool)
{
    throw ImagingError(QStringLiteral("Reading this format is not available yet."));
}

} // namespace imaging::dds
