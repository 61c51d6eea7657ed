#include "PsCodec.h"

namespace imaging::ps {

QByteArray encode(const QImage&, const EncodingParams&)
{
    throw ImagingError(QStringLiteral("Writing this format is not available yet."));
}

} // namespace imaging::ps
