#pragma once
#include "JobSettings.h"
#include "WatermarkMacros.h"
#include "WorkingPicture.h"

#include "orvane/textfx/PictureCanvas.h"
#include "orvane/textfx/ProgramRandom.h"
#include "orvane/textfx/TextMaskCache.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <atomic>
#include <cstdint>

namespace orvane {

// Where a w x h mark goes on a W x H picture for a WmPosit value: nine
// anchored places flush with the edges (negative for a mark larger than the
// picture), or a random place for 0 and any value outside 0..9, x drawn
// before y from the picture's generator. A random range of 0 or less (a mark
// as large as the picture or larger) gives 0.
QPoint PlaceWatermark(int W, int H, int w, int h, int WmPosit, textfx::Random& random);

class WatermarkContext;

// The watermark stage's share of one picture: the generator its random
// placement and text effects draw from, and the context of its run or
// preview.
struct WatermarkPass {
    textfx::Random random;
    WatermarkContext* context = nullptr;
};

// What the watermark stage keeps for one run or one preview; each run and
// each preview owns one. Every picture draws from a generator made from the
// context's seed and the picture's position in the run's list alone, so the
// pictures of a run get the same pixels in whatever order, and on whatever
// threads, they are processed. The text masks drawn for its pictures are
// kept, so a text, font and angle that do not change are drawn once (a text
// with macros once per distinct expanded text). Safe to share between
// threads.
class WatermarkContext {
public:
    // Seeded from the clock: random placement differs from run to run.
    WatermarkContext();
    explicit WatermarkContext(std::uint32_t seed);
    WatermarkContext(const WatermarkContext&) = delete;
    WatermarkContext& operator=(const WatermarkContext&) = delete;

    std::uint32_t seed() const { return m_seed; }
    // The pass of the picture at this position of the run's list.
    WatermarkPass forPicture(int position);
    // The pass of the next picture of a preview, which draws anew each time
    // it is shown, as a run of its own would.
    WatermarkPass forNextPreview();

    textfx::TextMaskCache& masks() { return m_masks; }

private:
    const std::uint32_t m_seed;
    textfx::TextMaskCache m_masks;
    std::atomic<int> m_nextPreview{0};
};

// The watermark font of the settings, its size in pixels at 96 per inch.
textfx::CanvasFont watermarkFont(const JobSettings& settings);

// Stamps WmText, its macros expanded, onto the picture in place, drawn by the
// effect text renderer at 4 x 4 supersampling with WmAngle, WmTrans and a
// hard black shadow 2 pixels down and right at half opacity. A black-and-white
// picture becomes true colour; a picture with alpha keeps its alpha. Errors
// (a text too large to draw) are raised with the picture unchanged.
void DrawTextWatermark(WorkingPicture& picture, const JobSettings& settings, const QString& sourcePath,
                       WatermarkPass& pass);

// The logo of the logo watermark: the file as read, unchanged, and the
// picture composed onto pictures, which is the file with the background
// colour made transparent when that is asked for.
class LogoPicture {
public:
    // Reads a logo file. A path that names no existing file reads nothing and
    // returns false; a file that cannot be read raises imaging::ImagingError.
    // Either way the previous logo stays.
    bool LoadLogo(const QString& path);
    // Takes a picture made in memory as the file contents.
    void setFilePicture(const QImage& picture);

    // Makes pixels of exactly this colour (red, green and blue all equal, no
    // tolerance) transparent, from the unchanged file contents; with remove
    // false the file's own transparency alone applies.
    void applyBackgroundRemoval(bool remove, int bgColor);

    const QImage& fileBitmap() const { return m_file; }
    // The composing picture, Format_ARGB32.
    const QImage& LogoBitmap() const { return m_logo; }
    bool isEmpty() const { return m_file.isNull(); }

    // The composing picture for these options: LogoBitmap when they are the
    // ones applied last, otherwise made from the file contents.
    QImage composingPicture(bool remove, int bgColor) const;

private:
    QImage m_file;   // Format_ARGB32
    QImage m_logo;
    bool m_remove = false;
    int m_bgColor = 16777215;
};

// Composes the logo onto the picture at WmPosit, its alpha scaled by the
// master alpha WmTrans * 255 div 100, source over, clipped at the edges. The
// picture's own alpha is kept. Returns false on failure, the picture
// unchanged; an empty logo composes nothing.
bool DrawLogoWatermark(WorkingPicture& picture, const JobSettings& settings, const LogoPicture& logo,
                       textfx::Random& random);

} // namespace orvane
