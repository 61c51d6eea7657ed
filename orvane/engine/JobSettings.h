#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace orvane {

// Every option of a batch run and of the preview. Field names are the preset
// keys. Choice fields hold the zero-based index into their list, or -1 when a
// preset carried an index outside the list ("no choice").
struct JobSettings {
    // Resize page
    bool ResizeChecked = true;
    int RsMode = 1;
    int RsType = 3;
    int RsAlign = 0;
    int RsValign = 0;
    int RsWidth = 640;
    int RsHeight = 480;
    bool AspectRatio = true;
    int Filter = 7;
    bool ChangeDPI = false;
    int NewDPI = 72;
    bool RsNoEnlarge = false;  // a picture is never resampled to more pixels on either side

    // Watermark page
    bool WatermarkChecked = false;
    int WmType = 0;
    QString WmText = QStringLiteral("Your Watermarking");
    QString FontName = QStringLiteral("Arial");
    int FontColor = 16777215;
    int FontSize = 28;
    int FontCharSet = 1;
    int FontStyle = 1;  // 1 bold, 2 italic, 4 underline, 8 strike-out
    int FontPitch = 0;
    QString WmImage;    // program folder + Data/dontcopy.png (see defaultJobSettings)
    bool RemoveBgChecked = false;
    int WmBgColor = 16777215;
    int WmPosit = 9;
    int WmAngle = 0;
    int WmTrans = 60;

    // Rename page
    bool RenameChecked = false;
    QString RnMask = QStringLiteral("newname_####");
    int StartNo = 1;

    // Output page
    int OutputFormat = 0;
    QString OutputFolder;  // see defaultJobSettings
    int JPEGQuality = 14;
    int PNGComp = 9;
    int TIFFComp = 0;
    int PDFComp = 4;       // not stored in presets
    int BmpColor = 0;
    int GIFColor = 0;
    int PCXColor = 0;
    int TGAColor = 0;
    int WebPQuality = 14;      // index into the JPEG quality list: "80"
    bool WebPLossless = false;
    int AVIFQuality = 10;      // index into the JPEG quality list: "60"
    int AVIFSpeed = 6;         // index into AVIFSpeed: "6"
    int ChangeCase = 2;
    bool KeepDateTime = true;
    bool RemoveExif = false;
    bool KeepQuality = false;
    bool AutoRotate = false;  // every picture is turned upright by its EXIF orientation first
    int TargetKB = 0;      // the largest file, in KB, a quality format may give; 0 for no limit

    QString InitDir;       // see defaultJobSettings

    bool operator==(const JobSettings&) const = default;
};

// The defaults with the folder-dependent values filled in: the logo beside the
// program, the user's pictures folder as output, the home folder to add from.
JobSettings defaultJobSettings();

// Font style bits.
enum FontStyleBits { FontBold = 1, FontItalic = 2, FontUnderline = 4, FontStrikeOut = 8 };

// How a preset key is encoded and checked.
enum class FieldKind { Boolean, Integer, Index, Colour, Text, UnicodeText };

// One preset key: its name, encoding, range (Integer) or number of entries
// (Index: valid indexes are 0..maxValue), and the field it carries.
struct JobField {
    const char* key;
    FieldKind kind;
    int minValue;
    int maxValue;
    bool JobSettings::*boolMember;
    int JobSettings::*intMember;
    QString JobSettings::*textMember;
};

// The preset keys in the order they are read and written.
const std::vector<JobField>& jobFields();
const JobField* findJobField(const QString& key);  // key compared without regard to case

// Assigns a number as a preset or the quick-size menu would: integers are
// clamped to their range, an index outside its list becomes -1 (no choice),
// a Boolean is true for anything but 0.
void setFieldFromOutside(JobSettings& settings, const JobField& field, long long value);
int fieldIntValue(const JobSettings& settings, const JobField& field);

int clampToRange(long long value, int lo, int hi);

// The texts of the choice fields, in order (also the controls' lists).
namespace choices {
const QStringList& RsMode();
const QStringList& RsType();
const QStringList& RsAlign();
const QStringList& RsValign();
const QStringList& Filter();
const QStringList& WmType();
const QStringList& WmPosit();
const QStringList& OutputFormat();
const QStringList& JPEGQuality();
const QStringList& PNGComp();
const QStringList& TIFFComp();
const QStringList& PDFComp();
const QStringList& BmpColor();
const QStringList& GIFColor();
const QStringList& PCXColor();
const QStringList& TGAColor();
const QStringList& AVIFSpeed();
const QStringList& ChangeCase();
} // namespace choices

// Entry i of JPEGQuality is the quality 10 + 5 i.
int jpegQualityOfIndex(int index);

// The quick sizes of the resize page's size menu.
struct QuickSize {
    int tag;
    const char* caption;
    int width;
    int height;
};
const std::vector<QuickSize>& quickSizes();
// Sets RsWidth and RsHeight from the item with this tag (clamped); false for an unknown tag.
bool applyQuickSize(JobSettings& settings, int tag);

} // namespace orvane
