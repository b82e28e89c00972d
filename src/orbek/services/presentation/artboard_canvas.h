#pragma once

#include "common/json_read.h"
#include "orbek/models/canvas_element.h"
#include "orbek/models/slide_data.h"
#include "orbek/services/presentation/artboard_geometry.h"
#include "orbek/services/presentation/artboard_view_state.h"
#include "orbek/services/presentation/rich_text_editing_controller.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orbek {

// The slide open on the artboard as editable elements, and everything that changes them: loading a
// slide onto the canvas and saving the canvas back into it, the selection and the element in
// in-place editing, the element history (20 whole-canvas snapshots), the artboard commands (align,
// distribute, restack, the element clipboard, duplicate, delete, new text and image elements), the
// layers panel's operations and the typing of the in-place editor.
//
// Wiring (the presentation session does this):
// - setSlideLocator: finds the slide with an id (the first in the folders, else in the pre-roll
//   slides); saves write into it.
// - editCompleted(): emitted once for every completed change of the canvas (commands, undo and
//   redo, each change of the text being typed, the end of a move, resize or rotation, layer
//   visibility). Answer it with saveCanvasToSlide() and the tab's auto-save, so every edit reaches
//   the document.
// - changed(): anything the artboard shows changed (repaint; the layers panel rebuilds).
// - mediaPlayersReset() when a slide is loaded (release every editor player), mediaElementLoaded()
//   for each video or audio element with a file (make its player), mediaElementRemoved() for each
//   element deleted or cut (release its player if it has one).
//
// Element ids are unique on the canvas: a new id skips every counter value whose "elem_" id is in
// use (on the canvas or in a held-back map), and a stored slide holding one id twice gets a fresh id
// for the later element when it is loaded.
//
// A stored element map that cannot be read (a value of the wrong kind) is held back as it is: it is
// not shown, and every save writes it back unchanged at its place in the slide's list.
class ArtboardCanvas : public QObject
{
    Q_OBJECT
public:
    using Snapshot = std::vector<Json>;
    using SlideLocator = std::function<SlideData*(const QString& slideId)>;

    static constexpr int kHistoryDepth = 20;
    static constexpr double kPasteOffset = 20;
    static constexpr int kDefaultQuickTextScale = 160;

    enum class Align
    {
        Left,
        CenterH,
        Right,
        Top,
        MiddleV,
        Bottom,
    };
    enum class Restack
    {
        ToFront,
        Forward,
        Backward,
        ToBack,
    };

    explicit ArtboardCanvas(QObject* parent = nullptr);
    ~ArtboardCanvas() override;

    void setSlideLocator(SlideLocator locator) { m_locator = std::move(locator); }
    // The font size of the text element that stands for a slide without elements.
    void setQuickTextScaleSource(std::function<int()> source) { m_quickTextScale = std::move(source); }
    void setTextMeasurer(artboard::TextMeasurer measurer) { m_measurer = std::move(measurer); }
    const artboard::TextMeasurer& textMeasurer() const { return m_measurer; }
    // Bounds as the commands and the pointer measure them.
    QRectF boundsOf(const CanvasElement& element) const { return artboard::elementBounds(element, m_measurer); }

    ArtboardViewState& viewState() { return m_view; }
    const ArtboardViewState& viewState() const { return m_view; }

    // --- The canvas
    const std::optional<QString>& editingSlideId() const { return m_editingSlideId; }
    // Detaches the canvas from its slide: the elements stay shown, saves write nothing until the next load.
    void detach() { m_editingSlideId.reset(); }

    int elementCount() const { return int(m_elements.size()); }
    CanvasElement* elementAt(int index) const;
    CanvasElement* element(const QString& id) const; // the first with that id
    int indexOf(const QString& id) const;            // -1 when absent
    QList<CanvasElement*> elements() const;          // paint order, back first

    const QStringList& selectedElementIds() const { return m_selectedIds; }
    bool isSelected(const QString& id) const { return m_selectedIds.contains(id); }
    QList<CanvasElement*> selectedElements() const; // paint order
    CanvasElement* firstSelectedElement() const;    // the first id selected that is on the canvas
    void selectOnly(const QString& id);
    void setSelection(const QStringList& ids);
    void clearSelection();

    const std::optional<QString>& editingElementId() const { return m_editingElementId; }
    int elementCounter() const { return m_elementCounter; }
    RichTextEditingController* textController(const QString& id) const;
    int textControllerCount() const { return int(m_controllers.size()); }
    int undoDepth() const { return int(m_undoStack.size()); }
    int redoDepth() const { return int(m_redoStack.size()); }
    const std::optional<CanvasElement>& elementClipboard() const { return m_clipboard; }
    // Stored maps that could not be read, with their places in the slide's list.
    int heldBackCount() const { return int(m_heldBack.size()); }

    // --- Slide and canvas
    void loadSlideToCanvas(const SlideData& slide);
    void saveCanvasToSlide();
    // The slide's plain text from element maps: their non-empty texts joined by line feeds, without
    // the reference line of a scriptural slide.
    static QString contentOf(const std::vector<Json>& maps, const QString& slideType);

    // Files a new text controller (text = content, bound to the element) under the element's id.
    void registerElement(CanvasElement* element);
    // A copy under a new "elem_" id, moved by offsetBy; not on the canvas, no controller.
    CanvasElement cloneElement(const CanvasElement& element, const std::optional<QPointF>& offsetBy = std::nullopt);

    // --- History
    Snapshot snapshot() const;
    void saveSnapshot();
    void undo();
    void redo();
    void restoreSnapshot(const Snapshot& snapshot);
    // Ends in-place editing or crop mode (committing what is left) and clears the selection.
    void deselectAll();

    // --- Commands
    void align(Align alignment);                  // 2 or more selected
    void alignToArtboard(Align alignment);        // 1 or more
    void distribute(Qt::Orientation orientation); // 3 or more
    void restack(Restack move);                   // the first selected element
    void copyElement();
    void cutElement();
    void pasteElement();
    // Copies of the selected elements in front, at the same places; the ids of the copies.
    QStringList duplicateSelectedOnCanvas();
    void deleteSelectedElement();
    // An empty text element, selected and in in-place editing: area text when size is larger than
    // 10 x 10, else point text of 200 x 40. Sets the tool back to the cursor.
    CanvasElement* createTextElement(const QPointF& position, const std::optional<QSizeF>& size = std::nullopt);
    // An image element for a file already copied next to the document, fitted into 900 x 700 and
    // centred; nothing when the file is missing or cannot be decoded.
    CanvasElement* addImageElement(const QString& localPath);
    // Quick Text on an open slide: a full-artboard text element in front, selected, then the canvas
    // is written into its slide.
    CanvasElement* addFullArtboardText(const QString& text, double fontSize, const QString& fontFamily);

    // --- Layers panel (row 0 is the frontmost element)
    void deleteElement(const QString& id);
    // newRow counts rows before the dragged row is taken out.
    void moveLayer(int oldRow, int newRow);
    void toggleVisibility(const QString& id);

    // --- In-place editing
    // Double-click: a text element opens its field, an image enters crop mode, a video or audio
    // element becomes the element in editing (no field).
    void beginEditing(const QString& id);
    // A click with the text tool on a text element.
    void beginTextEditing(const QString& id);
    // The field's text changed: the spans follow the edit, the element takes the text and the open
    // slide its rebuilt plain text. The first change of an editing session records the canvas as it
    // was when editing began, so typing is one undo step.
    void applyTextChange(const QString& id, const QString& newText, qint64 caret);

    // --- For gestures that change elements in place
    void notifyChanged() { emit changed(); }
    void completeEdit() { emit editCompleted(); }
    // The next free "elem_" id (bumps the counter).
    QString nextElementId();

signals:
    void changed();
    void editCompleted();
    // The open slide's text or elements were rewritten from the canvas (its grid card is out of date).
    void slideWritten(const QString& slideId);
    void mediaPlayersReset();
    void mediaElementLoaded(const QString& id, const QString& path, bool isVideo, bool loop, double volume);
    void mediaElementRemoved(const QString& id);

private:
    struct HeldMap
    {
        std::size_t index = 0; // place in the stored list
        Json map;
    };

    bool idInUse(const QString& id) const;
    QString freeId(const QString& prefix);
    CanvasElement* appendElement(CanvasElement element);
    void removeAllWithId(const QString& id);
    void clearCanvas();
    void commitEditing();
    void flushTypingSnapshot();
    void pushUndo(Snapshot snapshot);
    SlideData* openSlide() const;

    SlideLocator m_locator;
    std::function<int()> m_quickTextScale;
    artboard::TextMeasurer m_measurer;
    ArtboardViewState m_view;

    std::optional<QString> m_editingSlideId;
    std::vector<std::unique_ptr<CanvasElement>> m_elements;
    QStringList m_selectedIds;
    std::optional<QString> m_editingElementId;
    int m_elementCounter = 0;
    QHash<QString, std::shared_ptr<RichTextEditingController>> m_controllers;
    std::vector<Snapshot> m_undoStack;
    std::vector<Snapshot> m_redoStack;
    std::optional<Snapshot> m_typingSnapshot; // the canvas when in-place editing began
    std::optional<CanvasElement> m_clipboard;
    std::vector<HeldMap> m_heldBack;
};

} // namespace orbek
