/*
 * Keeps undo and redo stacks for each keynote item, where a step is a full copy of the item's
 * slides list. Callers save a snapshot before they edit; undo and redo then move the current list
 * to the opposite stack and put the stored one in its place. Pending artboard edits are written
 * back before a list is copied, so that the copy contains them.
 */
#include "orbek/services/presentation/slide_history.h"

#include "orbek/services/presentation/presentation_session.h"

#include <algorithm>

namespace orbek {

SlideHistory::SlideHistory(PresentationSession& session) : QObject(&session), m_session(session) {}

QString SlideHistory::currentKey() const
{
    return m_session.currentItemId().value_or(QString());
}

void SlideHistory::pushCapped(std::vector<Snapshot>& stack, Snapshot snapshot)
{
    stack.push_back(std::move(snapshot));
    // Drops the oldest entries at the front and keeps the newest kDepth.
    if (stack.size() > std::size_t(kDepth))
        stack.erase(stack.begin(), stack.end() - kDepth);
}

void SlideHistory::saveSlideSnapshot()
{
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    m_session.controller<SlideArtboardLink>().writeBack();
    Stacks& stacks = m_stacks[item->id];
    pushCapped(stacks.undo, item->slides);
    // A new edit starts another branch, so the steps undone earlier can no longer be redone.
    stacks.redo.clear();
}

bool SlideHistory::undoSlides()
{
    Stacks& stacks = m_stacks[currentKey()];
    KeynoteItem* item = m_session.currentItem();
    if (stacks.undo.empty() || !item)
        return false;
    m_session.controller<SlideArtboardLink>().writeBack();
    // After edits A to B to C, undo holds A, B and the list is C. One undo leaves A in undo, C in
    // redo and B as the list.
    pushCapped(stacks.redo, item->slides);
    Snapshot snapshot = std::move(stacks.undo.back());
    stacks.undo.pop_back();
    restoreSlidesFromSnapshot(std::move(snapshot));
    return true;
}

bool SlideHistory::redoSlides()
{
    Stacks& stacks = m_stacks[currentKey()];
    KeynoteItem* item = m_session.currentItem();
    if (stacks.redo.empty() || !item)
        return false;
    m_session.controller<SlideArtboardLink>().writeBack();
    pushCapped(stacks.undo, item->slides);
    Snapshot snapshot = std::move(stacks.redo.back());
    stacks.redo.pop_back();
    restoreSlidesFromSnapshot(std::move(snapshot));
    return true;
}

void SlideHistory::restoreSlidesFromSnapshot(Snapshot snapshot)
{
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    // Replaces the whole list, so pointers and references to the old slides are invalid from here
    // on.
    item->slides = std::move(snapshot);
    SlideArtboardLink& artboard = m_session.controller<SlideArtboardLink>();
    const std::optional<QString> active = m_session.selectedSlideId();
    const auto found = active ? std::find_if(item->slides.begin(), item->slides.end(),
                                             [&](const SlideData& s) { return s.id == *active; })
                              : item->slides.end();
    // The artboard was written back before the step was taken: detached, it cannot write its older
    // state over the restored copy of its slide when the next slide opens.
    artboard.detach();
    // The active slide is matched by id: if the restored list still has it, it is reopened from
    // there; otherwise the first slide is opened and selected.
    if (found != item->slides.end()) {
        artboard.open(*found);
    } else if (!item->slides.empty()) {
        artboard.open(item->slides.front());
        m_session.selectOnlySlide(item->slides.front().id);
    }
    m_session.notifySlidesChanged();
    m_session.triggerAutoSave();
}

int SlideHistory::undoDepth(const QString& itemId) const
{
    // constFind, unlike the [] operator, adds no empty entry for an unknown item.
    const auto it = m_stacks.constFind(itemId);
    return it == m_stacks.constEnd() ? 0 : int(it->undo.size());
}

int SlideHistory::redoDepth(const QString& itemId) const
{
    const auto it = m_stacks.constFind(itemId);
    return it == m_stacks.constEnd() ? 0 : int(it->redo.size());
}

} // namespace orbek
