#pragma once
#include <QImage>
#include <QRect>

namespace lumifix {

// A selection rectangle in picture coordinates: right and bottom exclusive,
// kept in floating point because the view scales it with the picture.
struct SelRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SelRect&) const = default;
};

// Orders a rectangle so that left <= right and top <= bottom.
SelRect NormalizeSelRect(const SelRect& r);

// The whole-pixel rectangle the commands work on: every edge rounded up,
// then right and bottom raised to left and top where they fell below them.
QRect commandRect(const SelRect& r);

// The pixels of the region, copied unchanged (alpha included). Parts of the
// region outside the picture come out transparent black.
QImage copyRegion(const QImage& picture, const QRect& region);

// Writes patch into picture with its top-left corner at pos, replacing the
// pixels (alpha included, no blending), clipped to the picture.
void replaceRegion(QImage& picture, const QImage& patch, QPoint pos);

// Draws patch over picture with its top-left corner at pos, each pixel
// weighted by its alpha ("over" in straight alpha), clipped to the picture.
void composeRegion(QImage& picture, const QImage& patch, QPoint pos);

// 90 degrees clockwise: pixel (x, y) of a W x H picture goes to (H - 1 - y, x).
QImage rotatedClockwise(const QImage& picture);
// Rows swapped top to bottom.
QImage flippedVertically(const QImage& picture);
// Each row mirrored left to right.
QImage flippedHorizontally(const QImage& picture);

} // namespace lumifix
