#pragma once

#include "orbek/utils/rich_note_controller.h"

#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextEdit>

#include <vector>

namespace orbek {

class InscriptionController;

// Draws the note controller's styled runs over the editor's document, block by block.
class NoteRunHighlighter : public QSyntaxHighlighter
{
public:
    static constexpr quint32 textColor = 0xFFE4E4E7; // the note's plain text
    NoteRunHighlighter(QTextDocument* document, const RichNoteController& note);
    // Takes the controller's runs again and redraws.
    void refresh();

protected:
    void highlightBlock(const QString& text) override;

private:
    const RichNoteController& m_note;
    std::vector<NoteStyleRun> m_runs;
};

// The note's text field: mirrors the note controller (text, selection, styled runs), reports what
// the user types to the inscription controller, routes its keys through the inscription's key
// handler, and shows the slide badge of the highlight under the mouse.
class NoteEditor : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int textInset = 26; // 10 px margin around the field plus its 16 px inner margin
    static constexpr QColor placeholderColor{0x71, 0x71, 0x7A};

    NoteEditor(InscriptionController& inscription, QWidget* parent = nullptr);

    // Brings text, selection and styles in line with the controller.
    void syncFromController();
    void setNoteFontSize(double size);
    // The note offset at a point of the viewport, or -1 outside the text.
    int offsetAt(const QPoint& viewportPoint) const;
    // Where the badge of the hovered highlight is drawn (empty when none).
    QRect badgeRect() const;
    QString badgeText() const;
    // Ctrl+Enter, taken by the presentation tab before any other handler: the highlight under the
    // caret ends there (no line feed is typed).
    void detachHighlightAtCaret();

signals:
    // 50 ms after a click or a release over the field: the selection was checked.
    void selectionChecked();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void onTextChanged();
    void onSelectionMoved();
    void applyBlockFormat();
    void dimPlaceholder();

    InscriptionController& m_inscription;
    NoteRunHighlighter* m_highlighter;
    bool m_syncing = false;
    double m_fontSize = 11;
};

} // namespace orbek
