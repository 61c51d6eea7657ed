#include "Watermark.h"

#include "imaging/FileSystem.h"
#include "imaging/ImagingError.h"
#include "imaging/PictureIO.h"
#include "orvane/textfx/uFont.h"

#include <algorithm>

namespace orvane {

QPoint PlaceWatermark(int W, int H, int w, int h, int WmPosit, textfx::Random& random)
{
    const int dx = W - w, dy = H - h;
    switch (WmPosit) {
    case 1: return {0, 0};
    case 2: return {dx / 2, 0};
    case 3: return {dx, 0};
    case 4: return {0, dy / 2};
    case 5: return {dx / 2, dy / 2};
    case 6: return {dx, dy / 2};
    case 7: return {0, dy};
    case 8: return {dx / 2, dy};
    case 9: return {dx, dy};
    default: {
        // A mark larger than the picture goes to the top or left edge, like
        // "Top and Left", rather than to a negative random place.
        const int x = random.next(dx);
        const int y = random.next(dy);
        return {x, y};
    }
    }
}

WatermarkContext::WatermarkContext() : m_seed(textfx::Random::clockSeed()) {}

WatermarkContext::WatermarkContext(std::uint32_t seed) : m_seed(seed) {}

WatermarkPass WatermarkContext::forPicture(int position)
{
    return {textfx::Random::forPosition(m_seed, position), this};
}

WatermarkPass WatermarkContext::forNextPreview()
{
    return forPicture(m_nextPreview++);
}

textfx::CanvasFont watermarkFont(const JobSettings& settings)
{
    textfx::CanvasFont font;
    font.name = settings.FontName;
    font.height = std::max(1, textfx::pointsToPixels(settings.FontSize));
    font.weight = (settings.FontStyle & FontBold) ? 700 : 400;
    font.italic = settings.FontStyle & FontItalic;
    font.underline = settings.FontStyle & FontUnderline;
    font.strikeOut = settings.FontStyle & FontStrikeOut;
    font.charSet = settings.FontCharSet;
    font.pitch = settings.FontPitch;
    font.color = settings.FontColor;
    return font;
}

namespace {

// The picture as 24-bit colour for drawing on; null when memory runs out.
QImage colourCopy(const QImage& image)
{
    if (image.format() == QImage::Format_RGB888)
        return image;  // shared until the first write
    if (image.format() == QImage::Format_ARGB32) {
        // The colour channels as they are stored, without compositing.
        QImage out(image.size(), QImage::Format_RGB888);
        if (out.isNull())
            return out;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            uchar* dst = out.scanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                dst[3 * x] = uchar(qRed(src[x]));
                dst[3 * x + 1] = uchar(qGreen(src[x]));
                dst[3 * x + 2] = uchar(qBlue(src[x]));
            }
        }
        return out;
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

// A marked picture that would be written with two colours (black and
// white, or a 1-bit palette of any colours) becomes true colour, so that the
// writer keeps the mark's colours and soft edges and does not make the
// picture's own colours black and white. Called before the marked pixels
// replace the picture's.
void markedDepth(WorkingPicture& picture)
{
    if (picture.image.format() == QImage::Format_Mono || picture.params.paletteColors() == 2) {
        picture.params.bitsPerSample = 8;
        picture.params.samplesPerPixel = 3;
    }
}

// Puts drawn colour back into the working picture: a picture with alpha
// keeps its alpha; a black-and-white one becomes true colour.
void storeColour(WorkingPicture& picture, const QImage& colour)
{
    if (picture.image.format() == QImage::Format_ARGB32) {
        QImage& out = picture.image;
        if (out.scanLine(0) == nullptr)  // shared, and no memory to detach
            throw imaging::ImagingError(QStringLiteral("Not enough memory to add the watermark."));
        for (int y = 0; y < out.height(); ++y) {
            QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
            const uchar* src = colour.constScanLine(y);
            for (int x = 0; x < out.width(); ++x)
                dst[x] = qRgba(src[3 * x], src[3 * x + 1], src[3 * x + 2], qAlpha(dst[x]));
        }
        return;
    }
    markedDepth(picture);
    picture.image = colour;
}

// Measures, places and draws the text on a 24-bit picture. A text too large
// to draw is refused by the measuring, before the first pixel changes.
void drawText(QImage& target, const JobSettings& settings, const QString& text, WatermarkPass& pass)
{
    textfx::PictureCanvas canvas(&target);
    canvas.font = watermarkFont(settings);
    canvas.brush.style = textfx::BrushStyle::Clear;

    textfx::TIAFontEx font(&canvas);
    font.SetQuality(0);
    font.SetRandomSource(&pass.random);
    if (pass.context)
        font.SetMaskCache(&pass.context->masks());
    textfx::TIAEffect& effect = font.Effect();
    effect.SetAngle(settings.WmAngle);
    effect.SetAlpha(settings.WmTrans);
    textfx::TIAShadow& shadow = effect.Shadow();
    shadow.SetEnabled(true);
    shadow.SetBlur(0);
    shadow.SetColor(textfx::clBlack);
    shadow.SetOffsetX(2);
    shadow.SetOffsetY(2);
    shadow.SetAlpha(50);

    const QSize box = font.TextExtent(text);
    const QPoint at =
        PlaceWatermark(target.width(), target.height(), box.width(), box.height(), settings.WmPosit, pass.random);
    font.TextOut(at.x(), at.y(), text);
}

} // namespace

void DrawTextWatermark(WorkingPicture& picture, const JobSettings& settings, const QString& sourcePath,
                       WatermarkPass& pass)
{
    if (picture.image.isNull() || settings.WmTrans <= 0)
        return;
    const QString text = expandWatermarkMacros(settings.WmText, sourcePath, picture.params.metadata);
    if (text.isEmpty())
        return;

    // A true-colour picture is drawn on where it is: a copy of a camera-sized
    // picture would cost more than the whole text.
    if (picture.image.format() == QImage::Format_RGB888) {
        drawText(picture.image, settings, text, pass);
        markedDepth(picture);
        return;
    }
    QImage work = colourCopy(picture.image);
    if (work.isNull())
        throw imaging::ImagingError(QStringLiteral("Not enough memory to add the watermark."));
    drawText(work, settings, text, pass);
    storeColour(picture, work);
}

namespace {

QImage asLogo(const QImage& image)
{
    if (image.isNull())
        return {};
    // Formats without alpha become opaque pixels.
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage removeBackground(const QImage& file, bool remove, int bgColor)
{
    if (!remove || file.isNull())
        return file;
    const QRgb key = textfx::colorToRgb(bgColor) & 0x00FFFFFFu;
    QImage out = file.copy();
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((row[x] & 0x00FFFFFFu) == key)
                row[x] &= 0x00FFFFFFu;  // transparent, colour kept
    }
    return out;
}

} // namespace

bool LogoPicture::LoadLogo(const QString& path)
{
    if (path.isEmpty() || !imaging::isFile(path))
        return false;
    const QImage read = asLogo(imaging::readPicture(path).image);
    if (read.isNull())
        throw imaging::ImagingError(QStringLiteral("The logo \"%1\" holds no picture.").arg(path));
    setFilePicture(read);
    return true;
}

void LogoPicture::setFilePicture(const QImage& picture)
{
    m_file = asLogo(picture);
    m_logo = removeBackground(m_file, m_remove, m_bgColor);
}

void LogoPicture::applyBackgroundRemoval(bool remove, int bgColor)
{
    if (remove == m_remove && bgColor == m_bgColor)
        return;
    m_remove = remove;
    m_bgColor = bgColor;
    m_logo = removeBackground(m_file, m_remove, m_bgColor);
}

QImage LogoPicture::composingPicture(bool remove, int bgColor) const
{
    if (remove == m_remove && (bgColor == m_bgColor || !remove))
        return m_logo;
    return removeBackground(m_file, remove, bgColor);
}

bool DrawLogoWatermark(WorkingPicture& picture, const JobSettings& settings, const LogoPicture& logo,
                       textfx::Random& random)
{
    try {
        if (picture.image.isNull())
            return false;
        const QImage mark = logo.composingPicture(settings.RemoveBgChecked, settings.WmBgColor);
        const int master = std::clamp(settings.WmTrans, 0, 100) * 255 / 100;
        if (mark.isNull() || master == 0)
            return true;

        // Composing cannot fail once the picture is in a 24- or 32-bit form,
        // so those are changed where they are.
        const bool hasAlpha = picture.image.format() == QImage::Format_ARGB32;
        const bool inPlace = hasAlpha || picture.image.format() == QImage::Format_RGB888;
        QImage converted;
        if (!inPlace) {
            converted = colourCopy(picture.image);
            if (converted.isNull())
                return false;
        }
        QImage& work = inPlace ? picture.image : converted;
        const QPoint at =
            PlaceWatermark(work.width(), work.height(), mark.width(), mark.height(), settings.WmPosit, random);
        const int x0 = std::max(at.x(), 0), x1 = std::min(at.x() + mark.width(), work.width());
        const int y0 = std::max(at.y(), 0), y1 = std::min(at.y() + mark.height(), work.height());
        if (x0 < x1 && y0 < y1 && work.scanLine(y0) == nullptr)
            return false;  // a shared picture could not be detached
        for (int y = y0; y < y1; ++y) {
            const QRgb* src = reinterpret_cast<const QRgb*>(mark.constScanLine(y - at.y()));
            uchar* line = work.scanLine(y);
            for (int x = x0; x < x1; ++x) {
                const QRgb s = src[x - at.x()];
                const int a = (qAlpha(s) * master + 127) / 255;
                if (a == 0)
                    continue;
                const int sc[3] = {qRed(s), qGreen(s), qBlue(s)};
                if (hasAlpha) {
                    QRgb& d = reinterpret_cast<QRgb*>(line)[x];
                    const int dc[3] = {qRed(d), qGreen(d), qBlue(d)};
                    int out[3];
                    for (int c = 0; c < 3; ++c)
                        out[c] = (sc[c] * a + dc[c] * (255 - a) + 127) / 255;
                    d = qRgba(out[0], out[1], out[2], qAlpha(d));
                } else {
                    uchar* d = line + 3 * x;
                    for (int c = 0; c < 3; ++c)
                        d[c] = uchar((sc[c] * a + d[c] * (255 - a) + 127) / 255);
                }
            }
        }
        markedDepth(picture);
        if (!inPlace)
            picture.image = converted;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace orvane
