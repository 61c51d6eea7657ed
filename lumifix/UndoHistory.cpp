/*
 * Keeps undo and redo steps on two stacks; stepping pops an entry from one and pushes its
 * counterpart on the other. m_bytes is the sum of costOf() over both stacks, so whatever removes a
 * step must subtract its cost. New entries go through push() and then trim(), which applies both
 * limits. State numbers come from a counter that only grows, so a new change never reuses an old
 * number.
 */
#include "UndoHistory.h"

#include "PictureOps.h"

#include "imaging/Limits.h"

namespace lumifix {

UndoHistory::UndoHistory(std::uint64_t budgetBytes, int maxSteps)
    : m_budget(budgetBytes ? budgetBytes : imaging::memoryBudget()), m_maxSteps(std::max(1, maxSteps))
{
}

std::uint64_t UndoHistory::costOf(const Step& step)
{
    // A picture counts at full size even while it shares its pixels with the displayed one.
    return step.isTurn ? 0 : std::uint64_t(step.picture.sizeInBytes());
}

QImage UndoHistory::turned(const QImage& picture, Turn turn, bool back)
{
    switch (turn) {
    // A flip is its own inverse, so the direction does not matter here.
    case Turn::Vertical: return flippedVertically(picture);
    case Turn::Horizontal: return flippedHorizontally(picture);
    case Turn::Clockwise:
        break;
    }
    if (!back)
        return rotatedClockwise(picture);
    // Three quarter turns clockwise are one back.
    return rotatedClockwise(rotatedClockwise(rotatedClockwise(picture)));
}

void UndoHistory::push(std::deque<Step>& stack, Step step)
{
    m_bytes += costOf(step);
    stack.push_back(std::move(step));
}

void UndoHistory::record(const QImage& before)
{
    // A new change makes the undone steps unreachable, so their bytes are given back before the
    // stack is emptied.
    for (const Step& s : m_redo)
        m_bytes -= costOf(s);
    m_redo.clear();
    Step step;
    step.picture = before;
    // Keeps the number of the state being left. From state 4 a change leads to 5 and undo returns
    // to 4; another change then gets 6.
    step.state = m_state;
    m_state = ++m_lastState;
    push(m_undo, std::move(step));
    trim();
}

void UndoHistory::recordTurn(Turn turn)
{
    for (const Step& s : m_redo)
        m_bytes -= costOf(s);
    m_redo.clear();
    Step step;
    step.isTurn = true;
    step.turn = turn;
    step.state = m_state;
    m_state = ++m_lastState;
    push(m_undo, std::move(step));
    trim();
}

void UndoHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
    m_bytes = 0;
    // A fresh number, so a state remembered from before does not match the new start.
    m_state = ++m_lastState;
}

QImage UndoHistory::undo(const QImage& current)
{
    if (m_undo.empty())
        return current;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    m_bytes -= costOf(step);
    Step back;
    back.isTurn = step.isTurn;
    back.turn = step.turn;
    // The counterpart remembers the state being left, so redo() can return to the same number.
    back.state = m_state;
    // A turn is undone on the pixels of current, so the caller must pass the picture this history
    // led to.
    QImage shown = step.isTurn ? turned(current, step.turn, true) : step.picture;
    if (!step.isTurn)
        back.picture = current;
    m_state = step.state;
    push(m_redo, std::move(back));
    trim();
    return shown;
}

QImage UndoHistory::redo(const QImage& current)
{
    if (m_redo.empty())
        return current;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    m_bytes -= costOf(step);
    Step back;
    back.isTurn = step.isTurn;
    back.turn = step.turn;
    back.state = m_state;
    QImage shown = step.isTurn ? turned(current, step.turn, false) : step.picture;
    if (!step.isTurn)
        back.picture = current;
    m_state = step.state;
    push(m_undo, std::move(back));
    trim();
    return shown;
}

void UndoHistory::trim()
{
    // The steps farthest from the picture go first: the oldest undo steps,
    // then the last redo steps. The step just taken stays whatever it costs.
    auto over = [&] { return m_bytes > m_budget || int(m_undo.size() + m_redo.size()) > m_maxSteps; };
    // The last step stays, so even a picture larger than the whole budget can be undone once.
    while (over() && m_undo.size() + m_redo.size() > 1) {
        // With two or more undo steps the oldest goes; otherwise the front of m_redo goes, the
        // step that would be redone last.
        if (m_undo.size() > 1 || (m_undo.size() == 1 && m_redo.empty())) {
            m_bytes -= costOf(m_undo.front());
            m_undo.pop_front();
        } else if (!m_redo.empty()) {
            m_bytes -= costOf(m_redo.front());
            m_redo.pop_front();
        } else {
            break;
        }
    }
}

} // namespace lumifix
