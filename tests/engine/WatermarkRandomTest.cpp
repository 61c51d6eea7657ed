// Where random watermark placement draws from: every picture of a run gets
// its own generator, made from the run's seed and the picture's position in
// the list, and a preview owns another, so neither the order nor the threads
// the pictures are processed on, nor a preview drawn meanwhile, move a mark.
#include "orvane/engine/BatchRun.h"
#include "orvane/engine/Watermark.h"

#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace orvane;

namespace {

JobSettings randomMark(int type)
{
    JobSettings s = defaultJobSettings();
    s.WatermarkChecked = true;
    s.WmType = type;
    s.WmText = QStringLiteral("Sample (c) 2024");
    s.FontSize = 14;
    s.WmTrans = 80;
    s.WmPosit = 0;
    return s;
}

std::shared_ptr<LogoPicture> smallLogo()
{
    auto logo = std::make_shared<LogoPicture>();
    QImage mark(23, 11, QImage::Format_ARGB32);
    mark.fill(qRgba(250, 20, 120, 255));
    logo->setFilePicture(mark);
    return logo;
}

// Pictures of a few sizes; even positions get the text, odd ones the logo.
std::vector<WorkingPicture> sources()
{
    std::vector<WorkingPicture> pictures;
    for (int i = 0; i < 8; ++i) {
        WorkingPicture p;
        p.image = testsupport::makePhotoLike(260 + 7 * i, 170 + 5 * i, unsigned(i + 1));
        p.params.width = p.image.width();
        p.params.height = p.image.height();
        pictures.push_back(p);
    }
    return pictures;
}

void mark(WorkingPicture& picture, int position, WatermarkContext& context, const LogoPicture& logo)
{
    WatermarkPass pass = context.forPicture(position);
    if (position % 2 == 0) {
        DrawTextWatermark(picture, randomMark(0), QStringLiteral("/p/x.jpg"), pass);
    } else {
        ASSERT_TRUE(DrawLogoWatermark(picture, randomMark(1), logo, pass.random));
    }
}

TEST(WatermarkRandomSource, SamePixelsInAnyOrderOnAnyThreadWhilePreviewsDraw)
{
    const auto logo = smallLogo();
    const std::vector<WorkingPicture> originals = sources();
    const int n = int(originals.size());

    std::vector<WorkingPicture> inOrder = originals;
    WatermarkContext first(1234);
    for (int i = 0; i < n; ++i)
        mark(inOrder[std::size_t(i)], i, first, *logo);

    // The same run on four threads, from the end of the list, while a preview
    // keeps drawing from its own context on a fifth.
    std::vector<WorkingPicture> spread = originals;
    WatermarkContext second(1234);
    std::atomic<int> next{n - 1};
    std::atomic<bool> done{false};
    std::thread preview([&] {
        WatermarkContext own;
        while (!done) {
            WorkingPicture p = originals[0];
            WatermarkPass pass = own.forNextPreview();
            DrawTextWatermark(p, randomMark(0), QStringLiteral("/p/x.jpg"), pass);
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = next--; i >= 0; i = next--)
                mark(spread[std::size_t(i)], i, second, *logo);
        });
    for (auto& w : workers)
        w.join();
    done = true;
    preview.join();

    int moved = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(spread[std::size_t(i)].image, inOrder[std::size_t(i)].image) << "position " << i;
        moved += inOrder[std::size_t(i)].image != originals[std::size_t(i)].image;
    }
    EXPECT_EQ(moved, n);

    // Another seed places the marks elsewhere.
    std::vector<WorkingPicture> reseeded = originals;
    WatermarkContext third(1235);
    int differ = 0;
    for (int i = 0; i < n; ++i) {
        mark(reseeded[std::size_t(i)], i, third, *logo);
        differ += reseeded[std::size_t(i)].image != inOrder[std::size_t(i)].image;
    }
    EXPECT_GE(differ, n - 1);
}

TEST(WatermarkRandomSource, PositionsSpreadOverTheWholeRange)
{
    // Neighbouring positions of one seed, and one position over neighbouring
    // seeds, both reach every place: the streams are not related.
    std::vector<int> byPosition(10), bySeed(10);
    for (int i = 0; i < 400; ++i) {
        textfx::Random a = textfx::Random::forPosition(77, i);
        textfx::Random b = textfx::Random::forPosition(std::uint32_t(i), 3);
        ++byPosition[std::size_t(PlaceWatermark(110, 50, 100, 40, 0, a).x())];
        ++bySeed[std::size_t(PlaceWatermark(110, 50, 100, 40, 0, b).x())];
    }
    for (int x = 0; x < 10; ++x) {
        EXPECT_GT(byPosition[std::size_t(x)], 15) << x;
        EXPECT_GT(bySeed[std::size_t(x)], 15) << x;
    }
}

// A front end for a whole run with a fixed seed.
class SeededFrontEnd : public BatchObserver {
public:
    JobSettings settings;
    std::uint32_t seed = 0;
    std::uint32_t randomSeed() override { return seed; }
    JobSettings currentSettings() override { return settings; }
    void startNoRaised(int n) override { settings.StartNo = n; }
    void filterSetToNone() override { settings.Filter = 0; }
    std::shared_ptr<const LogoPicture> logo() override { return nullptr; }
    void runStarted() override {}
    int lineCount() override { return 0; }
    void clearLines() override {}
    void addLine(const QString&) override {}
    void setProgress(int) override {}
    bool abortRequested() override { return false; }
    void clearAbortRequest() override {}
    ReplaceReply askReplace(const ReplaceQuestion&) override { return {ReplaceAnswer::Replace, {}}; }
    void recordWrittenFile(const QString&) override {}
    void runEnded(const RunResult&) override {}
};

TEST(WatermarkRandomSource, ARunWithTheSameSeedWritesTheSameFiles)
{
    testsupport::TempDir dir, home;
    qputenv("ORVANE_HOME", home.path().toUtf8());
    QStringList list;
    for (int i = 0; i < 3; ++i) {
        const QString path = dir.file(QStringLiteral("in/p%1.png").arg(i));
        ASSERT_TRUE(testsupport::writeBytes(
            path, imaging::encodePicture(testsupport::makePhotoLike(300, 200, unsigned(i + 5)), {},
                                         imaging::FileType::PNG)));
        list << path;
    }
    auto runInto = [&](const QString& folder, std::uint32_t seed) {
        QDir().mkpath(dir.file(folder));
        SeededFrontEnd front;
        front.seed = seed;
        front.settings = randomMark(0);
        front.settings.ResizeChecked = false;
        front.settings.KeepDateTime = false;
        front.settings.OutputFormat = 2;  // PNG: the pixels as drawn
        front.settings.OutputFolder = dir.file(folder);
        EXPECT_EQ(RunBatch(list, dir.file(QStringLiteral("in")), front).written, 3);
        QList<QByteArray> files;
        for (int i = 0; i < 3; ++i)
            files << testsupport::readBytes(dir.file(QStringLiteral("%1/p%2.png").arg(folder).arg(i)));
        return files;
    };
    const auto a = runInto(QStringLiteral("a"), 99), b = runInto(QStringLiteral("b"), 99);
    const auto c = runInto(QStringLiteral("c"), 100);
    ASSERT_EQ(a.size(), 3);
    EXPECT_FALSE(a[0].isEmpty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    qunsetenv("ORVANE_HOME");
}

TEST(WatermarkRandomSource, APreviewKeepsItsOwnContextBetweenPictures)
{
    testsupport::TempDir dir, home;
    qputenv("ORVANE_HOME", home.path().toUtf8());
    JobSettings s = randomMark(0);
    s.OutputFolder = dir.path();
    s.OutputFormat = 2;
    WatermarkContext preview;
    QImage shown[2];
    for (int i = 0; i < 2; ++i) {
        const QString path = dir.file(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(testsupport::writeBytes(
            path, imaging::encodePicture(testsupport::makePhotoLike(300, 200, unsigned(i + 1)), {},
                                         imaging::FileType::PNG)));
        const PreviewResult r = PreviewPicture(path, dir.path(), s, nullptr, &preview);
        ASSERT_TRUE(r.shown);
        shown[i] = r.picture.image;
    }
    // The same text on both: drawn once, and each preview marked.
    EXPECT_EQ(preview.masks().size(), 1u);
    EXPECT_NE(shown[0], testsupport::makePhotoLike(300, 200, 1).convertToFormat(shown[0].format()));
    qunsetenv("ORVANE_HOME");
}

} // namespace
