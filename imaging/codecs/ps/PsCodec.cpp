/*
 * Writes a picture as a one-page Level 2 PostScript program. The PDF helpers do the pixel work:
 * they turn the picture into samples with a colour space, and these are run-length packed and then
 * ASCII85 coded so that the output stays 7-bit text. Around them go the header comments, a scale
 * to the printed size and one image operator that reads its data from the program text right
 * behind it.
 */
#include "PsCodec.h"

#include "imaging/codecs/pdf/PageImage.h"
#include "imaging/codecs/pdf/StreamFilters.h"

#include <QDateTime>

#include <cmath>

namespace imaging::ps {

namespace {

using pdf::PageImage;

QByteArray decodeArray(const PageImage& page)
{
    // Indexed samples are palette positions and must map to themselves: 8 bits give [0 255], 4
    // bits [0 15].
    if (page.space == PageImage::Space::Indexed)
        return "[0 " + QByteArray::number((1 << page.bitsPerComponent) - 1) + "]";
    return page.space == PageImage::Space::Rgb ? "[0 1 0 1 0 1]" : "[0 1]";
}

} // namespace

// One file serves both .ps and .eps: an encapsulated PostScript file that
// prints as a page of its own, since the writer is not told the extension.
QByteArray encode(const QImage& picture, const EncodingParams& params)
{
    if (picture.isNull())
        throw ImagingError(QStringLiteral("There is no picture to write."));
    const PageImage page = pdf::pageImage(picture, params);

    const double dpiX = params.dpiX > 0 ? params.dpiX : 72.0;
    const double dpiY = params.dpiY > 0 ? params.dpiY : 72.0;
    const double wPt = page.width * 72.0 / dpiX, hPt = page.height * 72.0 / dpiY;
    const QByteArray w = pdf::pointsText(wPt).toLatin1(), h = pdf::pointsText(hPt).toLatin1();
    // Whole points, rounded up to cover the picture. The 1e-6 absorbs rounding noise, so
    // 72.0000001 stays 72.
    const QByteArray box = "0 0 " + QByteArray::number(int(std::ceil(wPt - 1e-6))) + " "
                         + QByteArray::number(int(std::ceil(hPt - 1e-6)));

    QByteArray out;
    out.reserve(page.samples.size() + 1024);
    out += "%!PS-Adobe-3.0 EPSF-3.0\n";
    out += "%%Creator: Orvane\n";
    out += "%%CreationDate: " + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + "\n";
    out += "%%BoundingBox: " + box + "\n";
    out += "%%HiResBoundingBox: 0 0 " + w + " " + h + "\n";
    out += "%%LanguageLevel: 2\n";
    out += "%%DocumentData: Clean7Bit\n";
    out += "%%Pages: 1\n";
    out += "%%EndComments\n";
    out += "%%BeginProlog\n%%EndProlog\n";
    out += "%%Page: 1 1\n";
    out += "%%PageBoundingBox: " + box + "\n";
    out += "save\n";
    out += pdf::colourSpaceOf(page) + " setcolorspace\n";
    out += w + " " + h + " scale\n";
    const QByteArray wp = QByteArray::number(page.width), hp = QByteArray::number(page.height);
    // The negative height flips the unit square, so the first sample row lands at the top.
    out += "<< /ImageType 1 /Width " + wp + " /Height " + hp + " /BitsPerComponent "
         + QByteArray::number(page.bitsPerComponent) + " /Decode " + decodeArray(page) + " /ImageMatrix [" + wp
         + " 0 0 -" + hp + " 0 " + hp + "] /Interpolate false\n";
    // Filters decode in the order written, the reverse of the encoding below.
    out += "   /DataSource currentfile /ASCII85Decode filter /RunLengthDecode filter >> image\n";
    out += pdf::ascii85Encode(pdf::runLengthEncode(page.samples));
    out += "\nrestore\nshowpage\n";
    out += "%%Trailer\n%%EOF\n";
    return out;
}

} // namespace imaging::ps
