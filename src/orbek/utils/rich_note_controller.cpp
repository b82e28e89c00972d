/*
 * Keeps the format and highlight ranges of a note in step with its text while it is edited, and
 * holds the undo history. Edits arrive in two ways: onTextChanged() finds the change by comparing
 * with m_previousText, while replaceText() makes the change itself. Both move the ranges through
 * shiftRanges() and start a timer that records a snapshot once editing pauses. Ranges are
 * half-open, [start, end), and empty ones are dropped. buildTextSpan() turns text and ranges into
 * style runs for display.
 */
#include "orbek/utils/rich_note_controller.h"

#include "common/log_categories.h"

#include <QDebug>

#include <algorithm>

namespace orbek {

namespace {

const QString scriptureType = QStringLiteral("scripture");

int clampTo(int x, int length)
{
    return std::clamp(x, 0, length);
}

// Backs off from the middle of a surrogate pair so a change is never placed between its halves.
int pairBoundary(const QString& text, int offset)
{
    if (offset > 0 && offset < text.size() && text[offset].isLowSurrogate() && text[offset - 1].isHighSurrogate())
        return offset - 1;
    return offset;
}

} // namespace

// Single shot, so a pause in editing records one snapshot and the timer then rests until the next
// edit.
RichNoteController::RichNoteController(QObject* parent) : QObject(parent)
{
    m_snapshotTimer.setSingleShot(true);
    m_snapshotTimer.setInterval(snapshotDelayMs);
    connect(&m_snapshotTimer, &QTimer::timeout, this, &RichNoteController::pushSnapshot);
}

// Moves no ranges. The old text stays in m_previousText, so a following onTextChanged() with the
// same text can still work out the edit.
void RichNoteController::setText(const QString& text)
{
    m_previousText = m_text;
    m_text = text;
    m_selectionBase = -1;
    m_selectionExtent = -1;
    emit changed();
}

// Leaves m_previousText alone, so that onTextChanged() can compare against it, and does not emit
// changed(). A negative position is stored as -1, meaning no selection.
void RichNoteController::setValue(const QString& text, int selectionBase, int selectionExtent)
{
    m_text = text;
    m_selectionBase = selectionBase < 0 ? -1 : std::min(selectionBase, int(text.size()));
    m_selectionExtent = selectionExtent < 0 ? -1 : std::min(selectionExtent, int(text.size()));
}

void RichNoteController::setSelection(int base, int extent)
{
    const int length = int(m_text.size());
    m_selectionBase = base < 0 ? -1 : std::min(base, length);
    m_selectionExtent = extent < 0 ? -1 : std::min(extent, length);
}

// The ranges are stored as given, without clamping to the text, and no snapshot is scheduled.
void RichNoteController::setFormats(std::vector<FormatRange> formats)
{
    m_formats = std::move(formats);
    emit changed();
}

void RichNoteController::setHighlights(std::vector<SlideHighlight> highlights)
{
    m_highlights = std::move(highlights);
    emit changed();
}

// Appended without sorting or an overlap check; the next shiftRanges() does both.
void RichNoteController::addHighlight(const SlideHighlight& highlight)
{
    m_highlights.push_back(highlight);
    emit changed();
}

// The swap empties the stored set, so an id is handed out once per change. It may name a highlight
// that the same edit shrank to nothing and removed.
QSet<QString> RichNoteController::takeChangedHighlightIds()
{
    QSet<QString> ids;
    ids.swap(m_changedHighlightIds);
    return ids;
}

void RichNoteController::load(const QString& text, std::vector<FormatRange> formats,
                              std::vector<SlideHighlight> highlights)
{
    m_snapshotTimer.stop();
    m_text = text;
    m_previousText = text;
    m_selectionBase = -1;
    m_selectionExtent = -1;
    m_formats = std::move(formats);
    m_highlights = std::move(highlights);
    m_changedHighlightIds.clear();
    m_skipEndExpand = false;
    clampRanges(int(text.size()));
    // The history is emptied before the snapshot is pushed, so the loaded state becomes the oldest
    // one and undo cannot step back into the previous note.
    clearHistory();
    pushSnapshot();
    emit changed();
}

// A range lying wholly past the end collapses to [length, length) and is dropped with the other
// empty ones.
void RichNoteController::clampRanges(int length)
{
    for (FormatRange& f : m_formats) {
        f.start = clampTo(f.start, length);
        f.end = clampTo(f.end, length);
    }
    std::erase_if(m_formats, [](const FormatRange& f) { return f.start >= f.end; });
    for (SlideHighlight& h : m_highlights) {
        h.start = clampTo(h.start, length);
        h.end = clampTo(h.end, length);
    }
    std::erase_if(m_highlights, [](const SlideHighlight& h) { return h.start >= h.end; });
}

void RichNoteController::onTextChanged(const QString& newText)
{
    const QString old = m_previousText;
    m_previousText = newText;
    // With no earlier text there is nothing to compare, so ranges set beforehand stay as they are.
    if (old.isEmpty() || old == newText)
        return;
    scheduleSnapshot();

    const int oldLen = int(old.size());
    const int newLen = int(newText.size());
    const int shorter = std::min(oldLen, newLen);
    int diffStart = 0;
    const QChar* a = old.constData();
    const QChar* b = newText.constData();
    // Only the common beginning is compared; the length difference tells the rest. "abcd" changed
    // to "abXcd" gives diffStart 2 and delta 1.
    while (diffStart < shorter && a[diffStart] == b[diffStart])
        ++diffStart;
    diffStart = pairBoundary(old, diffStart);
    shiftRanges(diffStart, newLen - oldLen, newLen);
}

// Moves the ranges for one edit at diffStart that changed the length by delta; newLen is the
// length after it. Afterwards the highlights are sorted and no longer overlap.
void RichNoteController::shiftRanges(int diffStart, int delta, int newLen)
{
    // A deletion takes the characters [diffStart, diffStart - delta): whatever stood after them
    // moves back, but never to before the deletion's start, so no range widens over characters
    // that were outside it.
    const auto moved = [&](int x) {
        // Example: deleting 3 characters at 4 turns the range [5, 9) into [4, 6). Its start would
        // land on 2 but is held at 4.
        const int to = clampTo(x + delta, newLen);
        return delta < 0 ? std::max(std::min(diffStart, newLen), to) : to;
    };

    for (FormatRange& f : m_formats) {
        // A scripture range moves as a whole for an edit at or before its start, so text typed
        // right in front stays outside. A later edit leaves both ends in place.
        if (f.type == scriptureType) {
            if (f.start >= diffStart) {
                f.start = moved(f.start);
                f.end = moved(f.end);
            }
            continue;
        }
        // Other formats take in text typed at either edge: one character typed at 2 or at 5 turns
        // [2, 5) into [2, 6).
        if (diffStart < f.start)
            f.start = moved(f.start);
        if (diffStart < f.end)
            f.end = moved(f.end);
        else if (diffStart == f.end && delta > 0)
            f.end = clampTo(f.end + delta, newLen);
    }
    std::erase_if(m_formats, [](const FormatRange& f) { return f.start >= f.end; });

    for (SlideHighlight& h : m_highlights) {
        const int start = h.start;
        const int end = h.end;
        if (diffStart < start) {
            h.start = moved(start);
            h.end = moved(end);
        } else if (start <= diffStart && diffStart < end) {
            // An edit inside a scripture highlight, its first position included, removes it: the
            // empty range is dropped by clampRanges() below. Other highlights grow or shrink and
            // are noted as changed.
            if (h.isScripture()) {
                h.start = 0;
                h.end = 0;
            } else {
                h.end = moved(end);
                m_changedHighlightIds.insert(h.slideId);
            }
        } else if (diffStart == end && delta > 0 && !h.isScripture() && !m_skipEndExpand) {
            // Text typed where one highlight ends and another starts belongs to the second, which
            // already grew in the branch above; extending the first as well would make them
            // overlap.
            const bool neighbourStarts =
                std::any_of(m_highlights.begin(), m_highlights.end(),
                            [&](const SlideHighlight& o) { return &o != &h && o.start == end; });
            if (!neighbourStarts) {
                h.end = clampTo(end + delta, newLen);
                m_changedHighlightIds.insert(h.slideId);
            }
        }
    }
    // The flag holds for a single call, whatever the edit was.
    m_skipEndExpand = false;

    clampRanges(newLen);
    if (m_highlights.size() < 2)
        return;
    std::stable_sort(m_highlights.begin(), m_highlights.end(),
                     [](const SlideHighlight& x, const SlideHighlight& y) { return x.start < y.start; });
    // Needs the sort above. The earlier highlight gives way: [0, 6) and [4, 8) become [0, 4) and
    // [4, 8). Of two with the same start the first becomes empty and is dropped next.
    for (size_t i = 0; i + 1 < m_highlights.size(); ++i) {
        if (m_highlights[i].end > m_highlights[i + 1].start)
            m_highlights[i].end = m_highlights[i + 1].start;
    }
    std::erase_if(m_highlights, [](const SlideHighlight& h) { return h.start >= h.end; });
    // A scripture highlight that touches a neighbour is removed, along with any other highlight of
    // the same slideId. Ids are collected first, since erasing inside the loop would shift the
    // indices.
    QSet<QString> touching;
    for (size_t i = 0; i + 1 < m_highlights.size(); ++i) {
        if (m_highlights[i].end != m_highlights[i + 1].start)
            continue;
        if (m_highlights[i].isScripture())
            touching.insert(m_highlights[i].slideId);
        if (m_highlights[i + 1].isScripture())
            touching.insert(m_highlights[i + 1].slideId);
    }
    if (!touching.isEmpty())
        std::erase_if(m_highlights, [&](const SlideHighlight& h) { return touching.contains(h.slideId); });
}

// Positions are clamped and may come in either order. A negative caret puts the cursor behind the
// inserted text.
void RichNoteController::replaceText(int start, int end, const QString& inserted, int caret)
{
    const int length = int(m_text.size());
    start = clampTo(start, length);
    end = clampTo(end, length);
    if (end < start)
        std::swap(start, end);
    QString next = m_text;
    next.replace(start, end - start, inserted);
    if (next == m_text && start == end)
        return;
    // Deletion and insertion are shifted separately, as their sum would hide a replacement of
    // equal length. Replacing [2, 5) of 10 characters by two shifts by -3 with length 7, then by 2
    // with length 9. A format covering exactly [2, 5) is empty after the first step and is lost.
    if (end > start)
        shiftRanges(start, -(end - start), int(next.size()) - int(inserted.size()));
    if (!inserted.isEmpty())
        shiftRanges(start, int(inserted.size()), int(next.size()));
    m_text = next;
    // With both texts equal, a later onTextChanged() for this same text returns early and does not
    // move the ranges twice.
    m_previousText = next;
    const int at = caret < 0 ? start + int(inserted.size()) : caret;
    setSelection(at, at);
    scheduleSnapshot();
    emit changed();
}

// Unlike shiftRanges(), text inserted at the edge of a range stays outside it: two characters at 3
// turn [3, 6) into [5, 8) and leave [0, 3) alone. A range grows only when offset is strictly
// inside, scripture highlights survive, and no ids are marked as changed.
void RichNoteController::insertMovingRanges(int offset, const QString& inserted)
{
    offset = clampTo(offset, int(m_text.size()));
    const int n = int(inserted.size());
    for (FormatRange& f : m_formats) {
        if (f.start >= offset) {
            f.start += n;
            f.end += n;
        } else if (f.start < offset && offset < f.end) {
            f.end += n;
        }
    }
    for (SlideHighlight& h : m_highlights) {
        if (h.start >= offset) {
            h.start += n;
            h.end += n;
        } else if (h.start < offset && offset < h.end) {
            h.end += n;
        }
    }
    m_text.insert(offset, inserted);
    m_previousText = m_text;
    clampRanges(int(m_text.size()));
    std::stable_sort(m_highlights.begin(), m_highlights.end(),
                     [](const SlideHighlight& x, const SlideHighlight& y) { return x.start < y.start; });
    emit changed();
}

// True only when ranges of the type cover the whole selection together. For [2, 8), the ranges [0,
// 5) and [5, 9) suffice; [0, 4) and [5, 9) leave a gap at 4.
bool RichNoteController::selectionHasFormat(const QString& type) const
{
    if (!hasSelectedText())
        return false;
    const int s = selectionStart();
    const int e = selectionEnd();
    std::vector<std::pair<int, int>> covering;
    for (const FormatRange& f : m_formats) {
        if (f.type == type && f.end > s && f.start < e)
            covering.emplace_back(f.start, f.end);
    }
    std::sort(covering.begin(), covering.end());
    int reached = s;
    for (const auto& [start, end] : covering) {
        if (start > reached)
            return false;
        reached = std::max(reached, end);
        if (reached >= e)
            return true;
    }
    return reached >= e;
}

void RichNoteController::toggleFormat(const QString& type)
{
    if (!hasSelectedText())
        return;
    // Records the state before the change, including typing still waiting for the timer. The state
    // after it is not recorded here; undo() notices the difference and returns to this snapshot.
    pushSnapshot();
    const int s = selectionStart();
    const int e = selectionEnd();
    if (selectionHasFormat(type)) {
        std::vector<FormatRange> next;
        next.reserve(m_formats.size() + 1);
        for (const FormatRange& f : m_formats) {
            if (f.type != type || f.end <= s || f.start >= e) {
                next.push_back(f);
                continue;
            }
            // Keeps what sticks out on either side: removing [3, 6) from [0, 10) leaves [0, 3) and
            // [6, 10).
            if (f.start < s)
                next.push_back({f.start, s, f.type});
            if (f.end > e)
                next.push_back({e, f.end, f.type});
        }
        m_formats = std::move(next);
    } else {
        // A partly formatted selection ends up here too and becomes formatted throughout.
        m_formats.push_back({s, e, type});
        mergeFormats(type);
    }
    emit changed();
}

void RichNoteController::mergeFormats(const QString& type)
{
    std::vector<FormatRange> others;
    std::vector<FormatRange> mine;
    for (const FormatRange& f : m_formats)
        (f.type == type ? mine : others).push_back(f);
    std::stable_sort(mine.begin(), mine.end(),
                     [](const FormatRange& x, const FormatRange& y) { return x.start < y.start; });
    std::vector<FormatRange> merged;
    for (const FormatRange& f : mine) {
        // Touching ranges join as well as overlapping ones: [0, 3) and [3, 5) become [0, 5). The
        // comparison with the last merged range relies on the sort by start.
        if (!merged.empty() && f.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, f.end);
        else
            merged.push_back(f);
    }
    others.insert(others.end(), merged.begin(), merged.end());
    m_formats = std::move(others);
}

// Cuts the text at the range ends, so within a run the style cannot change. With 10 characters,
// bold [2, 6) and a highlight [4, 8), the cuts 0, 2, 4, 6, 8, 10 give five runs. Empty text still
// gives one default run.
std::vector<NoteStyleRun> RichNoteController::buildTextSpan() const
{
    const int length = int(m_text.size());
    if (length == 0)
        return {NoteStyleRun{}};
    if (m_formats.empty() && m_highlights.empty())
        return {NoteStyleRun{0, length}};

    std::vector<int> bounds;
    bounds.reserve(2 + 2 * (m_formats.size() + m_highlights.size()));
    bounds.push_back(0);
    bounds.push_back(length);
    // Ends outside the text can be left out, since 0 and length are already cuts and the cover
    // test below works with the full range.
    const auto add = [&](int x) {
        if (x >= 0 && x <= length)
            bounds.push_back(x);
    };
    for (const FormatRange& f : m_formats) {
        add(f.start);
        add(f.end);
    }
    for (const SlideHighlight& h : m_highlights) {
        add(h.start);
        add(h.end);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    constexpr quint32 scriptureBlue = 0xFF64B5F6;
    constexpr quint32 scriptureLine = 0x6664B5F6;
    constexpr quint32 strikeGrey = 0xFF888888;
    constexpr quint32 highlightAlpha = 89; // 0.35 of 255

    std::vector<NoteStyleRun> runs;
    runs.reserve(bounds.size());
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        NoteStyleRun run;
        run.start = bounds[i];
        run.end = bounds[i + 1];
        // Styles add up, but line and its colour are single values: where strikethrough and
        // scripture overlap, the later entry in m_formats wins.
        for (const FormatRange& f : m_formats) {
            if (f.start > run.start || run.end > f.end)
                continue;
            if (f.type == QLatin1String("bold")) {
                run.bold = true;
            } else if (f.type == QLatin1String("italic")) {
                run.italic = true;
            } else if (f.type == scriptureType) {
                run.italic = true;
                run.textColor = scriptureBlue;
                run.line = NoteStyleRun::Line::dottedUnderline;
                run.lineColor = scriptureLine;
            } else if (f.type == QLatin1String("strikethrough")) {
                run.line = NoteStyleRun::Line::lineThrough;
                run.lineColor = strikeGrey;
            }
        }
        for (const SlideHighlight& h : m_highlights) {
            if (h.start <= run.start && run.end <= h.end) {
                // The colour's own alpha is replaced: 0xFFAABBCC becomes 0x59AABBCC. The first
                // highlight covering the run decides.
                run.background = (highlightAlpha << 24) | (h.color & 0x00FFFFFF);
                break;
            }
        }
        runs.push_back(run);
    }
    return runs;
}

NoteSnapshot RichNoteController::currentSnapshot() const
{
    NoteSnapshot s;
    s.text = m_text;
    s.formats = m_formats;
    s.highlights = m_highlights;
    s.cursor = hasValidSelection() ? selectionStart() : 0;
    return s;
}

// The cursor is left out, so moving it alone creates no undo step.
bool RichNoteController::sameState(const NoteSnapshot& a, const NoteSnapshot& b) const
{
    return a.text == b.text && a.formats == b.formats && a.highlights == b.highlights;
}

void RichNoteController::scheduleSnapshot()
{
    if (m_isRestoring)
        return;
    // Starting a running timer restarts it, so a burst of edits ends in one snapshot.
    m_snapshotTimer.start();
}

// An unchanged state is not recorded again and leaves the redo list alone; a new state empties it.
// At the limit the oldest snapshot goes.
void RichNoteController::pushSnapshot()
{
    m_snapshotTimer.stop();
    NoteSnapshot s = currentSnapshot();
    if (!m_undo.empty() && sameState(m_undo.back(), s))
        return;
    m_undo.push_back(std::move(s));
    if (int(m_undo.size()) > maxUndoSnapshots)
        m_undo.erase(m_undo.begin());
    m_redo.clear();
}

void RichNoteController::clearHistory()
{
    m_snapshotTimer.stop();
    m_undo.clear();
    m_redo.clear();
}

void RichNoteController::undo()
{
    if (m_undo.empty())
        return;
    // A pending snapshot would record the restored state and empty the redo list: drop it.
    m_snapshotTimer.stop();
    NoteSnapshot current = currentSnapshot();
    if (sameState(m_undo.back(), current)) {
        // The newest snapshot is what is on screen (taken after the last pause): step back past it,
        // so that every undo changes something. The oldest state stays in the list.
        if (m_undo.size() < 2)
            return;
        m_redo.push_back(std::move(current));
        m_undo.pop_back();
    } else {
        // Edits since the newest snapshot: undo returns to it.
        m_redo.push_back(std::move(current));
    }
    // applySnapshot() emits changed(), and a slot may report the restored text as an edit; the
    // flag keeps that from scheduling a snapshot.
    m_isRestoring = true;
    applySnapshot(m_undo.back());
    m_isRestoring = false;
}

void RichNoteController::redo()
{
    if (m_redo.empty())
        return;
    m_snapshotTimer.stop();
    NoteSnapshot current = currentSnapshot();
    // The state on screen is kept below the restored one, so that undo can come back to it. With
    // undo [A], redo [B] and A on screen, the undo list becomes [A, B].
    if (m_undo.empty() || !sameState(m_undo.back(), current))
        m_undo.push_back(std::move(current));
    m_isRestoring = true;
    m_undo.push_back(std::move(m_redo.back()));
    m_redo.pop_back();
    if (int(m_undo.size()) > maxUndoSnapshots)
        m_undo.erase(m_undo.begin());
    applySnapshot(m_undo.back());
    m_isRestoring = false;
}

// The reference points into m_undo, so everything is copied out before changed() is emitted, when
// a slot could alter that list. Setting m_previousText makes a following onTextChanged() with this
// text do nothing.
void RichNoteController::applySnapshot(const NoteSnapshot& snapshot)
{
    m_previousText = snapshot.text;
    m_text = snapshot.text;
    m_formats = snapshot.formats;
    m_highlights = snapshot.highlights;
    m_changedHighlightIds.clear();
    const int at = std::clamp(snapshot.cursor, 0, int(m_text.size()));
    m_selectionBase = at;
    m_selectionExtent = at;
    emit changed();
}

} // namespace orbek
