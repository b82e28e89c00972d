#pragma once

#include "orbek/models/keynote_item.h"
#include "orbek/models/note_ranges.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

namespace orbek {

// One styled stretch [start, end) of the note as the editor draws it.
struct NoteStyleRun
{
    enum class Line
    {
        none,
        dottedUnderline,
        lineThrough,
    };

    int start = 0;
    int end = 0;
    bool bold = false;
    bool italic = false;
    std::optional<quint32> textColor; // ARGB; none: the base colour
    Line line = Line::none;
    quint32 lineColor = 0;             // ARGB of the line
    std::optional<quint32> background; // ARGB; none: no background

    bool operator==(const NoteStyleRun&) const = default;
};

// The text of a sermon or note item with the format ranges and slide highlights laid over it, and
// its undo history. All offsets are UTF-16 code units of the text (QString indices); ranges are
// half-open. The controller keeps every range on its characters when the text changes, and never
// writes into a keynote item itself: its caller stores text and ranges.
//
// The editor mirrors it: after a change the user typed it sets the value (setValue) and calls
// onTextChanged; programmatic edits go through replaceText, which knows where the edit is.
class RichNoteController : public QObject
{
    Q_OBJECT
public:
    static constexpr int snapshotDelayMs = 500;
    static constexpr int maxUndoSnapshots = 100;

    explicit RichNoteController(QObject* parent = nullptr);

    // ---- text and selection
    const QString& text() const { return m_text; }
    // Replaces the text: the old text becomes the diff base, the selection is reset to none.
    void setText(const QString& text);
    // Replaces the text and selection as the editor holds them, leaving the diff base alone (the
    // caller follows with onTextChanged).
    void setValue(const QString& text, int selectionBase, int selectionExtent);
    const QString& previousText() const { return m_previousText; }
    void setPreviousText(const QString& text) { m_previousText = text; }

    int selectionBase() const { return m_selectionBase; }
    int selectionExtent() const { return m_selectionExtent; }
    int selectionStart() const { return std::min(m_selectionBase, m_selectionExtent); }
    int selectionEnd() const { return std::max(m_selectionBase, m_selectionExtent); }
    bool hasValidSelection() const { return m_selectionBase >= 0 && m_selectionExtent >= 0; }
    bool isSelectionCollapsed() const { return m_selectionBase == m_selectionExtent; }
    // A valid, non-empty selection.
    bool hasSelectedText() const { return hasValidSelection() && !isSelectionCollapsed(); }
    // Offsets are limited to the text; -1 means no selection.
    void setSelection(int base, int extent);
    void collapseSelection(int offset) { setSelection(offset, offset); }

    // ---- ranges
    const std::vector<FormatRange>& formats() const { return m_formats; }
    void setFormats(std::vector<FormatRange> formats);
    const std::vector<SlideHighlight>& highlights() const { return m_highlights; }
    void setHighlights(std::vector<SlideHighlight> highlights);
    // Appends a highlight; the next change sorts it into place.
    void addHighlight(const SlideHighlight& highlight);

    const StringMap& scriptureData() const { return m_scriptureData; }
    void setScriptureData(StringMap data) { m_scriptureData = std::move(data); }

    bool skipEndExpand() const { return m_skipEndExpand; }
    void setSkipEndExpand(bool skip) { m_skipEndExpand = skip; }
    const QSet<QString>& changedHighlightIds() const { return m_changedHighlightIds; }
    QSet<QString> takeChangedHighlightIds();

    // Loads a note: text, ranges (limited to the text), diff base; the history starts again with
    // this state as its oldest entry.
    void load(const QString& text, std::vector<FormatRange> formats, std::vector<SlideHighlight> highlights);

    // ---- edits
    // After a change of the text that the ranges must follow: moves, grows, clips and drops ranges
    // against the diff base and schedules a snapshot. Does not notify.
    void onTextChanged(const QString& newText);
    // Replaces [start, end) with inserted at exactly that place; ranges follow (characters typed at
    // a format's edge join it, as when typing). The caret goes to `caret`, or after the insertion
    // when -1. Notifies.
    void replaceText(int start, int end, const QString& inserted, int caret = -1);
    // Inserts at offset with the slide-insertion rules: ranges starting at or after offset move,
    // ranges around it grow. Does not touch the history or the selection.
    void insertMovingRanges(int offset, const QString& inserted);

    bool selectionHasFormat(const QString& type) const;
    void toggleFormat(const QString& type);

    // ---- drawing
    std::vector<NoteStyleRun> buildTextSpan() const;

    // ---- history
    void undo();
    void redo();
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    void clearHistory();
    void pushSnapshot();
    bool hasPendingSnapshot() const { return m_snapshotTimer.isActive(); }
    const std::vector<NoteSnapshot>& undoSnapshots() const { return m_undo; }
    const std::vector<NoteSnapshot>& redoSnapshots() const { return m_redo; }

signals:
    // Text, selection or ranges changed by the controller itself (not emitted by onTextChanged).
    void changed();

private:
    NoteSnapshot currentSnapshot() const;
    bool sameState(const NoteSnapshot& a, const NoteSnapshot& b) const;
    void applySnapshot(const NoteSnapshot& snapshot);
    void scheduleSnapshot();
    void mergeFormats(const QString& type);
    // The range rules for one change at diffStart of delta units; newLen is the new text's length.
    void shiftRanges(int diffStart, int delta, int newLen);
    void clampRanges(int length);

    QString m_text;
    int m_selectionBase = -1;
    int m_selectionExtent = -1;
    std::vector<FormatRange> m_formats;
    QString m_previousText;
    bool m_skipEndExpand = false;
    StringMap m_scriptureData;
    std::vector<SlideHighlight> m_highlights;
    QSet<QString> m_changedHighlightIds;
    std::vector<NoteSnapshot> m_undo;
    std::vector<NoteSnapshot> m_redo;
    QTimer m_snapshotTimer;
    bool m_isRestoring = false;
};

} // namespace orbek
