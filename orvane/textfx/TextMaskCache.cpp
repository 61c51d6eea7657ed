/*
 * Keeps recently drawn masks in a short list ordered by use, behind one mutex. A lookup moves its
 * hit to the front and an insertion starts there, so cutting the list from the back drops what was
 * used longest ago.
 */
#include "TextMaskCache.h"

#include <algorithm>

namespace orvane::textfx {

namespace {

// The colour is laid on by the blend; the mask does not depend on it.
CanvasFont shapeOf(CanvasFont font)
{
    font.color = clBlack;
    return font;
}

} // namespace

TextMaskCache::TextMaskCache(std::size_t maxEntries, std::size_t maxBytes)
    : m_maxEntries(maxEntries), m_maxBytes(maxBytes)
{
}

std::shared_ptr<const TextMaskCache::Entry> TextMaskCache::find(const QString& text, const CanvasFont& font,
                                                                int quality)
{
    const CanvasFont shape = shapeOf(font);
    const std::lock_guard lock(m_mutex);
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it)
        if (it->quality == quality && it->font == shape && it->text == text) {
            // Brings the hit to the front and keeps the order of the rest: A, B, C becomes C, A,
            // B.
            std::rotate(m_slots.begin(), it, it + 1);
            // The shared pointer keeps the entry alive for the caller even if another thread
            // evicts it.
            return m_slots.front().entry;
        }
    return nullptr;
}

void TextMaskCache::insert(const QString& text, const CanvasFont& font, int quality,
                           std::shared_ptr<const Entry> entry)
{
    if (!entry || entry->data.size() > m_maxBytes || m_maxEntries == 0)
        return;
    const CanvasFont shape = shapeOf(font);
    const std::lock_guard lock(m_mutex);
    // Another thread may have drawn the same text meanwhile.
    std::erase_if(m_slots, [&](const Slot& s) { return s.quality == quality && s.font == shape && s.text == text; });
    m_slots.insert(m_slots.begin(), Slot{text, shape, quality, std::move(entry)});
    // Keeps the longest run from the front within both limits: with room for 64, sizes 30, 20 and
    // 20 keep two entries.
    std::size_t bytes = 0, keep = 0;
    while (keep < m_slots.size() && keep < m_maxEntries && bytes + m_slots[keep].entry->data.size() <= m_maxBytes)
        bytes += m_slots[keep++].entry->data.size();
    m_slots.resize(keep);
}

std::size_t TextMaskCache::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_slots.size();
}

} // namespace orvane::textfx
