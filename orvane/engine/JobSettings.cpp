/*
 * Supplies the default options, the texts behind the choice fields, and a table that ties preset
 * keys to JobSettings members through member pointers. Code that holds a key as a string finds its
 * row with findJobField, then reads or assigns a number with fieldIntValue and
 * setFieldFromOutside, so the range rules live in the table and not in the callers. An Index row
 * takes its upper bound from the choice list itself, so lengthening a list widens the accepted
 * range. The lists and tables are function-local statics, built on first use and handed out by
 * reference.
 */
#include "JobSettings.h"

#include "ProgramFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

namespace orvane {

// The member initialisers give most defaults; the three paths are set here because they depend on
// the machine and the user.
JobSettings defaultJobSettings()
{
    JobSettings s;
    // Data is appended with no separator before it, so ShippedFolder() has to end in one.
    s.WmImage = ShippedFolder() + QStringLiteral("Data") + QDir::separator() + QStringLiteral("dontcopy.png");
    // The Windows defaults name a second drive and the system drive; here the
    // user's pictures folder and home folder play those parts.
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt returns an empty string when it cannot determine the location; without this test the
    // output folder would be built from an empty path.
    if (pictures.isEmpty())
        pictures = QDir::homePath();
    s.OutputFolder = AddTrailingBackslash(QDir::toNativeSeparators(pictures));
    s.InitDir = AddTrailingBackslash(QDir::toNativeSeparators(QDir::homePath()));
    return s;
}

namespace choices {

// Defines one accessor per list. The static is filled on the first call, and later calls return
// the same object, so callers may hold the reference.
#define ORVANE_CHOICES(name, ...)                                    \
    const QStringList& name()                                        \
    {                                                                \
        static const QStringList list{__VA_ARGS__};                  \
        return list;                                                 \
    }

// A stored setting is a position in its list, so new entries belong at the end: inserting one
// would change what existing presets mean. The default RsType 3 is "Fixed width and height(keep
// aspect)", and WmPosit 9 is "Bottom and Right". The tables in OutputEncoding.cpp follow these
// orders too.
ORVANE_CHOICES(RsMode, "Crop (WITHOUT resampling)", "Resample")
ORVANE_CHOICES(RsType, "Fixed width and height", "Fixed height (keep aspect)", "Fixed width (keep aspect)",
               "Fixed width and height(keep aspect)", "Long side", "Percentage")
ORVANE_CHOICES(RsAlign, "Left", "Center", "Right")
ORVANE_CHOICES(RsValign, "Top", "Middle", "Bottom")
ORVANE_CHOICES(Filter, "None", "Triangle", "Hermite", "Bell", "Spline", "Lanczos3", "Mitchell",
               "Nearest(recommend)", "Linear", "FastLinear", "Bilinear", "Bicubic")
ORVANE_CHOICES(WmType, "Input Text", "Image Logo")
ORVANE_CHOICES(WmPosit, "Randomize Position", "Top and Left", "Top and Center", "Top and Right", "Middle and Left",
               "Middle and Center", "Middle and Right", "Bottom and Left", "Bottom and Center", "Bottom and Right")
ORVANE_CHOICES(OutputFormat, "JPG - Joint Photographic Experts Group JFIF format", "BMP - Microsoft Windows bitmap",
               "PNG - Portable Network Graphics", "TIF - Tagged Image File Format",
               "GIF - CompuServe Graphics Interchange Format", "PCX - ZSoft IBM PC Paintbrush file",
               "TGA - Truevision Targa image", "PDF - Portable Document Format", "WEBP - WebP image",
               "AVIF - AV1 Image File Format")
ORVANE_CHOICES(PNGComp, "0", "1", "2", "3", "4", "5", "6", "7", "8", "9")
ORVANE_CHOICES(TIFFComp, "TIFF_UNCOMPRESSED", "TIFF_CCITT1D", "TIFF_G3FAX1D", "TIFF_G3FAX2D", "TIFF_G4FAX",
               "TIFF_LZW", "TIFF_PACKBITS")
ORVANE_CHOICES(PDFComp, "PDF_UNCOMPRESSED", "PDF_RLE", "PDF_G4FAX", "PDF_G3FAX2D", "PDF_JPEG", "PDF_LZW")
ORVANE_CHOICES(BmpColor, "Use colors of original", "Black and White", "16 Colors", "256 Colors", "True Color")
ORVANE_CHOICES(GIFColor, "Use colors of original", "Black and White", "4 Colors", "8 Colors", "16 Colors",
               "32 Colors", "64 Colors", "128 Colors", "256 Colors")
ORVANE_CHOICES(PCXColor, "Use colors of original", "256 Colors", "True Color")
ORVANE_CHOICES(TGAColor, "Use colors of original", "256 Colors", "True Color")
// The AV1 encoder's speed: 0 slowest and smallest, 9 fastest.
ORVANE_CHOICES(AVIFSpeed, "0", "1", "2", "3", "4", "5", "6", "7", "8", "9")
ORVANE_CHOICES(ChangeCase, "Upper extension", "Lower extension", "Do not change")

#undef ORVANE_CHOICES

const QStringList& JPEGQuality()
{
    // Built from jpegQualityOfIndex so that the texts and the numbers cannot drift apart: indexes
    // 0 to 18 give "10" to "100" in steps of 5.
    static const QStringList list = [] {
        QStringList l;
        for (int i = 0; i < 19; ++i)
            l << QString::number(jpegQualityOfIndex(i));
        return l;
    }();
    return list;
}

} // namespace choices

// The index is not checked. The "no choice" value -1 would give 5, which is below the list, so
// callers test the index first.
int jpegQualityOfIndex(int index)
{
    return 10 + 5 * index;
}

// The value is clamped while still 64 bits wide and narrowed afterwards, so 5000000000 with the
// range 2..9999 gives 9999 instead of a wrapped number. lo must not exceed hi.
int clampToRange(long long value, int lo, int hi)
{
    return int(std::clamp<long long>(value, lo, hi));
}

namespace {

// Each of these builders fills one of the three member pointers and leaves the others null;
// fieldIntValue relies on that to tell the rows apart.
JobField boolField(const char* key, bool JobSettings::*m)
{
    return {key, FieldKind::Boolean, 0, 1, m, nullptr, nullptr};
}
JobField intField(const char* key, int lo, int hi, int JobSettings::*m)
{
    return {key, FieldKind::Integer, lo, hi, nullptr, m, nullptr};
}
// The bound is the last valid index, not the count: the three entries of RsAlign give 0..2.
JobField indexField(const char* key, const QStringList& list, int JobSettings::*m)
{
    return {key, FieldKind::Index, 0, int(list.size()) - 1, nullptr, m, nullptr};
}
// The two zeros are no range; setFieldFromOutside does not consult them for a colour.
JobField colourField(const char* key, int JobSettings::*m)
{
    return {key, FieldKind::Colour, 0, 0, nullptr, m, nullptr};
}
// WmText is the one row that passes UnicodeText; the other text rows take the default kind.
JobField textField(const char* key, QString JobSettings::*m, FieldKind kind = FieldKind::Text)
{
    return {key, kind, 0, 0, nullptr, nullptr, m};
}

} // namespace

const std::vector<JobField>& jobFields()
{
    using S = JobSettings;
    namespace c = choices;
    // Built once and constant afterwards, so the row pointers that findJobField returns stay valid
    // until the program ends. A new option needs a row here to be reachable by key, and its
    // position sets its place in a preset.
    static const std::vector<JobField> fields{
        textField("InitDir", &S::InitDir),
        boolField("WatermarkChecked", &S::WatermarkChecked),
        boolField("AspectRatio", &S::AspectRatio),
        indexField("Filter", c::Filter(), &S::Filter),
        boolField("ChangeDPI", &S::ChangeDPI),
        intField("NewDPI", 2, 999, &S::NewDPI),
        indexField("JPEGQuality", c::JPEGQuality(), &S::JPEGQuality),
        boolField("KeepDateTime", &S::KeepDateTime),
        boolField("RemoveExif", &S::RemoveExif),
        boolField("KeepQuality", &S::KeepQuality),
        indexField("OutputFormat", c::OutputFormat(), &S::OutputFormat),
        indexField("PNGComp", c::PNGComp(), &S::PNGComp),
        boolField("RenameChecked", &S::RenameChecked),
        boolField("ResizeChecked", &S::ResizeChecked),
        indexField("RsAlign", c::RsAlign(), &S::RsAlign),
        indexField("RsMode", c::RsMode(), &S::RsMode),
        indexField("RsType", c::RsType(), &S::RsType),
        indexField("RsValign", c::RsValign(), &S::RsValign),
        indexField("TIFFComp", c::TIFFComp(), &S::TIFFComp),
        textField("OutputFolder", &S::OutputFolder),
        textField("RnMask", &S::RnMask),
        indexField("WmType", c::WmType(), &S::WmType),
        textField("WmText", &S::WmText, FieldKind::UnicodeText),
        textField("WmImage", &S::WmImage),
        boolField("RemoveBgChecked", &S::RemoveBgChecked),
        colourField("WmBgColor", &S::WmBgColor),
        indexField("WmPosit", c::WmPosit(), &S::WmPosit),
        intField("WmAngle", -360, 360, &S::WmAngle),
        intField("WmTrans", 0, 100, &S::WmTrans),
        intField("RsHeight", 2, 9999, &S::RsHeight),
        intField("RsWidth", 2, 9999, &S::RsWidth),
        intField("StartNo", 1, 99999, &S::StartNo),
        indexField("BmpColor", c::BmpColor(), &S::BmpColor),
        indexField("GIFColor", c::GIFColor(), &S::GIFColor),
        indexField("PCXColor", c::PCXColor(), &S::PCXColor),
        indexField("TGAColor", c::TGAColor(), &S::TGAColor),
        indexField("ChangeCase", c::ChangeCase(), &S::ChangeCase),
        textField("FontName", &S::FontName),
        colourField("FontColor", &S::FontColor),
        intField("FontSize", 1, 1638, &S::FontSize),
        intField("FontCharSet", 0, 255, &S::FontCharSet),
        intField("FontStyle", 0, 15, &S::FontStyle),
        intField("FontPitch", 0, 2, &S::FontPitch),
        boolField("RsNoEnlarge", &S::RsNoEnlarge),
        boolField("AutoRotate", &S::AutoRotate),
        intField("TargetKB", 0, 999999, &S::TargetKB),
        // The quality lists are the JPEG one.
        indexField("WebPQuality", c::JPEGQuality(), &S::WebPQuality),
        boolField("WebPLossless", &S::WebPLossless),
        indexField("AVIFQuality", c::JPEGQuality(), &S::AVIFQuality),
        indexField("AVIFSpeed", c::AVIFSpeed(), &S::AVIFSpeed),
    };
    return fields;
}

// Scans the table in order, so "wmtext" finds the WmText row. The result points into the shared
// table and must not be deleted; an unknown key gives null, which callers have to test.
const JobField* findJobField(const QString& key)
{
    for (const auto& f : jobFields())
        if (key.compare(QLatin1String(f.key), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// The row's kind selects both the rule and the member pointer that is followed, so a row's kind
// and pointer must agree: following a null member pointer is undefined.
void setFieldFromOutside(JobSettings& s, const JobField& f, long long value)
{
    switch (f.kind) {
    case FieldKind::Boolean:
        s.*f.boolMember = value != 0;
        break;
    case FieldKind::Integer:
        s.*f.intMember = clampToRange(value, f.minValue, f.maxValue);
        break;
    case FieldKind::Index:
        // An index is not clamped, since the nearest entry would be a choice nobody made. For
        // RsAlign, 2 is kept and 3 becomes -1. The comparison comes before the narrowing, so a
        // huge value cannot wrap into a valid index.
        s.*f.intMember = (value < 0 || value > f.maxValue) ? -1 : int(value);
        break;
    case FieldKind::Colour:
        s.*f.intMember = int(value);
        break;
    // A number means nothing to a text field, so the setting keeps its value.
    case FieldKind::Text:
    case FieldKind::UnicodeText:
        break;
    }
}

// Goes by whichever member pointer is set, not by the kind. A text row gives 0, the same as a
// stored zero, so callers that need to tell them apart must look at the kind.
int fieldIntValue(const JobSettings& s, const JobField& f)
{
    if (f.boolMember)
        return (s.*f.boolMember) ? 1 : 0;
    if (f.intMember)
        return s.*f.intMember;
    return 0;
}

// The tag is the key that applyQuickSize searches for, independent of position. The captions
// repeat the sizes as text, so a changed size must be changed in both places.
const std::vector<QuickSize>& quickSizes()
{
    static const std::vector<QuickSize> sizes{
        {1, "Avatar (100x75)", 100, 75},
        {2, "Thumbnail (160x120)", 160, 120},
        {3, "Website/Email (320x240)", 320, 240},
        {4, "Message Board (640x480)", 640, 480},
        {5, "15\" Screen (800x600)", 800, 600},
        {6, "17\" Screen (1024x768)", 1024, 768},
    };
    return sizes;
}

// Tag 4 sets 640 by 480. An unknown tag leaves the settings untouched, and RsMode and RsType are
// not altered in either case.
bool applyQuickSize(JobSettings& s, int tag)
{
    for (const auto& q : quickSizes()) {
        if (q.tag == tag) {
            // The bounds repeat those of the RsWidth and RsHeight rows in jobFields and have to
            // change together with them.
            s.RsWidth = clampToRange(q.width, 2, 9999);
            s.RsHeight = clampToRange(q.height, 2, 9999);
            return true;
        }
    }
    return false;
}

} // namespace orvane
