#include "PdfCodec.h"

namespace imaging::pdf {

QByteArray encode(const QImage&, const EncodingParams&)
{
    throw ImagingError(QStringLiteral("Writing this format is not available yet."));
}

} // namespace imaging::pdf
