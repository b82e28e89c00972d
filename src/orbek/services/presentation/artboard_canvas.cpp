/*
 * Keeps the open slide's elements on an editable canvas: stored maps become element objects on
 * load and are turned back into maps on save. Elements live behind owning pointers in paint order,
 * and text controllers, the selection and the element being edited refer to them by id. A command
 * typically records a snapshot, changes the elements, then emits changed() and editCompleted().
 * The snapshot has to come first, because undo brings back whatever it captured. Typing works
 * differently: its snapshot is set aside when editing begins and reaches the undo stack with the
 * first real change.
 */
#include "orbek/services/presentation/artboard_canvas.h"

#include "common/log_categories.h"
#include "orbek/utils/rich_text_spans.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

// Both prefixes draw their numbers from the one counter in freeId, so an "elem_" id and a
// "slide_text_" id made in a row carry different numbers.
const QString kElementPrefix = QStringLiteral("elem_");
const QString kSlideTextPrefix = QStringLiteral("slide_text_");

bool isScriptural(const QString& slideType)
{
    return slideType == QLatin1String("scriptural");
}

} // namespace

// The scale source and the measurer get defaults here, so a slide can be loaded and elements
// measured before either setter has been called.
ArtboardCanvas::ArtboardCanvas(QObject* parent)
    : QObject(parent), m_quickTextScale([] { return kDefaultQuickTextScale; }),
      m_measurer(artboard::defaultTextMeasurer())
{
}

ArtboardCanvas::~ArtboardCanvas() = default;

// ---------------------------------------------------------------------------------------------
// The canvas

CanvasElement* ArtboardCanvas::elementAt(int index) const
{
    // A negative index is turned away before the cast to size_t, which would otherwise make it a
    // huge one.
    return index >= 0 && index < elementCount() ? m_elements[std::size_t(index)].get() : nullptr;
}

CanvasElement* ArtboardCanvas::element(const QString& id) const
{
    const int i = indexOf(id);
    return i < 0 ? nullptr : m_elements[std::size_t(i)].get();
}

int ArtboardCanvas::indexOf(const QString& id) const
{
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        if (m_elements[i]->id == id)
            return int(i);
    return -1;
}

QList<CanvasElement*> ArtboardCanvas::elements() const
{
    QList<CanvasElement*> out;
    out.reserve(qsizetype(m_elements.size()));
    for (const auto& e : m_elements)
        out.push_back(e.get());
    return out;
}

// Walks the canvas, not the selection, so the result is in paint order and selected ids without an
// element drop out. The list is a separate copy of the pointers, so callers may append elements
// while going through it.
QList<CanvasElement*> ArtboardCanvas::selectedElements() const
{
    QList<CanvasElement*> out;
    for (const auto& e : m_elements)
        if (m_selectedIds.contains(e->id))
            out.push_back(e.get());
    return out;
}

// Looks at the first selected id alone: if no element has it the result is null, even when later
// ids do have elements.
CanvasElement* ArtboardCanvas::firstSelectedElement() const
{
    if (m_selectedIds.isEmpty())
        return nullptr;
    return element(m_selectedIds.first());
}

void ArtboardCanvas::selectOnly(const QString& id)
{
    m_selectedIds = QStringList{id};
    emit changed();
}

// Keeps the order of the ids and drops repeats, so a, b, a becomes a, b. The order matters because
// the first id is the one that restack, copy and cut act on. Ids are not checked against the
// canvas.
void ArtboardCanvas::setSelection(const QStringList& ids)
{
    m_selectedIds.clear();
    for (const QString& id : ids)
        if (!m_selectedIds.contains(id))
            m_selectedIds.push_back(id);
    emit changed();
}

void ArtboardCanvas::clearSelection()
{
    m_selectedIds.clear();
    emit changed();
}

RichTextEditingController* ArtboardCanvas::textController(const QString& id) const
{
    const auto it = m_controllers.constFind(id);
    return it == m_controllers.constEnd() ? nullptr : it->get();
}

bool ArtboardCanvas::idInUse(const QString& id) const
{
    if (indexOf(id) >= 0)
        return true;
    // Held-back maps count as well: they are written into the slide again on save, so a new
    // element with the same id would leave the slide holding it twice.
    for (const HeldMap& held : m_heldBack) {
        const auto it = held.map.find("id");
        if (it != held.map.end() && it->is_string() && json::toQString(it->get<std::string>()) == id)
            return true;
    }
    return false;
}

// Counts up until prefix plus number is unused. With the counter at 4 and elem_5 taken, the result
// is elem_6 and the counter stays at 6. The counter only goes up, also across slides and undo, so
// a number that was passed over is not tried again.
QString ArtboardCanvas::freeId(const QString& prefix)
{
    QString id;
    do {
        ++m_elementCounter;
        id = prefix + QString::number(m_elementCounter);
    } while (idInUse(id));
    return id;
}

QString ArtboardCanvas::nextElementId()
{
    return freeId(kElementPrefix);
}

// The controller keeps a pointer to the element, so the element must already be at its final
// address, as appendElement ensures. A controller already filed under the same id is replaced.
void ArtboardCanvas::registerElement(CanvasElement* element)
{
    if (!element)
        return;
    m_controllers.insert(element->id, std::make_shared<RichTextEditingController>(element->content, element));
}

// Puts the element on the heap before a controller is bound to it. Growing or reordering the
// vector then moves only the owning pointers, and element addresses handed out earlier stay valid
// until that element is removed.
CanvasElement* ArtboardCanvas::appendElement(CanvasElement element)
{
    m_elements.push_back(std::make_unique<CanvasElement>(std::move(element)));
    CanvasElement* added = m_elements.back().get();
    registerElement(added);
    return added;
}

// Clears every trace of the id: elements, controller, selection entry and editing state. It takes
// no snapshot and does not emit changed(); the calling command does both. The media signal goes
// out first, while the element can still be looked up.
void ArtboardCanvas::removeAllWithId(const QString& id)
{
    emit mediaElementRemoved(id);
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(), [&](const auto& e) { return e->id == id; }),
                     m_elements.end());
    m_controllers.remove(id);
    m_selectedIds.removeAll(id);
    if (m_editingElementId == id)
        m_editingElementId.reset();
}

// Controllers let go of their elements before the elements are destroyed, so none is left pointing
// at freed memory. The held-back maps and both history stacks are kept, since undo and redo pass
// through here too; loadSlideToCanvas clears those itself.
void ArtboardCanvas::clearCanvas()
{
    for (const auto& controller : std::as_const(m_controllers))
        controller->setElement(nullptr);
    m_controllers.clear();
    m_elements.clear();
    m_selectedIds.clear();
    m_editingElementId.reset();
    m_typingSnapshot.reset();
}

// Uses up an id on each call, even when the copy only goes to the clipboard. Crop mode is switched
// off because the copy is not the element being edited.
CanvasElement ArtboardCanvas::cloneElement(const CanvasElement& element, const std::optional<QPointF>& offsetBy)
{
    CanvasElement copy = element; // spans are values: the copy shares none
    copy.id = nextElementId();
    copy.position = element.position + offsetBy.value_or(QPointF());
    copy.isCropping = false;
    return copy;
}

// Looks the slide up by id on every call instead of keeping a pointer. The result is null when the
// canvas is detached or no locator is set, and callers then leave the slide alone.
SlideData* ArtboardCanvas::openSlide() const
{
    if (!m_editingSlideId || !m_locator)
        return nullptr;
    return m_locator(*m_editingSlideId);
}

// ---------------------------------------------------------------------------------------------
// Slide and canvas

void ArtboardCanvas::loadSlideToCanvas(const SlideData& slide)
{
    // Copied first: saving the previous slide must not touch what is being loaded.
    const QString slideId = slide.id;
    const QString content = slide.content;
    const std::vector<Json> maps = slide.elements;

    // This must come before the id changes and the canvas is emptied, because the save finds its
    // target through m_editingSlideId and reads m_elements. Loading the slide that is already open
    // saves nothing: the given slide replaces what is on the canvas.
    if (m_editingSlideId && *m_editingSlideId != slideId)
        saveCanvasToSlide();
    m_editingSlideId = slideId;
    clearCanvas();
    m_heldBack.clear();
    m_undoStack.clear();
    m_redoStack.clear();
    emit mediaPlayersReset();

    if (!maps.empty()) {
        for (std::size_t i = 0; i < maps.size(); ++i) {
            // Moves once for each stored map, readable or not. It is only a head start for new
            // ids; freeId still tests each candidate.
            ++m_elementCounter;
            QString error;
            std::optional<CanvasElement> element = CanvasElement::tryFromMap(maps[i], &error);
            if (!element) {
                qCWarning(lcPresentation).noquote()
                    << "[ArtboardCanvas] Element kept as stored, it could not be read: " + error;
                // The index is the place in the full stored list, counting unreadable maps too,
                // which is what saveCanvasToSlide needs to put the map back.
                m_heldBack.push_back(HeldMap{i, maps[i]});
                continue;
            }
            // Must run before appendElement, which would otherwise replace the earlier element's
            // controller with one bound to this element.
            if (indexOf(element->id) >= 0) {
                const QString fresh = nextElementId();
                qCWarning(lcPresentation).noquote() << "[ArtboardCanvas] Element id " + element->id +
                                                           " is used twice on the slide; the later one is " + fresh;
                element->id = fresh;
            }
            const CanvasElement* added = appendElement(std::move(*element));
            if (added->isMedia() && added->imagePath)
                emit mediaElementLoaded(added->id, *added->imagePath, added->isVideo(), added->mediaLoop,
                                        added->mediaVolume);
        }
        emit changed();
        return;
    }
    if (content.isEmpty()) {
        emit changed();
        return;
    }
    // A slide with text but no element maps gets one element filling the artboard in place of the
    // text. Nothing is written to the slide here; the next save stores the element as a map.
    CanvasElement text(freeId(kSlideTextPrefix), true, QPointF(0, 0),
                       QSizeF(artboard::kCanvasWidth, artboard::kCanvasHeight));
    text.fitToBox = true;
    text.content = content;
    text.fontSize = m_quickTextScale ? m_quickTextScale() : kDefaultQuickTextScale;
    text.isBold = true;
    text.textColor = 0xFFFFFFFF;
    text.textAlign = QStringLiteral("center");
    appendElement(std::move(text));
    emit changed();
}

// Works on maps rather than elements, so it also reads the text of held-back maps when saving.
// Texts "A", "" and "B" give "A" and "B" on two lines, with no blank line for the empty one.
QString ArtboardCanvas::contentOf(const std::vector<Json>& maps, const QString& slideType)
{
    QStringList parts;
    for (const Json& map : maps) {
        if (!map.is_object())
            continue;
        const auto id = map.find("id");
        if (isScriptural(slideType) && id != map.end() && id->is_string() && id->get<std::string>() == "scripture_ref")
            continue;
        const auto text = map.find("content");
        if (text != map.end() && text->is_string() && !text->get_ref<const std::string&>().empty())
            parts.push_back(json::toQString(text->get<std::string>()));
    }
    return parts.join(QLatin1Char('\n'));
}

void ArtboardCanvas::saveCanvasToSlide()
{
    SlideData* slide = openSlide();
    if (!slide)
        return;
    // Text still in the open field may not have reached the element yet, so it is fetched from the
    // controller before the maps are built.
    if (m_editingElementId) {
        CanvasElement* edited = element(*m_editingElementId);
        RichTextEditingController* controller = textController(*m_editingElementId);
        if (edited && controller)
            edited->content = controller->text();
    }
    std::vector<Json> maps;
    maps.reserve(m_elements.size() + m_heldBack.size());
    for (const auto& e : m_elements)
        maps.push_back(e->toMap());
    // Maps that could not be read go back to their places, unchanged.
    for (const HeldMap& held : m_heldBack)
        maps.insert(maps.begin() + std::ptrdiff_t(std::min(held.index, maps.size())), held.map);
    QString content = contentOf(maps, slide->slideType);
    // Compared before the new values are moved into the slide. An unchanged save therefore emits
    // nothing, and calling this repeatedly does not mark the slide's card as out of date.
    const bool differs = content != slide->content || maps != slide->elements;
    slide->content = std::move(content);
    slide->elements = std::move(maps);
    if (differs)
        emit slideWritten(slide->id);
}

// ---------------------------------------------------------------------------------------------
// History

ArtboardCanvas::Snapshot ArtboardCanvas::snapshot() const
{
    Snapshot out;
    out.reserve(m_elements.size());
    for (const auto& e : m_elements)
        out.push_back(e->toMap());
    return out;
}

// Drops the oldest entries beyond the depth, so the 21st snapshot pushes out the first. Redo is
// emptied because its states followed from a canvas that has now been changed in another way.
void ArtboardCanvas::pushUndo(Snapshot snapshot)
{
    m_undoStack.push_back(std::move(snapshot));
    while (int(m_undoStack.size()) > kHistoryDepth)
        m_undoStack.erase(m_undoStack.begin());
    m_redoStack.clear();
}

void ArtboardCanvas::saveSnapshot()
{
    pushUndo(snapshot());
}

// The current canvas goes onto the redo stack before it is replaced, otherwise redo would have
// nothing to return to. The restore also ends the selection and any in-place editing, through
// clearCanvas.
void ArtboardCanvas::undo()
{
    if (m_undoStack.empty())
        return;
    m_redoStack.push_back(snapshot());
    Snapshot previous = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    restoreSnapshot(previous);
    emit editCompleted();
}

void ArtboardCanvas::redo()
{
    if (m_redoStack.empty())
        return;
    // Pushed directly and not through pushUndo, which would empty the redo stack that is about to
    // be read.
    m_undoStack.push_back(snapshot());
    Snapshot next = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    restoreSnapshot(next);
    emit editCompleted();
}

void ArtboardCanvas::restoreSnapshot(const Snapshot& snapshot)
{
    clearCanvas();
    for (const Json& map : snapshot) {
        QString error;
        std::optional<CanvasElement> element = CanvasElement::tryFromMap(map, &error);
        if (!element) { // snapshots are written by toMap; this would be a fault of the reader
            qCWarning(lcPresentation).noquote()
                << "[ArtboardCanvas] Element of the history could not be read: " + error;
            continue;
        }
        appendElement(std::move(*element));
    }
    emit changed();
}

// Writes pending work of the element being edited into it, but leaves m_editingElementId set;
// callers reset or replace it afterwards. Nothing happens if that element has left the canvas.
// Leaving crop mode saves the slide without adding an undo step.
void ArtboardCanvas::commitEditing()
{
    if (!m_editingElementId)
        return;
    CanvasElement* edited = element(*m_editingElementId);
    if (!edited)
        return;
    if (edited->isImage() && edited->isCropping) {
        edited->isCropping = false;
        saveCanvasToSlide();
        emit editCompleted();
        return;
    }
    RichTextEditingController* controller = textController(edited->id);
    if (controller && controller->text() != edited->content) {
        // The canvas as it was when editing began, or as it is now: the text is all that changes.
        if (m_typingSnapshot)
            flushTypingSnapshot();
        else
            saveSnapshot();
        edited->content = controller->text();
        emit editCompleted();
    }
}

void ArtboardCanvas::deselectAll()
{
    // Must come first: it needs both the editing id and the typing snapshot that the next lines
    // discard.
    commitEditing();
    m_editingElementId.reset();
    m_typingSnapshot.reset();
    m_selectedIds.clear();
    emit changed();
}

// ---------------------------------------------------------------------------------------------
// Commands

void ArtboardCanvas::align(Align alignment)
{
    const QList<CanvasElement*> selected = selectedElements();
    if (selected.size() < 2)
        return;
    saveSnapshot();
    // All boxes are measured before anything moves, so each element is placed against the original
    // extent of the selection and not against one already shifted.
    std::vector<QRectF> boxes;
    for (const CanvasElement* e : selected)
        boxes.push_back(boundsOf(*e));
    double minX = selected.first()->position.x(), minY = selected.first()->position.y();
    double minLeft = boxes[0].left(), maxRight = boxes[0].right(), minTop = boxes[0].top(),
           maxBottom = boxes[0].bottom();
    for (qsizetype i = 0; i < selected.size(); ++i) {
        minX = std::min(minX, selected[i]->position.x());
        minY = std::min(minY, selected[i]->position.y());
        minLeft = std::min(minLeft, boxes[std::size_t(i)].left());
        maxRight = std::max(maxRight, boxes[std::size_t(i)].right());
        minTop = std::min(minTop, boxes[std::size_t(i)].top());
        maxBottom = std::max(maxBottom, boxes[std::size_t(i)].bottom());
    }
    for (qsizetype i = 0; i < selected.size(); ++i) {
        CanvasElement& e = *selected[i];
        const QRectF& box = boxes[std::size_t(i)];
        // Left and Top use the smallest stored position, the other cases the measured boxes. For
        // CenterH, boxes spanning 0 to 100 and 300 to 500 have their common centre at 250, so the
        // elements go to x 200 and 150.
        switch (alignment) {
        case Align::Left:
            e.position.setX(minX);
            break;
        case Align::CenterH:
            e.position.setX((minLeft + maxRight) / 2 - box.width() / 2);
            break;
        case Align::Right:
            e.position.setX(maxRight - box.width());
            break;
        case Align::Top:
            e.position.setY(minY);
            break;
        case Align::MiddleV:
            e.position.setY((minTop + maxBottom) / 2 - box.height() / 2);
            break;
        case Align::Bottom:
            e.position.setY(maxBottom - box.height());
            break;
        }
    }
    emit changed();
    emit editCompleted();
}

void ArtboardCanvas::alignToArtboard(Align alignment)
{
    const QList<CanvasElement*> selected = selectedElements();
    if (selected.isEmpty())
        return;
    saveSnapshot();
    for (CanvasElement* e : selected) {
        const QRectF box = boundsOf(*e);
        switch (alignment) {
        case Align::Left:
            e->position.setX(0);
            break;
        case Align::CenterH:
            e->position.setX((artboard::kCanvasWidth - box.width()) / 2);
            break;
        case Align::Right:
            e->position.setX(artboard::kCanvasWidth - box.width());
            break;
        case Align::Top:
            e->position.setY(0);
            break;
        case Align::MiddleV:
            e->position.setY((artboard::kCanvasHeight - box.height()) / 2);
            break;
        case Align::Bottom:
            e->position.setY(artboard::kCanvasHeight - box.height());
            break;
        }
    }
    emit changed();
    emit editCompleted();
}

// Keeps the first element in place and spreads the others with equal gaps up to the far edge of
// the last one, in order of position. The sort is stable, so elements at the same coordinate keep
// their paint order.
void ArtboardCanvas::distribute(Qt::Orientation orientation)
{
    QList<CanvasElement*> selected = selectedElements();
    if (selected.size() < 3)
        return;
    saveSnapshot();
    const bool horizontal = orientation == Qt::Horizontal;
    auto coord = [&](const CanvasElement* e) { return horizontal ? e->position.x() : e->position.y(); };
    std::stable_sort(selected.begin(), selected.end(),
                     [&](const CanvasElement* a, const CanvasElement* b) { return coord(a) < coord(b); });
    std::vector<QRectF> boxes;
    double total = 0;
    for (const CanvasElement* e : selected) {
        boxes.push_back(boundsOf(*e));
        total += horizontal ? boxes.back().width() : boxes.back().height();
    }
    const double first = horizontal ? boxes.front().left() : boxes.front().top();
    const double last = horizontal ? boxes.back().right() : boxes.back().bottom();
    // Widths 100, 50 and 100 between 0 and 400 leave 150 for two gaps of 75, so the elements start
    // at 0, 175 and 300. If the sizes add up to more than the span, the gap is negative and
    // neighbours overlap by equal amounts.
    const double gap = ((last - first) - total) / double(selected.size() - 1);
    double running = first;
    for (qsizetype i = 0; i < selected.size(); ++i) {
        if (horizontal)
            selected[i]->position.setX(running);
        else
            selected[i]->position.setY(running);
        running += (horizontal ? boxes[std::size_t(i)].width() : boxes[std::size_t(i)].height()) + gap;
    }
    emit changed();
    emit editCompleted();
}

void ArtboardCanvas::restack(Restack move)
{
    if (m_selectedIds.isEmpty())
        return;
    saveSnapshot();
    const int i = indexOf(m_selectedIds.first());
    const int last = elementCount() - 1;
    int to = i;
    if (i >= 0) {
        switch (move) {
        case Restack::ToFront:
            to = last;
            break;
        case Restack::Forward:
            to = std::min(i + 1, last);
            break;
        case Restack::Backward:
            to = std::max(i - 1, 0);
            break;
        case Restack::ToBack:
            to = 0;
            break;
        }
    }
    if (i >= 0 && to != i) {
        // The target index holds for the list after the removal. In A, B, C, D, bringing B to the
        // front takes it out and inserts at 3, which is the end of A, C, D. Moving one step
        // forward inserts at 2 and gives A, C, B, D.
        auto taken = std::move(m_elements[std::size_t(i)]);
        m_elements.erase(m_elements.begin() + i);
        m_elements.insert(m_elements.begin() + to, std::move(taken));
    }
    emit changed();
    emit editCompleted();
}

void ArtboardCanvas::copyElement()
{
    if (const CanvasElement* first = firstSelectedElement())
        m_clipboard = cloneElement(*first);
}

void ArtboardCanvas::cutElement()
{
    if (m_selectedIds.isEmpty())
        return;
    saveSnapshot();
    if (const CanvasElement* first = firstSelectedElement()) {
        // The id is copied and the clipboard filled first, because removeAllWithId destroys the
        // element that first points to.
        const QString id = first->id;
        m_clipboard = cloneElement(*first);
        removeAllWithId(id);
    }
    emit changed();
    emit editCompleted();
}

void ArtboardCanvas::pasteElement()
{
    if (!m_clipboard)
        return;
    saveSnapshot();
    // Each paste uses two ids, one for the element on the canvas and one for the clipboard's new
    // copy. From a copied element at 100, 100 the pastes land at 120, 120 and then 140, 140.
    CanvasElement* added = appendElement(cloneElement(*m_clipboard, QPointF(kPasteOffset, kPasteOffset)));
    m_selectedIds = QStringList{added->id};
    m_editingElementId.reset();
    m_typingSnapshot.reset();
    m_clipboard = cloneElement(*added); // the next paste lands another 20, 20 further on
    emit changed();
    emit editCompleted();
}

// Records no snapshot, emits nothing and leaves the selection on the originals; those steps are up
// to the caller.
QStringList ArtboardCanvas::duplicateSelectedOnCanvas()
{
    QStringList ids;
    for (const CanvasElement* e : selectedElements()) {
        CanvasElement* copy = appendElement(cloneElement(*e, QPointF(0, 0)));
        ids.push_back(copy->id);
    }
    return ids;
}

void ArtboardCanvas::deleteSelectedElement()
{
    if (m_selectedIds.isEmpty())
        return;
    saveSnapshot();
    // A copy, because removeAllWithId takes ids out of m_selectedIds during the loop.
    const QStringList ids = m_selectedIds;
    for (const QString& id : ids)
        removeAllWithId(id);
    m_editingElementId.reset();
    m_typingSnapshot.reset();
    m_selectedIds.clear();
    emit changed();
    saveCanvasToSlide();
    emit editCompleted();
}

CanvasElement* ArtboardCanvas::createTextElement(const QPointF& position, const std::optional<QSizeF>& size)
{
    // Pending text of another element is committed first, so it becomes its own undo step and is
    // part of the snapshot taken next.
    commitEditing();
    saveSnapshot();
    const QString id = nextElementId();
    // Both sides must be larger than 10: a size of 300 x 10 still gives point text at the default
    // size.
    const bool area = size && size->width() > 10 && size->height() > 10;
    CanvasElement text(id, area, position, area ? *size : QSizeF(200, 40));
    CanvasElement* added = appendElement(std::move(text));
    m_selectedIds = QStringList{id};
    m_editingElementId = id;
    m_typingSnapshot.reset(); // the snapshot above already covers the new element and what is typed into it
    m_view.setTool(ArtboardTool::Cursor);
    emit changed();
    emit editCompleted();
    return added;
}

CanvasElement* ArtboardCanvas::addImageElement(const QString& localPath)
{
    commitEditing();
    saveSnapshot();
    const QString id = nextElementId();
    if (localPath.isEmpty() || !QFileInfo(localPath).isFile())
        return nullptr;
    QImageReader reader(localPath);
    reader.setAutoTransform(true);
    // The size usually comes from the file's header without decoding the picture. Auto-transform
    // applies to read() but not to size(), hence the swap below for quarter turns; a 4000 x 3000
    // picture turned by 90 or 270 degrees counts as 3000 x 4000. The decoded fallback is already
    // upright.
    QSize pixels = reader.size();
    if (!pixels.isValid()) {
        const QImage decoded = reader.read();
        pixels = decoded.size();
    } else if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        pixels.transpose(); // the picture is shown turned upright
    }
    if (pixels.isEmpty()) {
        qCWarning(lcPresentation).noquote() << "[ArtboardCanvas] Image could not be decoded: " + localPath;
        return nullptr;
    }
    // Width is limited first, then height, keeping the proportions. 1800 x 1600 becomes 900 x 800
    // and then 787.5 x 700. The second step only shrinks the width, so the first limit still
    // holds, and smaller pictures are not enlarged.
    double w = pixels.width(), h = pixels.height();
    if (w > 900) {
        h = h * 900 / w;
        w = 900;
    }
    if (h > 700) {
        w = w * 700 / h;
        h = 700;
    }
    CanvasElement image(id, true, QPointF((artboard::kCanvasWidth - w) / 2, (artboard::kCanvasHeight - h) / 2),
                        QSizeF(w, h));
    image.type = QStringLiteral("image");
    image.imagePath = localPath;
    CanvasElement* added = appendElement(std::move(image));
    m_selectedIds = QStringList{id};
    m_editingElementId.reset();
    m_typingSnapshot.reset();
    m_view.setTool(ArtboardTool::Cursor);
    emit changed();
    saveCanvasToSlide();
    emit editCompleted();
    return added;
}

CanvasElement* ArtboardCanvas::addFullArtboardText(const QString& text, double fontSize, const QString& fontFamily)
{
    commitEditing();
    saveSnapshot();
    CanvasElement element(nextElementId(), true, QPointF(0, 0),
                          QSizeF(artboard::kCanvasWidth, artboard::kCanvasHeight));
    element.content = text;
    element.type = QStringLiteral("text");
    element.fitToBox = true;
    element.fontSize = fontSize;
    element.textColor = 0xFFFFFFFF;
    element.fontFamily = fontFamily;
    element.isBold = true;
    element.textAlign = QStringLiteral("center");
    CanvasElement* added = appendElement(std::move(element));
    m_selectedIds = QStringList{added->id};
    m_editingElementId.reset();
    m_typingSnapshot.reset();
    saveCanvasToSlide();
    emit changed();
    emit editCompleted();
    return added;
}

// ---------------------------------------------------------------------------------------------
// Layers panel

void ArtboardCanvas::deleteElement(const QString& id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    // Taken after the index check, so an unknown id leaves no undo step.
    saveSnapshot();
    emit mediaElementRemoved(id);
    m_elements.erase(m_elements.begin() + index);
    if (indexOf(id) < 0) // the id's controller goes with its last element
        m_controllers.remove(id);
    m_selectedIds.removeAll(id);
    if (m_editingElementId == id) {
        m_editingElementId.reset();
        m_typingSnapshot.reset();
    }
    emit changed();
    saveCanvasToSlide();
    emit editCompleted();
}

void ArtboardCanvas::moveLayer(int oldRow, int newRow)
{
    const int n = elementCount();
    if (oldRow < 0 || oldRow >= n || newRow < 0 || newRow > n)
        return;
    // Taking the row out moves the rows below it up by one. A drop into the gap just above or just
    // below the row itself therefore ends with equal rows and changes nothing.
    if (oldRow < newRow)
        --newRow;
    if (oldRow == newRow)
        return;
    saveSnapshot();
    // Rows count from the front, elements from the back. With A, B, C, D the rows read D, C, B, A;
    // dragging row 0 to 3 gives newRow 2, from 3 and to 1, so the elements become A, D, B, C and
    // the rows C, B, D, A.
    const int from = n - 1 - oldRow;
    const int to = n - 1 - newRow;
    auto taken = std::move(m_elements[std::size_t(from)]);
    m_elements.erase(m_elements.begin() + from);
    m_elements.insert(m_elements.begin() + to, std::move(taken));
    emit changed();
    emit editCompleted();
}

// Adds no undo step of its own: no snapshot is taken before the flag changes.
void ArtboardCanvas::toggleVisibility(const QString& id)
{
    CanvasElement* e = element(id);
    if (!e)
        return;
    e->isVisible = !e->isVisible;
    emit changed();
    emit editCompleted();
}

// ---------------------------------------------------------------------------------------------
// In-place editing

void ArtboardCanvas::beginEditing(const QString& id)
{
    CanvasElement* e = element(id);
    if (!e)
        return;
    // Must run before the id and the typing snapshot are replaced, since the commit uses both to
    // finish the previous element.
    if (m_editingElementId && *m_editingElementId != id)
        commitEditing();
    m_selectedIds = QStringList{id};
    m_editingElementId = id;
    m_typingSnapshot.reset();
    if (e->isImage()) {
        e->isCropping = true;
        if (!e->cropRect)
            e->cropRect = CropRect{};
    } else if (!e->isMedia()) {
        // Only set aside, not pushed, so opening a text field and leaving it unchanged adds no
        // undo step.
        m_typingSnapshot = snapshot();
    }
    emit changed();
}

void ArtboardCanvas::beginTextEditing(const QString& id)
{
    const CanvasElement* e = element(id);
    if (!e || e->isImage())
        return;
    beginEditing(id);
}

void ArtboardCanvas::flushTypingSnapshot()
{
    if (m_typingSnapshot) {
        // Moving the value out still leaves the optional engaged, so the reset is what stops later
        // keystrokes of the same session from pushing a second entry.
        pushUndo(std::move(*m_typingSnapshot));
        m_typingSnapshot.reset();
    }
}

void ArtboardCanvas::applyTextChange(const QString& id, const QString& newText, qint64 caret)
{
    CanvasElement* e = element(id);
    if (!e || e->content == newText)
        return;
    flushTypingSnapshot();
    RichTextEditingController* controller = textController(id);
    // The spans are adjusted while the element still has its old text, because the edit is worked
    // out from the old and new texts together with the caret.
    if (controller && !e->richSpans.empty())
        richtext::adjustSpansForEdit(*e, e->content, newText, caret);
    e->content = newText;
    // When the change came from the controller itself it already has this text and is left alone;
    // only a change from elsewhere is passed on to it.
    if (controller && controller->text() != newText)
        controller->setText(newText);
    if (SlideData* slide = openSlide()) {
        // contentOf reads only id and content, so these small maps are enough to rebuild the plain
        // text on each change. The slide's stored element maps are not touched here;
        // saveCanvasToSlide rewrites those.
        std::vector<Json> maps;
        for (const auto& element : m_elements) {
            Json map = Json::object();
            map["id"] = json::toStd(element->id);
            map["content"] = json::toStd(element->content);
            maps.push_back(std::move(map));
        }
        QString content = contentOf(maps, slide->slideType);
        if (content != slide->content) {
            slide->content = std::move(content);
            emit slideWritten(slide->id);
        }
    }
    emit changed();
    emit editCompleted();
}

} // namespace orbek
