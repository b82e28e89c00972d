/*
 * Turns mouse, key and drag input on the slide grid into edits of the open item's slides list and
 * of the selection held by the session. Slides are looked up by id and handled as indices of the
 * full list; the tag filter only narrows which indices are shown. Deleting and moving save a
 * history snapshot before they touch the list, then notify through the session and trigger the
 * auto save. The selection set is changed in place through a reference, so a notify call has to
 * follow. View and drag state live here and are announced only when a value really changes.
 */
#include "orbek/services/presentation/slide_grid_controller.h"
#include "common/json_parse.h"

#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_clipboard.h"
#include "orbek/services/presentation/slide_history.h"
#include "orbek/services/presentation/slide_ids.h"

#include <algorithm>

namespace orbek {

namespace {

const QString kScriptural = QStringLiteral("scriptural");
const QString kSong = QStringLiteral("song");
const QString kBiblePrefix = QStringLiteral("bible_");

// One mark is enough: the group, the slide type or the id prefix. A scriptural slide tagged
// "Chorus" therefore passes both the Scripture filter and the "Chorus" filter.
bool isScriptureSlide(const SlideData& slide)
{
    return slide.group == SlideGridController::scriptureFilter || slide.slideType == kScriptural ||
           slide.id.startsWith(kBiblePrefix);
}

// Stores value in field; true when that changed it.
template <typename T> bool assignChanged(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

SlideGridController::SlideGridController(PresentationSession& session) : QObject(&session), m_session(session)
{
    // Signal connected to signal: the session's notifications are passed on to the grid's widgets
    // without a slot in between.
    connect(&session, &PresentationSession::selectionChanged, this, &SlideGridController::selectionChanged);
    connect(&session, &PresentationSession::slidesChanged, this, &SlideGridController::slidesChanged);
}

KeynoteItem* SlideGridController::item() const
{
    return m_session.currentItem();
}

// ---- view settings ---------------------------------------------------------------------------

void SlideGridController::setGridColumns(int columns)
{
    // Clamped before the comparison, so asking for 9 columns while 8 are set changes nothing and
    // emits nothing.
    columns = std::clamp(columns, kMinColumns, kMaxColumns);
    if (assignChanged(m_gridColumns, columns))
        emit viewChanged();
}

void SlideGridController::wheelColumns(double downwardDelta)
{
    // One column per call whatever the size of the delta: from 5, a delta of 120 gives 6 and a
    // delta of -120 gives 4.
    setGridColumns(m_gridColumns + (downwardDelta > 0 ? 1 : -1));
}

void SlideGridController::setViewMode(ViewMode mode)
{
    if (assignChanged(m_viewMode, mode))
        emit viewChanged();
}

void SlideGridController::setTagFilter(const std::optional<QString>& filter)
{
    if (!assignChanged(m_tagFilter, filter))
        return;
    emit viewChanged();
    emit slidesChanged(); // the shown list is another one
}

// ---- the shown list --------------------------------------------------------------------------

bool SlideGridController::passesFilter(const SlideData& slide, const QString& filter)
{
    if (filter == scriptureFilter)
        return isScriptureSlide(slide);
    // A slide without a group still fails here when its type or id marks it as scripture, so it is
    // listed under Scripture instead.
    if (filter == untaggedFilter)
        return slide.group.isEmpty() && slide.slideType != kScriptural && !slide.id.startsWith(kBiblePrefix);
    return slide.group == filter;
}

std::vector<int> SlideGridController::shownIndices() const
{
    // The values index the item's full slides list, not the shown list. If only slides 0, 2 and 5
    // pass the filter, the result is {0, 2, 5}, and position 1 stands for slide 2.
    std::vector<int> out;
    const KeynoteItem* open = item();
    if (!open)
        return out;
    out.reserve(open->slides.size());
    for (std::size_t i = 0; i < open->slides.size(); ++i) {
        if (!m_tagFilter || passesFilter(open->slides[i], *m_tagFilter))
            out.push_back(int(i));
    }
    return out;
}

// Searches the full list and ignores the filter, so hidden slides are found too. Returns -1 when
// no item is open or the id is not in it; callers must test for that before indexing.
int SlideGridController::indexInItem(const QString& slideId) const
{
    const KeynoteItem* open = item();
    if (!open)
        return -1;
    for (std::size_t i = 0; i < open->slides.size(); ++i) {
        if (open->slides[i].id == slideId)
            return int(i);
    }
    return -1;
}

// ---- card look -------------------------------------------------------------------------------

quint32 SlideGridController::cardColor(const SlideData& slide, quint32 slideColor, quint32 scriptureColor)
{
    // The order matters: a scriptural slide keeps the scripture colour even when it has a tag
    // colour. A tag colour of 0 counts as not set, and a song slide without a label falls through
    // to the default.
    if (slide.slideType == kScriptural)
        return scriptureColor;
    if (slide.tagColor != 0)
        return slide.tagColor;
    if (slide.slideType == kSong && !slide.label.isEmpty())
        return slide.color;
    return slideColor;
}

QString SlideGridController::footerLabel(const SlideData& slide)
{
    // A song slide returns its label even when that is empty, so its group is not looked at.
    if (slide.slideType == kSong)
        return slide.label;
    if (!slide.group.isEmpty())
        return slide.group;
    if (slide.slideType == kScriptural)
        return QStringLiteral("Scripture Slide");
    // "Blank" is not shown as a label; such a slide ends up with the plain "Slide" text.
    if (!slide.label.isEmpty() && slide.label != QLatin1String("Blank"))
        return slide.label;
    return QStringLiteral("Slide");
}

// ---- selection -------------------------------------------------------------------------------

const QSet<QString>& SlideGridController::selectedIds() const
{
    return m_session.selectedSlideIds();
}

void SlideGridController::clearSelection()
{
    setSelection({}, std::nullopt);
}

// ---- mouse -----------------------------------------------------------------------------------

void SlideGridController::clickSlide(const QString& slideId, bool shift, bool ctrl)
{
    KeynoteItem* open = item();
    const int clicked = indexInItem(slideId);
    if (!open || clicked < 0)
        return;
    // A reference to the session's own set, while the active id below is a copy and keeps its
    // value when the session's active slide changes.
    QSet<QString>& selected = m_session.selectedSlideIds();
    const std::optional<QString> active = m_session.selectedSlideId();

    // The active slide is the anchor and stays active, and the range is added to what is already
    // selected. With the anchor at shown position 1 and a click at position 4, positions 1 to 4
    // are added. Without an active slide, Shift alone acts as a plain click.
    if (shift && active) {
        const std::vector<int> shown = shownIndices();
        const auto at = [&](const QString& id) {
            return std::find_if(shown.begin(), shown.end(),
                                [&](int i) { return open->slides[std::size_t(i)].id == id; });
        };
        const auto from = at(*active);
        const auto to = at(slideId);
        // The anchor can be hidden by the filter, and then no range exists. Returning here also
        // keeps the loop below from dereferencing the end iterator.
        if (from == shown.end() || to == shown.end())
            return;
        // Works in both directions and includes both ends. It walks the shown indices, so slides
        // hidden between two shown ones are not selected.
        for (auto it = std::min(from, to); it <= std::max(from, to); ++it)
            selected.insert(open->slides[std::size_t(*it)].id);
        m_session.notifySelectionChanged();
        return;
    }
    if (ctrl) {
        // remove() returns true only if the id was in the set, so this one call both tests for and
        // undoes the selection. In the other branch the slide is added and the active slide stays
        // as it was.
        if (selected.remove(slideId)) {
            // Removing the active slide hands that role to the first shown slide that is still
            // selected, or to none if there is no such slide. Removing another slide leaves the
            // active one alone.
            if (active == slideId) {
                std::optional<QString> next;
                for (int i : shownIndices()) {
                    if (selected.contains(open->slides[std::size_t(i)].id)) {
                        next = open->slides[std::size_t(i)].id;
                        break;
                    }
                }
                m_session.setSelectedSlideId(next);
            }
        } else {
            selected.insert(slideId);
        }
        m_session.notifySelectionChanged();
        return;
    }
    selected = {slideId};
    m_session.setSelectedSlideId(slideId);
    emit preRollSelectionCleared();
    // With auto live on, a plain click also sends the slide live; Shift and Ctrl clicks have
    // returned before this point.
    if (m_session.autoLive())
        m_session.controller<LiveSlideController>().takeLive(open->slides[std::size_t(clicked)]);
    m_session.notifySelectionChanged();
}

// Sends no notification itself: callers must call notifySelectionChanged() after a true result, or
// listeners miss the change.
bool SlideGridController::selectAloneAndOpen(const QString& slideId)
{
    KeynoteItem* open = item();
    const int i = indexInItem(slideId);
    if (!open || i < 0)
        return false;
    m_session.selectedSlideIds() = {slideId};
    m_session.controller<SlideArtboardLink>().open(open->slides[std::size_t(i)]);
    m_session.setSelectedSlideId(slideId);
    return true;
}

void SlideGridController::doubleClickSlide(const QString& slideId)
{
    if (!selectAloneAndOpen(slideId))
        return;
    emit preRollSelectionCleared();
    m_session.notifySelectionChanged();
}

void SlideGridController::rightClickSlide(const QString& slideId)
{
    // An already selected slide leaves the selection untouched, so the context menu can act on
    // several selected slides at once.
    if (isSelected(slideId) || !selectAloneAndOpen(slideId))
        return;
    m_session.notifySelectionChanged();
}

void SlideGridController::clickEmptyArea()
{
    clearSelection();
}

// ---- keys ------------------------------------------------------------------------------------

bool SlideGridController::handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    // These keys are left to others: repeats of a held key, keys without an open item, and keys
    // pressed while an element is being edited, where Delete or Ctrl+C belong to that element.
    if (autoRepeat || !item() || m_session.controller<SlideArtboardLink>().isEditingElement())
        return false;
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool hasSelection = !selectedIds().isEmpty();
    SlideClipboard& clipboard = m_session.controller<SlideClipboard>();

    // Shift must be ruled out here, because Ctrl+Shift+Z means redo. The key counts as taken even
    // when there is nothing to undo.
    if (ctrl && key == Qt::Key_Z && !shift) {
        m_session.controller<SlideHistory>().undoSlides();
        return true;
    }
    if ((ctrl && key == Qt::Key_Z && shift) || (ctrl && key == Qt::Key_Y)) {
        m_session.controller<SlideHistory>().redoSlides();
        return true;
    }
    if (ctrl && key == Qt::Key_D && hasSelection) {
        clipboard.duplicateSelectedSlides();
        return true;
    }
    if (ctrl && key == Qt::Key_X && hasSelection) {
        clipboard.cutSelectedSlides();
        return true;
    }
    if (ctrl && key == Qt::Key_C && hasSelection) {
        clipboard.copySelectedSlides();
        return true;
    }
    // Paste depends on the clipboard rather than on a selection; with an empty clipboard the key
    // is not taken.
    if (ctrl && key == Qt::Key_V && !clipboard.isEmpty()) {
        clipboard.pasteSlideAfterSelection();
        return true;
    }
    // With a selection the key is taken even if the item has a single slide, which
    // deleteSelectedSlides() then refuses to remove.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && hasSelection) {
        deleteSelectedSlides();
        return true;
    }
    if (ctrl && key == Qt::Key_A) {
        selectAll();
        return true;
    }
    if (key == Qt::Key_F2) {
        m_session.controller<LiveSlideController>().showEditingSlideOnProjector();
        return true;
    }
    // Arrows held with Ctrl or Shift are not taken and fall through to the final false.
    if (!ctrl && !shift && (key == Qt::Key_Left || key == Qt::Key_Up)) {
        m_session.controller<LiveSlideController>().navigateSlide(-1);
        return true;
    }
    if (!ctrl && !shift && (key == Qt::Key_Right || key == Qt::Key_Down)) {
        m_session.controller<LiveSlideController>().navigateSlide(1);
        return true;
    }
    return false;
}

void SlideGridController::selectAll()
{
    const KeynoteItem* open = item();
    if (!open)
        return;
    // With a filter set, only what the operator sees: a following Delete must not take hidden slides.
    QSet<QString> ids;
    for (int i : shownIndices())
        ids.insert(open->slides[std::size_t(i)].id);
    // The active slide is passed back unchanged, even if the filter hides it.
    setSelection(ids, m_session.selectedSlideId());
}

// ---- list changes ----------------------------------------------------------------------------

void SlideGridController::addEmptySlide()
{
    KeynoteItem* open = item();
    if (!open)
        return;
    const QString id = slide_ids::make(m_session, QStringLiteral("empty_"));
    open->slides.emplace_back(id, QString(), QStringLiteral("Blank"));
    m_session.selectedSlideIds() = {id};
    m_session.setSelectedSlideId(id);
    // Opened only after the append, since emplace_back may move the whole list and make earlier
    // references to its slides invalid.
    m_session.controller<SlideArtboardLink>().open(open->slides.back());
    m_session.notifySlidesAndSelectionChanged();
    m_session.triggerAutoSave();
}

void SlideGridController::deleteSelectedSlides()
{
    KeynoteItem* open = item();
    // The size test looks at the list before deletion. With three slides all selected it passes,
    // and the list ends up empty, which is handled below.
    if (!open || selectedIds().isEmpty() || open->slides.size() <= 1)
        return;
    // The snapshot has to come before the erase, or undo would bring back the already shortened
    // list.
    m_session.controller<SlideHistory>().saveSlideSnapshot();
    SlideArtboardLink& artboard = m_session.controller<SlideArtboardLink>();
    artboard.writeBack();
    const QSet<QString> selected = selectedIds();
    std::erase_if(open->slides, [&](const SlideData& s) { return selected.contains(s.id); });
    if (open->slides.empty()) {
        m_session.selectedSlideIds().clear();
        m_session.setSelectedSlideId(std::nullopt);
    } else {
        // The first remaining slide becomes the selected one, not the neighbour of those deleted.
        artboard.open(open->slides.front());
        m_session.selectedSlideIds() = {open->slides.front().id};
        m_session.setSelectedSlideId(open->slides.front().id);
    }
    m_session.notifySlidesAndSelectionChanged();
    m_session.triggerAutoSave();
}

bool SlideGridController::moveSlide(const QString& draggedId, const QString& targetId)
{
    KeynoteItem* open = item();
    const int from = indexInItem(draggedId);
    const int to = indexInItem(targetId);
    // Drops that change nothing return before the snapshot, which would otherwise add an undo step
    // and clear the redo steps.
    if (!open || from < 0 || to < 0 || from == to)
        return false;
    m_session.controller<SlideHistory>().saveSlideSnapshot();
    SlideData moved = std::move(open->slides[std::size_t(from)]);
    open->slides.erase(open->slides.begin() + from);
    // In A B C D, dragging A onto C gives B C A D, so A lands after its target; dragging D onto B
    // gives A D B C, so D lands before it. A drop on the last slide inserts at the end of the
    // shortened list.
    open->slides.insert(open->slides.begin() + std::min<std::ptrdiff_t>(to, std::ptrdiff_t(open->slides.size())),
                        std::move(moved));
    // The selection needs no update: it is kept by id, and a move changes only positions.
    m_session.notifySlidesChanged();
    m_session.triggerAutoSave();
    return true;
}

// ---- type badge ------------------------------------------------------------------------------

bool SlideGridController::hasExistingSermon(const KeynoteItem& item) const
{
    for (const KeynoteFolder& folder : m_session.folders()) {
        for (const KeynoteItem& other : folder.items) {
            // Compared by address, so the argument must be the item stored in the folders; a copy
            // of a sermon would count its own original.
            if (&other != &item && other.type == QLatin1String("sermon"))
                return true;
        }
    }
    return false;
}

bool SlideGridController::canToggleItemType() const
{
    const KeynoteItem* open = item();
    if (!open || open->type == kSong)
        return false;
    // Only the step from note to sermon can be blocked by another sermon; a sermon can be turned
    // back into a note.
    return !(open->type == QLatin1String("note") && hasExistingSermon(*open));
}

void SlideGridController::toggleItemType()
{
    KeynoteItem* open = item();
    // This also covers the case of no open item, so the pointer is not null below.
    if (!canToggleItemType())
        return;
    // Any type other than "note" becomes a note.
    open->type = open->type == QLatin1String("note") ? QStringLiteral("sermon") : QStringLiteral("note");
    m_session.notifyChanged();
    m_session.triggerAutoSave();
}

// ---- drag state ------------------------------------------------------------------------------

void SlideGridController::setDraggedSlideId(const std::optional<QString>& id)
{
    // Setting the same id again emits nothing, so repeated drag events over one card cause no
    // redraws.
    if (assignChanged(m_draggedSlideId, id))
        emit viewChanged();
}

void SlideGridController::setDragOverSlideId(const std::optional<QString>& id)
{
    if (assignChanged(m_dragOverSlideId, id))
        emit viewChanged();
}

// ---- Bible verses ----------------------------------------------------------------------------

std::optional<std::vector<Json>> SlideGridController::parseVerses(const QByteArray& payload)
{
    const Json parsed = json::parseOrDiscarded(payload);
    if (!parsed.is_array())
        return std::nullopt;
    std::vector<Json> verses;
    // One bad entry rejects the whole payload, while an empty list gives an empty result rather
    // than none.
    for (const Json& verse : parsed) {
        if (!verse.is_object())
            return std::nullopt;
        for (const char* key : {"reference", "verseText", "version", "bookName", "chapter", "verse"}) {
            const auto value = verse.find(key);
            // A missing key is accepted, but one that is present must hold text: "chapter": "3"
            // passes and "chapter": 3 does not. Other keys are not checked and stay in the verse.
            if (value != verse.end() && !value->is_string())
                return std::nullopt;
        }
        verses.push_back(verse);
    }
    return verses;
}

void SlideGridController::hoverVersesOverSlide(const QString& slideId)
{
    const int i = indexInItem(slideId);
    // Hovering the slide at index 2 gives drop index 3; an id that is not in the item clears the
    // index.
    const std::optional<int> index = i < 0 ? std::nullopt : std::optional<int>(i + 1);
    if (assignChanged(m_verseDropIndex, index))
        emit viewChanged();
}

void SlideGridController::clearVerseHover()
{
    if (!m_verseDropIndex)
        return;
    m_verseDropIndex.reset();
    emit viewChanged();
}

void SlideGridController::dropVerses(const std::vector<Json>& verses, const std::optional<QString>& slideId)
{
    std::optional<int> insertAt;
    if (slideId) {
        // A slide that is no longer in the item leaves the position unset, as for a drop on the
        // empty area.
        const int i = indexInItem(*slideId);
        if (i >= 0)
            insertAt = i + 1;
    }
    // The hover mark goes away even when nothing is handed on below.
    clearVerseHover();
    if (!item() || verses.empty())
        return;
    emit verseDropRequested(verses, insertAt);
}

} // namespace orbek
