#include "QtPluginCodec.h"

namespace imaging::qt {

bool probeXpm(Span)
{
    return false;
}

bool probeMng(Span)
{
    return false;
}

bool probeJng(Span)
{
    return false;
}

void decode(Span, DecodedPicture&, bool)
{
    throw ImagingError(QStringLiteral("Reading this format is not available yet."));
}

} // namespace imaging::qt
