#pragma once
#include "PictureCanvas.h"
#include "TIAMask.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orvane::textfx {

// Masks already drawn, by text, font (its colour aside) and supersampling
// level, so that a text that stays the same is drawn once for a whole run
// or for a preview's successive pictures rather than once per picture. Only
// the drawing is kept: the mask effects that follow it, some of them random,
// are applied to a copy every time. A few recent masks are kept, within a
// memory budget. Safe to use from several threads.
class TextMaskCache {
public:
    // What one drawing gave: the measure and the mask's rows.
    struct Entry {
        TextMeasure measure;
        int width = 0;
        int height = 0;
        int stride = 0;
        std::vector<std::uint8_t> data;
    };

    explicit TextMaskCache(std::size_t maxEntries = 8, std::size_t maxBytes = std::size_t(64) << 20);
    TextMaskCache(const TextMaskCache&) = delete;
    TextMaskCache& operator=(const TextMaskCache&) = delete;

    std::shared_ptr<const Entry> find(const QString& text, const CanvasFont& font, int quality);
    // Keeps the entry unless it alone is larger than the budget; the least
    // recently used entries make room.
    void insert(const QString& text, const CanvasFont& font, int quality, std::shared_ptr<const Entry> entry);

    std::size_t size() const;

private:
    struct Slot {
        QString text;
        CanvasFont font;
        int quality;
        std::shared_ptr<const Entry> entry;
    };

    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;  // most recently used first
    std::size_t m_maxEntries;
    std::size_t m_maxBytes;
};

} // namespace orvane::textfx
