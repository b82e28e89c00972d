/*
 * Keeps a text field and the note controller in step in both directions. Typing and caret moves go
 * out through onTextChanged and onSelectionMoved; the controller's changed signal comes back
 * through syncFromController, which aligns text, selection and styles. The flag m_syncing marks
 * changes made by the code itself, so that they are not reported as the user's. Styles are not
 * stored in the document but painted by the highlighter from the controller's runs. Mouse moves
 * set the hovered highlight in the controller, and painting reads it back to draw the badge.
 */
#include "orbek/widgets/presentation/inscription/note_editor.h"

#include "orbek/services/presentation/inscription_controller.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

namespace orbek {

namespace {

// Keeps the alpha byte, which the QColor constructor taking a number would ignore: 0x80FF0000
// stays a half-transparent red.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// The document's text as stored in the note: no-break spaces and other characters kept as they
// are (toPlainText would turn them into plain spaces), blocks separated by line feeds.
QString noteTextOf(const QTextDocument& document)
{
    QString text = document.toRawText();
    // One character replaces one character, so an offset in the note equals a position in the
    // document. Selection, highlights and runs rely on that.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

NoteRunHighlighter::NoteRunHighlighter(QTextDocument* document, const RichNoteController& note)
    : QSyntaxHighlighter(document), m_note(note)
{
}

// The runs are replaced first because rehighlight calls highlightBlock for the blocks before it
// returns. Between refreshes the highlighter works with the last copy taken.
void NoteRunHighlighter::refresh()
{
    m_runs = m_note.buildTextSpan();
    rehighlight();
}

void NoteRunHighlighter::highlightBlock(const QString& text)
{
    const int blockStart = currentBlock().position();
    const int blockEnd = blockStart + int(text.size());
    // The first run that ends after the block's start.
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), blockStart,
                               [](int pos, const NoteStyleRun& run) { return pos < run.end; });
    QTextCharFormat base;
    base.setForeground(QColor::fromRgba(textColor));
    setFormat(0, int(text.size()), base);
    for (; it != m_runs.end() && it->start < blockEnd; ++it) {
        const NoteStyleRun& run = *it;
        if (!run.bold && !run.italic && !run.textColor && run.line == NoteStyleRun::Line::none && !run.background)
            continue;
        // Starts from the base because setFormat replaces the earlier format of the range; without
        // it a bold run would lose the note's text colour.
        QTextCharFormat format = base;
        if (run.bold)
            format.setFontWeight(700);
        if (run.italic)
            format.setFontItalic(true);
        if (run.textColor)
            format.setForeground(argb(*run.textColor));
        if (run.line == NoteStyleRun::Line::dottedUnderline) {
            format.setUnderlineStyle(QTextCharFormat::DotLine);
            format.setUnderlineColor(argb(run.lineColor));
        } else if (run.line == NoteStyleRun::Line::lineThrough) {
            format.setFontStrikeOut(true);
            // A strike-out line has no colour of its own and follows the text. The run's line
            // colour is therefore given to the text, unless the run sets a text colour.
            format.setForeground(run.textColor ? argb(*run.textColor) : argb(run.lineColor));
        }
        if (run.background)
            format.setBackground(argb(*run.background));
        // Cuts the run to this block and makes it relative to the block's start. For a block from
        // 10 to 20 and a run from 15 to 30 this gives 5 to 10.
        const int from = std::max(run.start, blockStart) - blockStart;
        const int to = std::min(run.end, blockEnd) - blockStart;
        if (to > from)
            setFormat(from, to - from, format);
    }
}

// The highlighter must exist before syncFromController runs, because that method refreshes it. The
// final call fills the field with the note as it stands.
NoteEditor::NoteEditor(InscriptionController& inscription, QWidget* parent)
    : QTextEdit(parent), m_inscription(inscription)
{
    setAcceptRichText(false);
    // The field keeps no history of its own, so its built-in undo cannot change the text.
    setUndoRedoEnabled(false);
    // Without tracking, move events arrive only while a button is held, and the hover badge would
    // not follow the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    document()->setDocumentMargin(16);
    setFrameShape(QFrame::NoFrame);
    setCursorWidth(2);
    setObjectName(QStringLiteral("noteEditor"));
    // The caret is drawn in the palette's text colour, so that colour is the caret's purple; the
    // note's own text takes its light grey from the highlighter (every character gets it as a base).
    setStyleSheet(
        QStringLiteral("QTextEdit#noteEditor { background: #141416; color: #8B5CF6; border: 1px solid #27272A;"
                       " border-radius: 8px; selection-background-color: rgba(100, 181, 246, 90);"
                       " selection-color: #FFFFFF; }"
                       "QTextEdit#noteEditor:focus { border: 1.5px solid #8B5CF6; }"));
    dimPlaceholder();
    m_highlighter = new NoteRunHighlighter(document(), inscription.note());
    setNoteFontSize(inscription.noteFontSize());
    connect(this, &QTextEdit::textChanged, this, &NoteEditor::onTextChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &NoteEditor::onSelectionMoved);
    connect(this, &QTextEdit::selectionChanged, this, &NoteEditor::onSelectionMoved);
    connect(&inscription.note(), &RichNoteController::changed, this, &NoteEditor::syncFromController);
    syncFromController();
}

void NoteEditor::dimPlaceholder()
{
    // The hint in a dim grey (the style sheet would give it the caret's purple).
    QPalette dim = palette();
    // Repeated style events leave the palette alone once the colour is right.
    if (dim.color(QPalette::PlaceholderText) == placeholderColor)
        return;
    dim.setColor(QPalette::PlaceholderText, placeholderColor);
    setPalette(dim);
}

bool NoteEditor::event(QEvent* event)
{
    // The base class goes first because its handling of these events can apply the style sheet's
    // colours, which would overwrite a placeholder colour set earlier.
    const bool handled = QTextEdit::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        dimPlaceholder();
    return handled;
}

void NoteEditor::setNoteFontSize(double size)
{
    // The family is checked too because m_fontSize already starts at 11. On size alone, a first
    // call with 11 would return before the font was ever set.
    if (m_fontSize == size && document()->defaultFont().family() == QLatin1String("Segoe UI"))
        return;
    m_fontSize = size;
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(size);
    document()->setDefaultFont(font);
    setFont(font);
    applyBlockFormat();
}

// Gives all paragraphs a line height of 170 percent, so a line of 20 px takes 34. Merging leaves
// other block properties as they are. The earlier flag value is put back, not cleared, because
// syncFromController calls this while it is still syncing.
void NoteEditor::applyBlockFormat()
{
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    const bool blocked = document()->blockSignals(true);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(170, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    document()->blockSignals(blocked);
    m_syncing = wasSyncing;
}

void NoteEditor::syncFromController()
{
    const RichNoteController& note = m_inscription.note();
    m_syncing = true;
    // Replacing the text resets the caret and the scroll position, so it is done only on a real
    // difference. After typing, the controller normally holds the same text and the caret stays
    // where it is.
    if (noteTextOf(*document()) != note.text()) {
        const int scroll = verticalScrollBar()->value();
        setPlainText(note.text());
        applyBlockFormat();
        verticalScrollBar()->setValue(scroll);
    }
    if (note.hasValidSelection()) {
        QTextCursor cursor = textCursor();
        const int length = int(note.text().size());
        // Offsets past the end are cut to the text's length, since the cursor refuses positions
        // outside the document. The base becomes the anchor and the extent the caret, so a
        // backward selection from 8 to 3 keeps its caret at 3.
        cursor.setPosition(std::min(note.selectionBase(), length));
        cursor.setPosition(std::min(note.selectionExtent(), length), QTextCursor::KeepAnchor);
        if (cursor.anchor() != textCursor().anchor() || cursor.position() != textCursor().position())
            setTextCursor(cursor);
    }
    // Comes after the text is in place, as the runs' offsets refer to the new text.
    m_highlighter->refresh();
    m_syncing = false;
    viewport()->update();
}

void NoteEditor::onTextChanged()
{
    if (m_syncing)
        return;
    const QString text = noteTextOf(*document());
    // The signal also fires when only formatting changes, so equal text means there is no edit to
    // report.
    if (text == m_inscription.note().text())
        return;
    const QTextCursor cursor = textCursor();
    m_syncing = true;
    m_inscription.userEdited(text, cursor.anchor(), cursor.position());
    m_highlighter->refresh();
    m_syncing = false;
}

void NoteEditor::onSelectionMoved()
{
    if (m_syncing)
        return;
    const QTextCursor cursor = textCursor();
    m_inscription.setSelection(cursor.anchor(), cursor.position());
}

void NoteEditor::insertFromMimeData(const QMimeData* source)
{
    // Plain text only: pasted formatting would not be in the note's ranges.
    if (source && source->hasText())
        insertPlainText(source->text());
}

void NoteEditor::keyPressEvent(QKeyEvent* event)
{
    // Brings the controller's selection up to date first, so that the key handler acts at the real
    // caret. A key it handles does not reach the text field.
    onSelectionMoved();
    if (m_inscription.handleKey(event->key(), event->modifiers(), event->isAutoRepeat())) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void NoteEditor::detachHighlightAtCaret()
{
    onSelectionMoved();
    m_inscription.detachHighlightAtCursor();
}

// The nearest text position is found even for a point far away, hence the check below. With a
// caret rectangle from y = 20 to 36, points from 16 to 40 are taken.
int NoteEditor::offsetAt(const QPoint& viewportPoint) const
{
    const QTextCursor cursor = cursorForPosition(viewportPoint);
    const QRect caret = cursorRect(cursor);
    // Below the last line or beside the text there is no character under the pointer.
    if (viewportPoint.y() > caret.bottom() + 4 || viewportPoint.y() < caret.top() - 4)
        return -1;
    return cursor.position();
}

void NoteEditor::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    const RichNoteController& note = m_inscription.note();
    if (note.highlights().empty() || note.text().isEmpty()) {
        m_inscription.setHoveredHighlightId(std::nullopt);
        return;
    }
    const int offset = offsetAt(event->position().toPoint());
    m_inscription.setHoveredHighlightId(offset < 0 ? std::nullopt : m_inscription.highlightAt(offset));
    viewport()->update();
}

void NoteEditor::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    QPointer<NoteEditor> self(this);
    // The cursor is read when the timer fires, so the selection reported is the one standing then.
    // The controller is updated before the signal, so listeners see the new state. If the editor
    // is destroyed within the 50 ms, nothing is done.
    QTimer::singleShot(50, this, [self] {
        if (!self)
            return;
        const QTextCursor cursor = self->textCursor();
        self->m_inscription.setSelection(cursor.anchor(), cursor.position());
        self->m_inscription.setNoteHasSelection(cursor.hasSelection());
        self->m_inscription.updateSpellCheck();
        emit self->selectionChecked();
    });
}

void NoteEditor::leaveEvent(QEvent* event)
{
    QTextEdit::leaveEvent(event);
    m_inscription.setHoveredHighlightId(std::nullopt);
    viewport()->update();
}

QString NoteEditor::badgeText() const
{
    const auto& id = m_inscription.hoveredHighlightId();
    return id ? m_inscription.slideBadgeText(*id) : QString();
}

// Places the badge just after the end of the first usable highlight with the hovered id. A
// highlight whose end is negative or past the text is skipped. The font must match the one in
// paintEvent, or the text will not fit: 20 px of text gives a box 30 px wide.
QRect NoteEditor::badgeRect() const
{
    const auto& id = m_inscription.hoveredHighlightId();
    const RichNoteController& note = m_inscription.note();
    if (!id || note.text().isEmpty())
        return {};
    const QString text = badgeText();
    if (text.isEmpty())
        return {};
    for (const SlideHighlight& h : note.highlights()) {
        if (h.slideId != *id || h.end < 0 || h.end > note.text().size())
            continue;
        QTextCursor cursor(document());
        cursor.setPosition(h.end);
        const QRect caret = cursorRect(cursor);
        QFont font = this->font();
        font.setPointSizeF(9);
        font.setWeight(QFont::Bold);
        const QFontMetrics metrics(font);
        return QRect(caret.right() + 4, caret.top() - 2, metrics.horizontalAdvance(text) + 10, metrics.height() + 2);
    }
    return {};
}

void NoteEditor::paintEvent(QPaintEvent* event)
{
    // The text is drawn first so that the badge lies on top of it.
    QTextEdit::paintEvent(event);
    const QRect box = badgeRect();
    if (box.isEmpty())
        return;
    quint32 color = 0xFF0D47A1;
    for (const SlideHighlight& h : m_inscription.note().highlights()) {
        if (m_inscription.hoveredHighlightId() == h.slideId) {
            color = h.color;
            break;
        }
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, 3, 3);
    painter.fillPath(path, QColor::fromRgba(color));
    QFont font = this->font();
    font.setPointSizeF(9);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, badgeText());
}

} // namespace orbek
