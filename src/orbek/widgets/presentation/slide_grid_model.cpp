/*
 * Turns the slides shown for the open item into list rows and tells the view what to redraw.
 * Signals from the session and its controllers end in resync() for the list itself, refreshMarks()
 * for selection-like marks, or repaint() for one slide's text. The ids, item indices and id-to-row
 * map form one snapshot, replaced together during a model reset; m_marks holds the marks last
 * announced, against which the next change is compared.
 */
#include "orbek/widgets/presentation/slide_grid_model.h"

#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_artboard_link.h"
#include "orbek/services/presentation/slide_grid_controller.h"

namespace orbek {

SlideGridModel::SlideGridModel(PresentationSession& session, QObject* parent)
    : QAbstractListModel(parent), m_session(session), m_alive(&session)
{
    SlideGridController& grid = session.controller<SlideGridController>();
    connect(&grid, &SlideGridController::slidesChanged, this, &SlideGridModel::resync);
    connect(&grid, &SlideGridController::selectionChanged, this, &SlideGridModel::refreshMarks);
    connect(&session, &PresentationSession::liveSlideChanged, this, &SlideGridModel::refreshMarks);
    connect(&session.controller<SlideArtboardLink>(), &SlideArtboardLink::editingSlideChanged, this,
            &SlideGridModel::refreshMarks);
    // Typing on the artboard changes one slide's text: repaint its card only.
    connect(&session.controller<SlideArtboardLink>(), &SlideArtboardLink::slideWritten, this, &SlideGridModel::repaint);
    // Anything else (another item opened, Quick Text's new slide, a load): look again.
    connect(&session, &PresentationSession::changed, this, &SlideGridModel::resync);
    // No signal has arrived yet at this point, so the first snapshot is taken by hand.
    resync();
}

int SlideGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

// The item can change before resync() runs, so the stored index is checked for range and then for
// its id. If row 1 holds index 4 and an earlier slide is removed, index 4 now has another id and
// the row yields null. The pointer leads into the item's own list: use it at once and don't keep
// it.
const SlideData* SlideGridModel::slideAt(int row) const
{
    if (!m_alive || row < 0 || row >= int(m_itemIndices.size()))
        return nullptr;
    KeynoteItem* item = m_session.currentItem();
    const int i = m_itemIndices[std::size_t(row)];
    if (!item || i >= int(item->slides.size()) || item->slides[std::size_t(i)].id != m_ids[row])
        return nullptr;
    return &item->slides[std::size_t(i)];
}

QString SlideGridModel::slideIdAt(int row) const
{
    return row >= 0 && row < m_ids.size() ? m_ids[row] : QString();
}

int SlideGridModel::itemIndexAt(int row) const
{
    return row >= 0 && row < int(m_itemIndices.size()) ? m_itemIndices[std::size_t(row)] : -1;
}

int SlideGridModel::rowOf(const QString& slideId) const
{
    return m_rowById.value(slideId, -1);
}

QVariant SlideGridModel::data(const QModelIndex& index, int role) const
{
    const SlideData* slide = slideAt(index.row());
    if (!slide)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return slide->content;
    case Qt::ToolTipRole:
        return slide->label;
    case SlideIdRole:
        return slide->id;
    case ItemIndexRole:
        return itemIndexAt(index.row());
    default:
        return {};
    }
}

Qt::ItemFlags SlideGridModel::flags(const QModelIndex& index) const
{
    // Rows are enabled but not selectable for Qt, since the selection is kept in the session.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void SlideGridModel::resync()
{
    if (!m_alive)
        return;
    const KeynoteItem* item = m_session.currentItem();
    const std::optional<QString> itemId = item ? std::optional<QString>(item->id) : std::nullopt;
    const std::vector<int> indices = m_session.controller<SlideGridController>().shownIndices();
    QStringList ids;
    ids.reserve(qsizetype(indices.size()));
    for (int i : indices)
        ids << item->slides[std::size_t(i)].id;

    // Indices are compared as well as ids, because removing a hidden slide can turn {0, 3} into
    // {0, 2} with the same ids shown. The marks are refreshed here too, as this repaint already
    // covers them.
    if (itemId == m_itemId && ids == m_ids && indices == m_itemIndices) {
        m_marks = currentMarks();
        if (!m_ids.isEmpty())
            emit dataChanged(index(0), index(int(m_ids.size()) - 1));
        return;
    }
    beginResetModel();
    m_itemId = itemId;
    m_itemIndices = indices;
    m_ids = ids;
    m_rowById.clear();
    m_rowById.reserve(ids.size());
    // Should an id occur twice, the map keeps its last row.
    for (int row = 0; row < ids.size(); ++row)
        m_rowById.insert(ids[row], row);
    m_marks = currentMarks();
    endResetModel();
}

SlideGridModel::Marks SlideGridModel::currentMarks() const
{
    return Marks{m_session.selectedSlideIds(), m_session.selectedSlideId(), m_session.liveSlideId(),
                 m_session.controller<SlideArtboardLink>().editingSlideId()};
}

void SlideGridModel::repaint(const QString& slideId)
{
    const int row = rowOf(slideId);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void SlideGridModel::refreshMarks()
{
    if (!m_alive)
        return;
    const Marks now = currentMarks();
    // Slides that entered or left the selection: going from {A, B} to {B, C} touches A and C. The
    // loop below adds the old and new holders of the single marks without comparing them, and the
    // set keeps each id to one repaint.
    QSet<QString> touched = (now.selected - m_marks.selected) | (m_marks.selected - now.selected);
    for (const std::optional<QString>& id :
         {now.active, m_marks.active, now.live, m_marks.live, now.editing, m_marks.editing}) {
        if (id)
            touched.insert(*id);
    }
    m_marks = now;
    for (const QString& id : touched)
        repaint(id);
}

} // namespace orbek
