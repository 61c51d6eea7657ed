/*
 * Moves values between masks and plain nested vectors, so tests can write masks as literals and
 * compare them whole.
 */
#pragma once
#include "orvane/textfx/uFont.h"

#include <QImage>
#include <vector>

namespace textfxtest {

using Rows = std::vector<std::vector<int>>;

// Gives the mask the size and values of the rows.
inline void setMask(orvane::textfx::TIAMask& mask, const Rows& rows)
{
    // The first row sets the width, so later rows must not be longer. Values have to lie in 0 to
    // 255, as the cast keeps just the low byte.
    mask.SetSize(rows.empty() ? 0 : int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[std::size_t(y)].size()); ++x)
            mask.Row(y)[x] = std::uint8_t(rows[std::size_t(y)][std::size_t(x)]);
}

inline Rows maskRows(const orvane::textfx::TIAMask& mask)
{
    Rows rows;
    // Copies Width() bytes, not Stride(), which keeps the padding out of comparisons.
    for (int y = 0; y < mask.Height(); ++y)
        rows.emplace_back(mask.Row(y), mask.Row(y) + mask.Width());
    return rows;
}

inline int maxValue(const orvane::textfx::TIAMask& mask)
{
    // Also the result for an empty mask.
    int best = 0;
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x)
            best = std::max(best, int(mask.Row(y)[x]));
    return best;
}

// A canvas picture of one colour.
inline QImage filledPicture(int w, int h, QRgb colour)
{
    QImage picture(w, h, QImage::Format_RGB888);
    picture.fill(QColor(colour));
    return picture;
}

} // namespace textfxtest
