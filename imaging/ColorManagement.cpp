#include "ColorManagement.h"

#include <QHash>
#include <QString>
#include <QtEndian>
#include <array>
#include <cmath>
#include <lcms2.h>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace imaging {

namespace {

constexpr cmsUInt32Number kIntent = INTENT_RELATIVE_COLORIMETRIC;
constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION;
constexpr qsizetype kHeaderSize = 128;
constexpr qsizetype kSmallestProfile = kHeaderSize + 4;  // the header and an empty tag table

// Little CMS reports every oddity of a damaged profile through its log
// handler; a batch over thousands of camera files must stay quiet, and the
// caller learns of a failure from the null handle anyway.
void muteLittleCms()
{
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {}); });
}

struct ProfileCloser {
    void operator()(void* h) const { cmsCloseProfile(h); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

Profile openProfile(const QByteArray& icc)
{
    muteLittleCms();
    return Profile(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
}

Profile srgbProfile()
{
    muteLittleCms();
    return Profile(cmsCreate_sRGBProfile());
}

// The 32-bit pixel layout of Format_ARGB32 and Format_RGB32 in memory.
constexpr cmsUInt32Number kArgb32Layout = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TYPE_BGRA_8 : TYPE_ARGB_8;

// A profile we convert from, with what it takes to do so.
struct Source {
    Profile profile;
    bool grey = false;
};

std::optional<Source> openUsable(const QByteArray& icc)
{
    Source s;
    s.profile = openProfile(icc);
    if (!s.profile)
        return std::nullopt;
    const cmsColorSpaceSignature space = cmsGetColorSpace(s.profile.get());
    if (space != cmsSigRgbData && space != cmsSigGrayData)
        return std::nullopt;
    switch (cmsGetDeviceClass(s.profile.get())) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass:
        break;
    default:  // device links, abstract and named colour profiles describe no picture's colours
        return std::nullopt;
    }
    s.grey = space == cmsSigGrayData;
    return s;
}

Transform transformToSrgb(const Source& source, cmsUInt32Number inFormat, cmsUInt32Number outFormat)
{
    const Profile srgb = srgbProfile();
    if (!srgb)
        return nullptr;
    return Transform(cmsCreateTransform(source.profile.get(), inFormat, srgb.get(), outFormat, kIntent, kFlags));
}

// For a grey profile: the sRGB level of each of the 256 grey levels.
std::optional<std::array<std::uint8_t, 256>> greyLevels(const Source& source)
{
    const Transform t = transformToSrgb(source, TYPE_GRAY_8, TYPE_RGB_8);
    if (!t)
        return std::nullopt;
    std::array<std::uint8_t, 256> in{};
    std::array<std::uint8_t, 256 * 3> out{};
    for (int i = 0; i < 256; ++i)
        in[std::size_t(i)] = std::uint8_t(i);
    cmsDoTransform(t.get(), in.data(), out.data(), 256);
    std::array<std::uint8_t, 256> levels{};
    for (std::size_t i = 0; i < 256; ++i)
        levels[i] = out[3 * i + 1];
    return levels;
}

// True when the transform leaves every colour of a coarse cube and every grey
// within one level of itself: the profile is sRGB in all but name.
bool isIdentity(void* rgbTransform)
{
    std::vector<std::uint8_t> probe;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17)
                probe.insert(probe.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
    for (int v = 0; v < 256; ++v)
        probe.insert(probe.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    std::vector<std::uint8_t> out(probe.size());
    cmsDoTransform(rgbTransform, probe.data(), out.data(), cmsUInt32Number(probe.size() / 3));
    for (std::size_t i = 0; i < probe.size(); ++i)
        if (std::abs(int(out[i]) - int(probe[i])) > 1)
            return false;
    return true;
}

bool greyIsIdentity(const std::array<std::uint8_t, 256>& levels)
{
    for (int i = 0; i < 256; ++i)
        if (std::abs(int(levels[std::size_t(i)]) - i) > 1)
            return false;
    return true;
}

QRgb rgbThrough(void* rgbTransform, QRgb c)
{
    std::uint8_t px[3] = {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))};
    cmsDoTransform(rgbTransform, px, px, 1);
    return qRgba(px[0], px[1], px[2], qAlpha(c));
}

void applyLevels(QImage& picture, const std::array<std::uint8_t, 256>& levels)
{
    const int w = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.scanLine(y);
        switch (picture.format()) {
        case QImage::Format_RGB888:
            for (int i = 0; i < 3 * w; ++i)
                row[i] = levels[row[i]];
            break;
        case QImage::Format_Grayscale8:
            for (int i = 0; i < w; ++i)
                row[i] = levels[row[i]];
            break;
        default: {  // ARGB32, RGB32
            auto* px = reinterpret_cast<QRgb*>(row);
            for (int x = 0; x < w; ++x)
                px[x] = qRgba(levels[qRed(px[x])], levels[qGreen(px[x])], levels[qBlue(px[x])], qAlpha(px[x]));
            break;
        }
        }
    }
}

bool convertTable(QImage& picture, const Source& source)
{
    QList<QRgb> table = picture.colorTable();
    if (source.grey) {
        const auto levels = greyLevels(source);
        if (!levels)
            return false;
        for (QRgb& c : table)
            c = qRgba((*levels)[qRed(c)], (*levels)[qGreen(c)], (*levels)[qBlue(c)], qAlpha(c));
    } else {
        const Transform t = transformToSrgb(source, TYPE_RGB_8, TYPE_RGB_8);
        if (!t)
            return false;
        for (QRgb& c : table)
            c = rgbThrough(t.get(), c);
    }
    picture.setColorTable(table);
    return true;
}

bool convertPixels(QImage& picture, const Source& source)
{
    const QImage::Format format = picture.format();
    if (source.grey) {
        const auto levels = greyLevels(source);
        if (!levels)
            return false;
        applyLevels(picture, *levels);
        return true;
    }
    if (format == QImage::Format_Grayscale8) {
        // A grey picture under a colour profile: each level through the profile's neutral axis.
        const Transform t = transformToSrgb(source, TYPE_RGB_8, TYPE_RGB_8);
        if (!t)
            return false;
        std::array<std::uint8_t, 256> levels{};
        for (int i = 0; i < 256; ++i) {
            const QRgb c = rgbThrough(t.get(), qRgb(i, i, i));
            levels[std::size_t(i)] = std::uint8_t((qRed(c) + qGreen(c) + qBlue(c) + 1) / 3);
        }
        applyLevels(picture, levels);
        return true;
    }
    // In a 32-bit pixel the alpha byte rides along untouched: the transform
    // writes only the colour bytes, in place.
    const cmsUInt32Number layout = format == QImage::Format_RGB888 ? TYPE_RGB_8 : kArgb32Layout;
    const Transform t = transformToSrgb(source, layout, layout);
    if (!t)
        return false;
    const auto stride = cmsUInt32Number(picture.bytesPerLine());
    std::uint8_t* bits = picture.bits();  // detaches a shared copy first
    cmsDoTransformLineStride(t.get(), bits, bits, cmsUInt32Number(picture.width()),
                             cmsUInt32Number(picture.height()), stride, stride, 0, 0);
    return true;
}

// What a profile is good for. Deciding it builds a transform (a few
// milliseconds), and the pictures of one batch mostly share one profile, so
// the last few verdicts are kept.
struct Verdict {
    qsizetype size = 0;  // of the profile proper, without trailing bytes; 0 when unusable
    bool srgb = false;   // it describes sRGB colours, or grey levels that are sRGB's
};

Verdict judge(const QByteArray& icc)
{
    if (icc.size() < kSmallestProfile)
        return {};
    const quint32 declared = qFromBigEndian<quint32>(icc.constData());
    if (declared < quint32(kSmallestProfile) || declared > quint32(icc.size()))
        return {};
    const QByteArray profile = declared == quint32(icc.size()) ? icc : icc.left(qsizetype(declared));

    static std::mutex mutex;
    static QHash<QByteArray, Verdict> known;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto it = known.constFind(profile);
        if (it != known.constEnd())
            return *it;
    }
    Verdict v;
    if (const std::optional<Source> source = openUsable(profile)) {
        // Little CMS reads the tags only when a transform needs them: building
        // one is what shows that the curves and colorants are readable.
        if (source->grey) {
            if (const auto levels = greyLevels(*source)) {
                v.size = profile.size();
                v.srgb = greyIsIdentity(*levels);
            }
        } else if (const Transform t = transformToSrgb(*source, TYPE_RGB_8, TYPE_RGB_8)) {
            v.size = profile.size();
            v.srgb = isIdentity(t.get());
        }
    }
    const std::lock_guard<std::mutex> lock(mutex);
    if (known.size() >= 16)
        known.clear();
    known.insert(profile, v);
    return v;
}

struct Chromaticities {
    cmsCIExyY white;
    cmsCIExyYTRIPLE primaries;
    const char* name;
};

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kIlluminantC{0.310, 0.316, 1.0};
constexpr cmsCIExyY kDciWhite{0.314, 0.351, 1.0};

std::optional<Chromaticities> nclxPrimaries(int code)
{
    switch (code) {
    case 1: return Chromaticities{kD65, {{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}}, "BT.709"};
    case 4: return Chromaticities{kIlluminantC, {{0.67, 0.33, 1}, {0.21, 0.71, 1}, {0.14, 0.08, 1}}, "BT.470 M"};
    case 5: return Chromaticities{kD65, {{0.64, 0.33, 1}, {0.29, 0.60, 1}, {0.15, 0.06, 1}}, "BT.470 B/G"};
    case 6:
    case 7: return Chromaticities{kD65, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}, "SMPTE 170M"};
    case 8: return Chromaticities{kIlluminantC, {{0.681, 0.319, 1}, {0.243, 0.692, 1}, {0.145, 0.049, 1}}, "Generic film"};
    case 9: return Chromaticities{kD65, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, "BT.2020"};
    case 11: return Chromaticities{kDciWhite, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, "DCI-P3"};
    case 12: return Chromaticities{kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, "Display P3"};
    case 22: return Chromaticities{kD65, {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.155, 0.077, 1}}, "EBU Tech. 3213"};
    default: return std::nullopt;
    }
}

struct CurveCloser {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveCloser>;

// The decoding curve (from the stored value to linear light) of a transfer
// characteristic, and its name.
std::optional<std::pair<Curve, const char*>> nclxTransfer(int code)
{
    // Type 4: Y = (aX + b)^g for X >= d, Y = cX below.
    const auto piecewise = [](double g, double a, double b, double c, double d) {
        const cmsFloat64Number p[5] = {g, a, b, c, d};
        return Curve(cmsBuildParametricToneCurve(nullptr, 4, p));
    };
    switch (code) {
    case 2:  // unspecified: the web's curve
    case 13:
        return std::pair{piecewise(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045), "sRGB transfer"};
    case 1:
    case 6:
    case 14:
    case 15:
        // The inverse of the BT.709 camera curve.
        return std::pair{piecewise(1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081), "BT.709 transfer"};
    case 4: return std::pair{Curve(cmsBuildGamma(nullptr, 2.2)), "gamma 2.2"};
    case 5: return std::pair{Curve(cmsBuildGamma(nullptr, 2.8)), "gamma 2.8"};
    case 8: return std::pair{Curve(cmsBuildGamma(nullptr, 1.0)), "linear"};
    case 17: return std::pair{Curve(cmsBuildGamma(nullptr, 2.6)), "gamma 2.6"};
    default: return std::nullopt;  // PQ, HLG, logarithmic: no display curve of ICC's kind
    }
}

bool writeText(cmsHPROFILE h, cmsTagSignature tag, const QByteArray& text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (!mlu)
        return false;
    const bool ok = cmsMLUsetASCII(mlu, "en", "US", text.constData()) && cmsWriteTag(h, tag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

} // namespace

QByteArray usableIccProfile(const QByteArray& icc)
{
    const Verdict v = judge(icc);
    if (v.size == 0)
        return {};
    return v.size == icc.size() ? icc : icc.left(v.size);
}

bool describesOtherThanSrgb(const QByteArray& icc)
{
    const Verdict v = judge(icc);
    return v.size > 0 && !v.srgb;
}

bool convertToSrgb(QImage& picture, const QByteArray& icc)
{
    if (picture.isNull() || !describesOtherThanSrgb(icc))
        return false;
    const std::optional<Source> source = openUsable(usableIccProfile(icc));
    if (!source)
        return false;
    switch (picture.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
    case QImage::Format_Grayscale8:
        return convertPixels(picture, *source);
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return convertTable(picture, *source);
    default:
        return false;
    }
}

QImage inSrgb(const QImage& picture, const QByteArray& icc)
{
    QImage shown = picture;
    if (!convertToSrgb(shown, icc))
        return picture;
    return shown;
}

QByteArray iccProfileFromNclx(int colourPrimaries, int transferCharacteristics)
{
    const bool srgbPrimaries = colourPrimaries == 1 || colourPrimaries == 2;
    if (srgbPrimaries && (transferCharacteristics == 13 || transferCharacteristics == 2))
        return {};
    const std::optional<Chromaticities> c = nclxPrimaries(colourPrimaries == 2 ? 1 : colourPrimaries);
    auto transfer = nclxTransfer(transferCharacteristics);
    if (!c || !transfer || !transfer->first)
        return {};
    muteLittleCms();
    cmsToneCurve* curves[3] = {transfer->first.get(), transfer->first.get(), transfer->first.get()};
    const Profile h(cmsCreateRGBProfile(&c->white, &c->primaries, curves));
    if (!h)
        return {};
    const QByteArray name = colourPrimaries == 12 && (transferCharacteristics == 13 || transferCharacteristics == 2)
                                ? QByteArray("Display P3")
                                : QByteArray(c->name) + ", " + transfer->second;
    if (!writeText(h.get(), cmsSigProfileDescriptionTag, name)
        || !writeText(h.get(), cmsSigCopyrightTag, "No copyright, use freely"))
        return {};
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(h.get(), nullptr, &size) || size == 0)
        return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(h.get(), bytes.data(), &size))
        return {};
    return bytes;
}

bool formatHoldsColourProfile(FileType type)
{
    switch (type) {
    case FileType::JPEG:
    case FileType::PNG:
    case FileType::TIFF:
    case FileType::PSD:
    case FileType::JP2:
    case FileType::WEBP:
    case FileType::AVIF:
        return true;
    default:
        return false;
    }
}

} // namespace imaging
