/*
 * Turns one picture into a complete single-page PDF held in a byte array. encode picks a stream
 * builder from the requested compression, and that builder returns the image data together with
 * the dictionary entries describing it, so the two have to change together. PdfBuilder then
 * appends numbered objects in ascending order and records where each begins, and finish uses those
 * offsets for the cross-reference table and trailer. Problems detected here are thrown as
 * ImagingError.
 */
#include "PdfCodec.h"

#include "PageImage.h"
#include "StreamFilters.h"
#include "imaging/PictureIO.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <cmath>
#include <vector>

namespace imaging::pdf {

namespace {

// The image stream of the page: its dictionary entries (without /Length)
// and its data.
struct ImageStream {
    QByteArray dictionary;
    QByteArray data;
};

// Leaves out the filter entries, which each caller appends for its own encoding;
// PdfBuilder::stream adds the enclosing brackets and the length.
QByteArray imageHeader(int width, int height, const QByteArray& colourSpace, int bits)
{
    return "/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height "
         + QByteArray::number(height) + " /ColorSpace " + colourSpace + " /BitsPerComponent "
         + QByteArray::number(bits) + " /Interpolate false";
}

// Number of components of a JPEG stream, read from its frame header.
int jpegComponents(const QByteArray& jpeg)
{
    const auto* p = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const qsizetype n = jpeg.size();
    // Starts behind the two-byte start-of-image marker, which has no length field.
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            break;
        const unsigned marker = p[i + 1];
        // Fill bytes of 0xFF may precede a marker; moving one byte keeps the last of them as the
        // marker's prefix.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        // The length counts its own two bytes but not the marker. FF E0 00 10 gives 16, so the
        // next marker is 18 bytes on.
        const qsizetype len = (qsizetype(p[i + 2]) << 8) | p[i + 3];
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditioning).
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // The component count follows marker (2), length (2), precision (1), height (2) and width
        // (2), hence offset 9.
        if (sof && i + 9 < n)
            return p[i + 9];
        i += 2 + len;
    }
    throw ImagingError(QStringLiteral("The JPEG data for the PDF page has no frame header."));
}

ImageStream jpegStream(const QImage& picture, const EncodingParams& params)
{
    // JPEG has no alpha channel, so transparency has to be resolved before the conversion to RGB.
    QImage rgb = flattenOnWhite(picture).convertToFormat(QImage::Format_RGB888);
    EncodingParams jp;
    jp.fileType = FileType::JPEG;
    jp.width = rgb.width();
    jp.height = rgb.height();
    jp.dpiX = params.dpiX;
    jp.dpiY = params.dpiY;
    jp.jpegQuality = std::clamp(params.jpegQuality, 1, 100);
    // The page carries no metadata inside its picture; the JPEG stays plain.
    ImageStream s;
    s.data = encodePicture(rgb, jp, FileType::JPEG);
    // The colour space follows what the encoder really wrote; one that disagreed with the
    // component count would make the page unreadable or wrongly coloured.
    const int components = jpegComponents(s.data);
    QByteArray space = components == 1 ? "/DeviceGray" : (components == 4 ? "/DeviceCMYK" : "/DeviceRGB");
    s.dictionary = imageHeader(rgb.width(), rgb.height(), space, 8) + " /Filter /DCTDecode";
    return s;
}

ImageStream faxStream(const QImage& picture, FaxScheme scheme)
{
    const PageImage mono = monoImage(picture);
    ImageStream s;
    // The coder wants set bits for black. With /BlackIs1 false the reader turns black back into 0,
    // which is what one-bit /DeviceGray expects.
    s.data = faxEncode(blackIsOne(mono), mono.width, mono.height, scheme);
    s.dictionary = imageHeader(mono.width, mono.height, "/DeviceGray", 1) + " /Filter /CCITTFaxDecode /DecodeParms "
                 + faxDecodeParms(mono.width, mono.height, scheme);
    return s;
}

ImageStream losslessStream(const QImage& picture, const EncodingParams& params, PdfCompression compression)
{
    const PageImage page = pageImage(picture, params);
    ImageStream s;
    s.dictionary = imageHeader(page.width, page.height, colourSpaceOf(page), page.bitsPerComponent);
    switch (compression) {
    case PdfCompression::RunLength:
        s.data = runLengthEncode(page.samples);
        s.dictionary += " /Filter /RunLengthDecode";
        break;
    case PdfCompression::Lzw:
        s.data = lzwEncode(page.samples);
        // lzwEncode widens its codes one step early, and EarlyChange 1 tells the reader to do the
        // same.
        s.dictionary += " /Filter /LZWDecode /DecodeParms << /EarlyChange 1 >>";
        break;
    // Uncompressed samples get no /Filter entry at all.
    default:
        s.data = page.samples;
        break;
    }
    return s;
}

QByteArray pdfDate(const QDateTime& t)
{
    // Minutes east of UTC. 330 gives +05'30' and -90 gives -01'30'; both parts use the absolute
    // value so the sign appears once.
    const int offset = t.offsetFromUtc() / 60;
    QByteArray zone = offset == 0 ? QByteArray("Z")
                                  : QStringLiteral("%1%2'%3'")
                                        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                        .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                                        .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'))
                                        .toLatin1();
    return "D:" + t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + zone;
}

// Builds the file object by object, remembering where each one starts.
class PdfBuilder {
public:
    PdfBuilder()
    {
        // A comment with high bytes tells transfer programs the file is binary.
        m_out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    }
    void object(int number, const QByteArray& body)
    {
        begin(number);
        m_out += body;
        m_out += "\nendobj\n";
    }
    void stream(int number, const QByteArray& dictionary, const QByteArray& data)
    {
        begin(number);
        // The length covers the data alone, not the line break written before endstream.
        m_out += "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n";
        m_out += data;
        m_out += "\nendstream\nendobj\n";
    }
    QByteArray finish(int root, int info)
    {
        const qsizetype xref = m_out.size();
        // The table also counts the free entry 0, so six objects give 7.
        const int count = int(m_offsets.size()) + 1;
        m_out += "xref\n0 " + QByteArray::number(count) + "\n";
        // Each entry is exactly 20 bytes including the space before the line break, because
        // readers find entries by multiplication.
        m_out += "0000000000 65535 f \n";
        for (qsizetype offset : m_offsets)
            m_out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        // The identifier is a digest of everything written so far; a newly created file uses the
        // same value for both halves.
        const QByteArray id = QCryptographicHash::hash(m_out, QCryptographicHash::Md5).toHex();
        m_out += "trailer\n<< /Size " + QByteArray::number(count) + " /Root " + QByteArray::number(root)
               + " 0 R /Info " + QByteArray::number(info) + " 0 R /ID [<" + id + "> <" + id + ">] >>\n";
        m_out += "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return m_out;
    }

private:
    void begin(int number)
    {
        // Objects are written in order 1, 2, 3, ...: the xref lists them so.
        if (number != int(m_offsets.size()) + 1)
            throw ImagingError(QStringLiteral("Internal error while writing the PDF file."));
        // Taken before the object's heading is appended, since the xref must point at the number
        // in "N 0 obj".
        m_offsets.push_back(m_out.size());
        m_out += QByteArray::number(number) + " 0 obj\n";
    }
    QByteArray m_out;
    std::vector<qsizetype> m_offsets;
};

} // namespace

QByteArray encode(const QImage& picture, const EncodingParams& params)
{
    if (picture.isNull())
        throw ImagingError(QStringLiteral("There is no picture to write."));
    ImageStream image;
    switch (params.pdfCompression) {
    case PdfCompression::Jpeg:
        image = jpegStream(picture, params);
        break;
    case PdfCompression::G4Fax:
        image = faxStream(picture, FaxScheme::Group4);
        break;
    case PdfCompression::G3Fax2D:
        image = faxStream(picture, FaxScheme::Group3TwoD);
        break;
    case PdfCompression::None:
    case PdfCompression::RunLength:
    case PdfCompression::Lzw:
        image = losslessStream(picture, params, params.pdfCompression);
        break;
    }

    // The page has the picture's physical size: pixels at its DPI, 72 when it has none.
    const double dpiX = params.dpiX > 0 ? params.dpiX : 72.0;
    const double dpiY = params.dpiY > 0 ? params.dpiY : 72.0;
    // Converts pixels to points of 1/72 inch: 2480 pixels at 300 DPI become 595.2 points.
    const QByteArray w = pointsText(picture.width() * 72.0 / dpiX).toLatin1();
    const QByteArray h = pointsText(picture.height() * 72.0 / dpiY).toLatin1();

    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h
                      + "] /Resources << /XObject << /Im0 5 0 R >> /ProcSet [/PDF /ImageB /ImageC /ImageI] >> "
                        "/Contents 4 0 R >>");
    // An image is drawn into a unit square, so the matrix scales that square to the whole page.
    pdf.stream(4, QByteArray(), "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q");
    pdf.stream(5, image.dictionary, image.data);
    pdf.object(6, "<< /Producer (Orvane) /CreationDate (" + pdfDate(QDateTime::currentDateTime()) + ") >>");
    // These numbers must stay those of the catalog and the information dictionary above.
    return pdf.finish(1, 6);
}

} // namespace imaging::pdf
