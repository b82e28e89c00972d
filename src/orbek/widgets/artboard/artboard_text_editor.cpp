/*
 * Keeps a text field and one canvas element in step in both directions. Typing goes through
 * onTextChanged, which hands the new text to the canvas and then redraws the spans; a change from
 * outside goes through refresh, which replaces the text only when it differs and then restyles.
 * Restyling and placing both lead to updateGeometryForText, which sizes the document and the
 * widget for the current zoom. The m_updating flag marks changes the field makes to itself, so
 * that they are not taken for typing. The element is looked up by its id at each use and may be
 * null.
 */
#include "orbek/widgets/artboard/artboard_text_editor.h"

#include "orbek/render/artboard_text.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/utils/rich_text_spans.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <cmath>

namespace orbek {

// Draws the element's spans over the field's text, block by block.
class ArtboardTextEditor::SpanHighlighter : public QSyntaxHighlighter
{
public:
    // The document becomes the parent and owns the highlighter, so the editor's raw pointer needs
    // no delete.
    SpanHighlighter(ArtboardTextEditor& editor) : QSyntaxHighlighter(editor.document()), m_editor(editor) {}

protected:
    void highlightBlock(const QString& text) override
    {
        const CanvasElement* e = m_editor.element();
        if (!e || e->richSpans.empty() || e->content.isEmpty())
            return;
        // Runs are counted through the whole content, blocks in document positions. They agree
        // because a line feed in the content is one separator in the document, and as long as the
        // runs together spell out the content. With "ab\ncd" the second block starts at 3, so a
        // run over 1 to 5 is cut to 3 to 5 and formats two characters from offset 0.
        const qint64 blockStart = currentBlock().position();
        const qint64 blockEnd = blockStart + text.size();
        qint64 at = 0;
        for (const richtext::TextRun& run : richtext::buildTextSpans(*e, e->computedStyle())) {
            const qint64 from = std::max(at, blockStart), to = std::min(at + run.text.size(), blockEnd);
            if (from < to) {
                QTextCharFormat format;
                format.setFontWeight(run.style.fontWeight >= 700 ? QFont::Bold : QFont::Normal);
                format.setFontItalic(run.style.italic);
                format.setFontUnderline(run.style.underline);
                format.setForeground(QColor::fromRgba(run.style.color));
                setFormat(int(from - blockStart), int(to - from), format);
            }
            at += run.text.size();
        }
    }

private:
    ArtboardTextEditor& m_editor;
};

ArtboardTextEditor::ArtboardTextEditor(ArtboardCanvas& canvas, const QString& elementId, QWidget* parent)
    : QTextEdit(parent), m_canvas(canvas), m_elementId(elementId)
{
    setObjectName(QStringLiteral("artboardTextEditor"));
    setFrameStyle(QFrame::NoFrame);
    // Pasted text comes in plain, since formats belong to the element's spans and not to the
    // document.
    setAcceptRichText(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursorWidth(2);
    document()->setDocumentMargin(0);
    document()->setUndoRedoEnabled(true);

    // The text goes in before the connections below, so the first fill reaches neither
    // onTextChanged nor syncSelection.
    m_updating = true;
    if (const CanvasElement* e = element())
        setPlainText(e->content);
    m_updating = false;
    // Has to exist before restyle, which uses it without a null check.
    m_highlighter = new SpanHighlighter(*this);
    connect(this, &QTextEdit::textChanged, this, &ArtboardTextEditor::onTextChanged);
    // The properties panel formats the characters selected here, through the element's controller.
    connect(this, &QTextEdit::selectionChanged, this, &ArtboardTextEditor::syncSelection);
    // A caret that moves without a selection does not emit selectionChanged, so this signal is
    // needed as well.
    connect(this, &QTextEdit::cursorPositionChanged, this, &ArtboardTextEditor::syncSelection);
    restyle();
}

void ArtboardTextEditor::syncSelection()
{
    if (RichTextEditingController* controller = m_canvas.textController(m_elementId)) {
        const QTextCursor c = textCursor();
        // Start is never greater than end, whichever way the user dragged; a bare caret gives an
        // equal pair.
        controller->setSelection(c.selectionStart(), c.selectionEnd());
    }
}

void ArtboardTextEditor::refresh()
{
    const CanvasElement* e = element();
    if (!e || m_updating)
        return;
    if (contentText() != e->content) { // changed from outside, not by typing here
        m_updating = true;
        const int position = textCursor().position();
        setPlainText(e->content);
        QTextCursor c = textCursor();
        // setPlainText puts the caret at the start, so the old position is restored, cut to the
        // new length: 10 becomes 4 in a text of 4 characters.
        c.setPosition(std::min(position, int(e->content.size())));
        setTextCursor(c);
        m_updating = false;
    }
    restyle();
}

ArtboardTextEditor::~ArtboardTextEditor() = default;

CanvasElement* ArtboardTextEditor::element() const
{
    return m_canvas.element(m_elementId);
}

// Both refresh and onTextChanged compare this with the element's content, so a character converted
// on the way would count as an edit.
QString ArtboardTextEditor::contentText() const
{
    // Raw text keeps non-breaking spaces; the document's own separators become line feeds.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void ArtboardTextEditor::restyle()
{
    const CanvasElement* e = element();
    if (!e)
        return;
    const TextStyle style = artboard::shownStyle(*e);
    // The zoom goes into the font size, as the widget itself is not scaled: size 40 at zoom 0.5 is
    // set as 20.
    QFont font = artboard::artboardFont(style.fontFamily, style.fontSize * m_zoom, style.fontWeight >= 700,
                                        style.italic, style.underline);
    font.setHintingPreference(QFont::PreferDefaultHinting);
    // Changing a block format makes the document emit textChanged, which onTextChanged must not
    // take for typing.
    m_updating = true;
    document()->setDefaultFont(font);
    setFont(font);
    QPalette p = palette();
    const QColor colour = QColor::fromRgba(e->textColor);
    p.setColor(QPalette::Text, colour);
    // Selected text takes the element's colour instead of the platform's highlight colour.
    p.setColor(QPalette::HighlightedText, colour);
    p.setColor(QPalette::Highlight, QColor::fromRgba(0x55AB47BC));
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    setLineWrapMode(e->isAreaText ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    // Lines 1.4 apart, aligned as the element's text. Set only where it differs: a format change
    // would be a step of the field's own undo.
    const Qt::Alignment align = artboard::alignmentOf(e->textAlign);
    // A factor of 1.4 becomes 140, the percentage that ProportionalHeight expects. The exact
    // comparison below holds because an unchanged style gives the same product again.
    const qreal lineHeight = style.lineHeight * 100;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat current = b.blockFormat();
        if (current.alignment() == align && current.lineHeightType() == QTextBlockFormat::ProportionalHeight &&
            current.lineHeight() == lineHeight)
            continue;
        QTextBlockFormat format;
        format.setLineHeight(lineHeight, QTextBlockFormat::ProportionalHeight);
        format.setAlignment(align);
        QTextCursor c(b);
        c.mergeBlockFormat(format);
    }
    // Cleared before the last call, since updateGeometryForText returns at once while the flag is
    // set.
    m_updating = false;
    m_highlighter->rehighlight();
    updateGeometryForText();
}

void ArtboardTextEditor::place(const QPointF& topLeft, double zoom)
{
    // Compared before m_zoom is overwritten. A new zoom changes the font and needs a restyle; a
    // mere move needs only the geometry.
    const bool zoomChanged = std::abs(zoom - m_zoom) > 1e-9;
    m_topLeft = topLeft;
    m_zoom = zoom > 0 ? zoom : 1;
    if (zoomChanged)
        restyle();
    else
        updateGeometryForText();
}

void ArtboardTextEditor::updateGeometryForText()
{
    const CanvasElement* e = element();
    if (!e || m_updating)
        return;
    m_updating = true;
    const double z = m_zoom;
    QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    const double insetX = artboard::kTextInsetX * z, insetY = artboard::kTextInsetY * z;
    frame.setLeftMargin(insetX);
    frame.setRightMargin(insetX);
    frame.setBottomMargin(insetY);
    double width, height;
    if (e->isAreaText) {
        width = e->size.width() * z;
        // The width comes first because it decides the line breaks, and so the height measured
        // below.
        document()->setTextWidth(width);
        // Without vertical margins the measured document height is that of the text alone.
        frame.setTopMargin(0);
        frame.setBottomMargin(0);
        document()->rootFrame()->setFrameFormat(frame);
        const double textHeight = document()->documentLayout()->documentSize().height();
        // Centred in the box; a taller text starts at the top inset and spills downwards.
        const double free = (e->size.height() * z - (textHeight + 2 * insetY)) / 2;
        // A box 100 high with text 40 high and insets of 5 leaves (100 - 50) / 2 = 25, so the top
        // margin is 30. Text 120 high gives -15, and the margin stays at the inset.
        frame.setTopMargin(free > 0 ? free + insetY : insetY);
        frame.setBottomMargin(insetY);
        document()->rootFrame()->setFrameFormat(frame);
        height = std::max(e->size.height() * z, document()->documentLayout()->documentSize().height());
    } else {
        frame.setTopMargin(insetY);
        document()->rootFrame()->setFrameFormat(frame);
        // -1 lifts the width limit, so idealWidth gives the longest line unbroken. The result is
        // then set as the width, so that alignment acts within the whole field even when the
        // minimum width wins.
        document()->setTextWidth(-1);
        width = std::max(artboard::kPointTextMinWidth * z, document()->idealWidth() + 2 * insetX);
        document()->setTextWidth(width);
        height = document()->documentLayout()->documentSize().height();
    }
    // The corner is rounded down and the size up with 2 to spare, so rounding does not cut off the
    // text's edge: a width of 80.3 gives 83.
    setGeometry(QRect(int(std::floor(m_topLeft.x())), int(std::floor(m_topLeft.y())), int(std::ceil(width)) + 2,
                      int(std::ceil(height)) + 2));
    // A text field can scroll to follow its caret even with hidden bars, which would shift the
    // text off the element.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    m_updating = false;
}

void ArtboardTextEditor::moveCaretToEnd()
{
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
}

void ArtboardTextEditor::selectWordAt(const QPointF& pointInBox)
{
    const CanvasElement* e = element();
    if (!e || e->content.isEmpty())
        return;
    // Laid out as the field shows it, the point less the insets gives the character.
    const artboard::TextBlock block = artboard::layOutElement(*e, false);
    const QPointF origin = artboard::textOrigin(*e, block);
    const int index = artboard::cursorPositionAt(block, pointInBox - origin);
    const auto [start, end] = artboard::wordRangeAt(e->content, index);
    // An empty range leaves the caret where it was.
    if (start == end)
        return;
    QTextCursor c(document());
    c.setPosition(int(start));
    c.setPosition(int(end), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void ArtboardTextEditor::onTextChanged()
{
    if (m_updating)
        return;
    CanvasElement* e = element();
    if (!e)
        return;
    // Format changes emit the signal too; equal text means there is nothing to store.
    const QString text = contentText();
    if (text == e->content)
        return;
    const qint64 caret = textCursor().selectionStart();
    m_canvas.applyTextChange(m_elementId, text, caret);
    m_updating = true;
    // The highlighter already ran during the edit, while the element still held the old text and
    // spans, so it has to run again.
    m_highlighter->rehighlight();
    m_updating = false;
    updateGeometryForText();
}

} // namespace orbek
