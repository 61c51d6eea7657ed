#include "Quantize.h"

namespace imaging {

IndexedPicture toIndexed(const QImage&, int)
{
    return {};
}

QImage reduceColors(const QImage& picture, int)
{
    return picture;
}

QImage ditherToMono(const QImage& picture)
{
    return picture;
}

} // namespace imaging
