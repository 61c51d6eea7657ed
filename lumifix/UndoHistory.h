#pragma once
#include <QImage>
#include <cstdint>
#include <deque>

namespace lumifix {

// The editor's steps back and forth. A step keeps the picture as it was on
// the other side of it, except a turn or flip, which keeps only its kind:
// it is undone by turning back, so it costs no pixels. The pictures kept
// stay within a byte budget and a number of steps; the oldest steps go first,
// the newest one is always kept.
class UndoHistory {
public:
    enum class Turn { Clockwise, Vertical, Horizontal };

    // budgetBytes 0: the picture layer's memory budget, read now.
    explicit UndoHistory(std::uint64_t budgetBytes = 0, int maxSteps = 100);

    // A change of the picture, with the picture as it was before it.
    void record(const QImage& before);
    void recordTurn(Turn turn);
    // Forgets every step (a newly opened picture).
    void clear();

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    int undoSteps() const { return int(m_undo.size()); }
    int redoSteps() const { return int(m_redo.size()); }
    // The picture to show after stepping back or forth from `current`;
    // `current` itself when there is no step.
    QImage undo(const QImage& current);
    QImage redo(const QImage& current);

    // Names the state the picture is in: equal numbers, the same picture
    // (as far as the steps tell), so the editor knows when it is unchanged
    // since it was saved.
    std::uint64_t state() const { return m_state; }
    // The bytes of the pictures the steps keep.
    std::uint64_t bytes() const { return m_bytes; }
    std::uint64_t budget() const { return m_budget; }

private:
    struct Step {
        bool isTurn = false;
        Turn turn = Turn::Clockwise;
        QImage picture;           // the other side's picture, for a snapshot
        std::uint64_t state = 0;  // the state on the other side
    };
    static std::uint64_t costOf(const Step& step);
    static QImage turned(const QImage& picture, Turn turn, bool back);
    void push(std::deque<Step>& stack, Step step);
    void trim();

    std::deque<Step> m_undo;  // back() is the latest step
    std::deque<Step> m_redo;  // back() is the next step to redo
    std::uint64_t m_budget;
    int m_maxSteps;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_state = 0;
    std::uint64_t m_lastState = 0;
};

} // namespace lumifix
