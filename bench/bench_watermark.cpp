// The watermark stage on a camera-sized picture: the text watermark as the
// batch run draws it (4 x 4 supersampled mask, shadow, blend), a large text
// where the renderer itself dominates, the logo, and the mask alone at each
// supersampling level.
#include "orvane/engine/Watermark.h"
#include "orvane/textfx/TextOutline.h"
#include "orvane/textfx/uFont.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

using namespace orvane;

WorkingPicture photo()
{
    WorkingPicture p;
    p.image = QImage(4000, 3000, QImage::Format_RGB888);
    for (int y = 0; y < p.image.height(); ++y) {
        uchar* row = p.image.scanLine(y);
        for (int x = 0; x < p.image.width(); ++x) {
            row[3 * x] = uchar(x * 255 / 4000);
            row[3 * x + 1] = uchar(y * 255 / 3000);
            row[3 * x + 2] = uchar((x ^ y) & 0xFF);
        }
    }
    return p;
}

// In a run the working picture is nobody else's: a fresh copy per iteration,
// made outside the timing.
WorkingPicture ownCopy(const WorkingPicture& source)
{
    WorkingPicture p = source;
    p.image = source.image.copy();
    return p;
}

JobSettings textJob(int size, int angle)
{
    JobSettings s;
    s.WatermarkChecked = true;
    s.WmText = QStringLiteral("© Orvane {$DN}");
    s.FontSize = size;
    s.WmAngle = angle;
    s.WmTrans = 60;
    s.WmPosit = 9;
    return s;
}

void textWatermark(benchmark::State& state)
{
    const WorkingPicture source = photo();
    const JobSettings s = textJob(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        WorkingPicture picture = ownCopy(source);
        state.ResumeTiming();
        WatermarkPass pass;
        DrawTextWatermark(picture, s, QStringLiteral("/photos/IMG_0001.JPG"), pass);
        benchmark::DoNotOptimize(picture.image.constBits());
    }
}
BENCHMARK(textWatermark)->Args({28, 0})->Args({28, 30})->Args({200, 0})->Args({200, 30})->Unit(benchmark::kMillisecond);

// A long text on a preview-sized picture: the cost of the text itself. The
// second argument is 0 for a run's first picture (a fresh context, the mask
// drawn) and 1 for the pictures after it (the run's context, its mask kept).
void longTextWatermark(benchmark::State& state)
{
    WorkingPicture source;
    source.image = QImage(640, 480, QImage::Format_RGB888);
    source.image.fill(QColor(90, 120, 150));
    JobSettings s = textJob(28, 0);
    const QString phrase = QStringLiteral("Sample (c) 2024 ");
    s.WmText.clear();
    while (s.WmText.size() < state.range(0))
        s.WmText += phrase;
    s.WmText.truncate(state.range(0));
    const bool kept = state.range(1) != 0;
    WatermarkContext run(1);
    int position = 0;
    if (kept) {  // the run's first picture, outside the timing
        WorkingPicture first = ownCopy(source);
        WatermarkPass pass = run.forPicture(position++);
        DrawTextWatermark(first, s, QStringLiteral("/photos/IMG_0001.JPG"), pass);
    }
    for (auto _ : state) {
        state.PauseTiming();
        WorkingPicture picture = ownCopy(source);
        WatermarkContext fresh(1);
        WatermarkPass pass = (kept ? run : fresh).forPicture(position++);
        state.ResumeTiming();
        DrawTextWatermark(picture, s, QStringLiteral("/photos/IMG_0001.JPG"), pass);
        benchmark::DoNotOptimize(picture.image.constBits());
    }
}
BENCHMARK(longTextWatermark)
    ->ArgsProduct({{10, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Why a long text was slow: the outline of a 37-pixel line 4 x 4 supersampled
// filled in one piece (argument 0), as Qt draws text, against the tiles the
// mask is drawn in (argument 1), for 10 and 1,000 characters.
void textFill(benchmark::State& state)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(37 * 4);
    QString text;
    while (text.size() < state.range(0))
        text += QStringLiteral("Sample (c) 2024 ");
    text.truncate(int(state.range(0)));
    const textfx::TextOutline outline(font, text);
    const QSize size(int(QFontMetrics(font).horizontalAdvance(text)) + 8, QFontMetrics(font).height() + 8);
    const bool tiles = state.range(1) != 0;
    for (auto _ : state) {
        if (tiles) {
            int sum = 0;
            outline.fillTiles(size, 512, QTransform(), [&](const QImage& tile, QPoint) { sum += tile.constBits()[0]; });
            benchmark::DoNotOptimize(sum);
        } else {
            QImage whole(size, QImage::Format_Grayscale8);
            whole.fill(0);
            outline.fill(whole, QTransform());
            benchmark::DoNotOptimize(whole.constBits());
        }
    }
}
BENCHMARK(textFill)->ArgsProduct({{10, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);

void logoWatermark(benchmark::State& state)
{
    QImage mark(260, 84, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    {
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(20, 30, 50, 150));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(3, 3, 254, 78), 18, 18);
    }
    LogoPicture logo;
    logo.setFilePicture(mark);
    const WorkingPicture source = photo();
    JobSettings s;
    s.WmType = 1;
    s.WmTrans = 80;
    s.WmPosit = 9;
    for (auto _ : state) {
        state.PauseTiming();
        WorkingPicture picture = ownCopy(source);
        state.ResumeTiming();
        textfx::Random random;
        benchmark::DoNotOptimize(DrawLogoWatermark(picture, s, logo, random));
    }
}
BENCHMARK(logoWatermark)->Unit(benchmark::kMillisecond);

// The yardstick: one copy of the picture, which the stages avoid for
// true-colour pictures by drawing where the picture is.
void pictureCopy(benchmark::State& state)
{
    const WorkingPicture source = photo();
    for (auto _ : state) {
        QImage copy = source.image.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(pictureCopy)->Unit(benchmark::kMillisecond);

void renderMask(benchmark::State& state)
{
    QImage target(8, 8, QImage::Format_RGB888);
    textfx::PictureCanvas canvas(&target);
    canvas.font.name = QStringLiteral("Arial");
    canvas.font.height = 37;
    canvas.font.weight = 700;
    textfx::TIAFont font(&canvas);
    font.SetQuality(int(state.range(0)));
    const QString text = QStringLiteral("Your Watermarking");
    for (auto _ : state) {
        font.Mask().RenderText(text);
        benchmark::DoNotOptimize(font.Mask().Row(0));
    }
}
BENCHMARK(renderMask)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Fonts need a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
