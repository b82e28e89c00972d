#pragma once

#include "common/json_read.h"
#include "orbek/models/keynote_item.h"
#include "orbek/services/presentation/slide_artboard_link.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orbek {

class PresentationSession;

// The slide grid of the open keynote item, without its widgets: the shown list and its filter, the
// view settings, the selection rules of mouse and keys, adding, deleting and reordering slides, the
// type badge and the hand-off of dropped Bible verses. The selection itself is the session's
// (selectedSlideIds, selectedSlideId as the active slide), shared with live control and the artboard.
//
// Every change is made in the open item's own slides list and announced by the session (its
// slidesChanged() and changed(): the tab rebuilds); the grid's widgets listen to the narrower
// signals below, which follow the session's.
class SlideGridController : public QObject
{
    Q_OBJECT
public:
    enum class ViewMode
    {
        grid,
        list,
    };

    static constexpr int kMinColumns = 3;
    static constexpr int kMaxColumns = 8;
    static constexpr int kDefaultColumns = 5;
    static inline const QString untaggedFilter = QStringLiteral("Untagged");
    static inline const QString scriptureFilter = QStringLiteral("Scripture");
    // Drag payload of Bible verses: a JSON list of verse maps (reference, verseText, version,
    // bookName, chapter, verse).
    static inline const QString verseMimeType = QStringLiteral("application/x-orbek-bible-verses");

    explicit SlideGridController(PresentationSession& session);

    PresentationSession& session() const { return m_session; }
    KeynoteItem* item() const;

    // ---- view settings (kept while the tab lives, also across items)
    int gridColumns() const { return m_gridColumns; }
    void setGridColumns(int columns); // clamped to 3..8
    // Ctrl+wheel: a positive downward delta adds a column, any other delta removes one.
    void wheelColumns(double downwardDelta);
    ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ViewMode mode);
    const std::optional<QString>& tagFilter() const { return m_tagFilter; }
    void setTagFilter(const std::optional<QString>& filter);

    // ---- the shown list
    static bool passesFilter(const SlideData& slide, const QString& filter);
    // Item indices of the shown slides, in item order.
    std::vector<int> shownIndices() const;

    // ---- card look (first matching rule wins)
    static quint32 cardColor(const SlideData& slide, quint32 slideColor, quint32 scriptureColor);
    static QString footerLabel(const SlideData& slide);

    // ---- selection
    const QSet<QString>& selectedIds() const;
    bool isSelected(const QString& slideId) const { return selectedIds().contains(slideId); }
    // The selection becomes this slide alone, which also becomes the active slide.
    void selectOnly(const QString& slideId) { m_session.selectOnlySlide(slideId); }
    // The selection becomes ids; the active slide becomes active.
    void setSelection(const QSet<QString>& ids, const std::optional<QString>& active)
    {
        m_session.setSlideSelection(ids, active);
    }
    void clearSelection();

    // ---- mouse
    // A click on a card, with Shift and Ctrl as they were at the click.
    void clickSlide(const QString& slideId, bool shift, bool ctrl);
    // Selects the slide alone, opens it on the artboard and makes it active; never sends it live.
    void doubleClickSlide(const QString& slideId);
    // Before the slide context menu: an unselected slide becomes the only selected one, is opened
    // on the artboard and becomes active.
    void rightClickSlide(const QString& slideId);
    // A click on the empty slide area: nothing selected, no active slide.
    void clickEmptyArea();

    // ---- keys of the focused slide area; true when the key was taken
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    // Ctrl+A: every slide of the item; with a filter set, the shown slides only.
    void selectAll();

    // ---- list changes
    // Appends a blank slide, selects it alone, opens it and makes it active. No history step.
    void addEmptySlide();
    // Only with a selection and more than one slide. A history step.
    void deleteSelectedSlides();
    // The dragged slide goes to the index the target had before the removal. False (nothing
    // changed) when either is not in the item or they are the same slide.
    bool moveSlide(const QString& draggedId, const QString& targetId);

    // ---- type badge
    // Whether a tap on the badge would change the item's type.
    bool canToggleItemType() const;
    void toggleItemType();
    // Some item other than `item` in the document is a sermon.
    bool hasExistingSermon(const KeynoteItem& item) const;

    // ---- drag state shown by the cards
    const std::optional<QString>& draggedSlideId() const { return m_draggedSlideId; }
    void setDraggedSlideId(const std::optional<QString>& id);
    const std::optional<QString>& dragOverSlideId() const { return m_dragOverSlideId; }
    void setDragOverSlideId(const std::optional<QString>& id);

    // ---- Bible verses dropped on the grid
    // The verse maps of a drag payload; std::nullopt when it is not a list of objects whose known
    // keys hold text.
    static std::optional<std::vector<Json>> parseVerses(const QByteArray& payload);
    const std::optional<int>& verseDropIndex() const { return m_verseDropIndex; }
    // Verses hover the card of this slide: the drop would insert just after it.
    void hoverVersesOverSlide(const QString& slideId);
    void clearVerseHover();
    // Dropped on a card: handed on with the index just after that slide; on the empty area
    // (slideId none): handed on without a position (appended).
    void dropVerses(const std::vector<Json>& verses, const std::optional<QString>& slideId);

signals:
    // The session's selection changed.
    void selectionChanged();
    // The session's open item's list changed (order, slides added or removed, their texts or tags),
    // or the filter shows another part of it.
    void slidesChanged();
    // Columns, view mode, filter, drag or verse-drop state changed.
    void viewChanged();
    // The pre-roll card selection must be cleared (a click or double-click on a slide card).
    void preRollSelectionCleared();
    // Dropped verses for the scripture column (_handleBibleVerseDrop): it adds the slides, records
    // the history step and saves.
    void verseDropRequested(const std::vector<Json>& verses, std::optional<int> insertAt);

private:
    int indexInItem(const QString& slideId) const;
    // Makes the slide of the open item the only selected one and opens it in the artboard; false
    // (nothing changed) when it is not in the open item.
    bool selectAloneAndOpen(const QString& slideId);

    PresentationSession& m_session;
    int m_gridColumns = kDefaultColumns;
    ViewMode m_viewMode = ViewMode::grid;
    std::optional<QString> m_tagFilter;
    std::optional<int> m_verseDropIndex;
    std::optional<QString> m_draggedSlideId;
    std::optional<QString> m_dragOverSlideId;
};

} // namespace orbek
