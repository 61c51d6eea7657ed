/*
 * Checks the undo history through its public calls: a caller hands over the picture as it stands
 * before an edit, or just a turn, and undo and redo take the current picture and return the one to
 * show next. One test presses on the byte budget, the other on the step limit.
 */
#include "lumifix/PictureOps.h"
#include "lumifix/UndoHistory.h"

#include <gtest/gtest.h>

using lumifix::UndoHistory;

namespace {

QImage filled(int w, int h, int shade)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(qRgba(shade, shade, shade, 255));
    return img;
}

} // namespace

TEST(UndoHistory, KeepsWithinItsBudgetDroppingTheOldestSteps)
{
    const QImage first = filled(100, 100, 0);
    const std::uint64_t one = std::uint64_t(first.sizeInBytes());
    UndoHistory history(10 * one);
    QImage current = first;
    for (int i = 1; i <= 30; ++i) {
        history.record(current);
        current = filled(100, 100, i);
        ASSERT_LE(history.bytes(), history.budget());
    }
    EXPECT_EQ(history.undoSteps(), 10);
    // Thirty pictures of 40,000 bytes went in against room for ten, so shades 20 to 29 remain and
    // come back newest first; shade 19 and older are gone.
    for (int i = 29; i >= 20; --i) {
        current = history.undo(current);
        EXPECT_EQ(current, filled(100, 100, i));
    }
    EXPECT_FALSE(history.canUndo());
    // Undone steps keep the pictures they lead back to, within the same budget.
    EXPECT_EQ(history.redoSteps(), 10);
    EXPECT_LE(history.bytes(), history.budget());
    for (int i = 0; i < 10; ++i)
        current = history.redo(current);
    EXPECT_EQ(current, filled(100, 100, 30));

    // A picture larger than the whole budget still leaves its one step.
    const QImage big = filled(400, 400, 7);
    history.record(big);
    EXPECT_EQ(history.undoSteps(), 1);
    EXPECT_EQ(history.undo(current), big);
}

TEST(UndoHistory, TurnsKeepNoPixelsAndStepsAreCounted)
{
    QImage picture(7, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            picture.setPixel(x, y, qRgba(x * 30, y * 80, 5, 200));
    // One byte leaves no room for a picture, so bytes() staying at 0 shows that turns store none;
    // the second argument caps the steps at 100.
    UndoHistory history(1, 100);
    QImage current = picture;
    for (int i = 0; i < 150; ++i) {
        history.recordTurn(UndoHistory::Turn::Clockwise);
        current = lumifix::rotatedClockwise(current);
    }
    EXPECT_EQ(history.bytes(), 0u);
    EXPECT_EQ(history.undoSteps(), 100);
    for (int i = 0; i < 100; ++i)
        current = history.undo(current);
    // 150 quarter turns less 100 leave 50, which is two quarter turns.
    EXPECT_EQ(current, lumifix::rotatedClockwise(lumifix::rotatedClockwise(picture)));
    const std::uint64_t before = history.state();
    current = history.redo(current);
    EXPECT_NE(history.state(), before);
    current = history.undo(current);
    EXPECT_EQ(history.state(), before) << "the same picture is the same state";
}
