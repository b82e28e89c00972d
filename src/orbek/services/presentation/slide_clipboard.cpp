/*
 * Holds copies of slides and carries out the cut, copy, paste, duplicate, delete and tag commands
 * on the session's current item, from the keys or from a context menu. A command that adds or
 * removes slides takes a history snapshot first, changes the item's slide vector, then sets the
 * selection where it changes, notifies the session and triggers the auto-save. Selection and
 * lookup go by slide id, so each slide put into the item gets an id of its own.
 */
#include "orbek/services/presentation/slide_clipboard.h"

#include "common/unique_id.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_history.h"
#include "orbek/services/presentation/slide_ids.h"
#include "orbek/services/presentation/slide_tag_controller.h"

#include <algorithm>

namespace orbek {

namespace {

const QString kSong = QStringLiteral("song");

} // namespace

SlideClipboard::SlideClipboard(PresentationSession& session) : QObject(&session), m_session(session) {}

SlideData SlideClipboard::copyOf(const SlideData& source, const QString& id)
{
    SlideData copy = source; // JSON values copy deeply: the copy shares no element map
    copy.id = id;
    return copy;
}

// Used by duplicateSelectedSlides; pasted slides go through copyOf and keep their tag.
SlideData SlideClipboard::untaggedCopyOf(const SlideData& source, const QString& id)
{
    SlideData copy = copyOf(source, id);
    copy.tagColor = 0;
    copy.group.clear();
    return copy;
}

void SlideClipboard::setClipboard(std::vector<SlideData> slides)
{
    m_slides = std::move(slides);
    emit changed();
}

std::vector<int> SlideClipboard::selectedIndices() const
{
    return slide_ids::selectedIndices(m_session);
}

// The indices must be valid for the current item; they are not checked here. All copies share one
// stamp and differ by the source id behind it, which the menu's paste uses again to build its own
// ids.
std::vector<SlideData> SlideClipboard::copiesOf(const std::vector<int>& indices)
{
    std::vector<SlideData> out;
    const KeynoteItem* item = m_session.currentItem();
    if (!item)
        return out;
    const QString stamp = UniqueId::make(QStringLiteral("copy_"));
    for (int i : indices) {
        const SlideData& source = item->slides[std::size_t(i)];
        out.push_back(copyOf(source, stamp + QLatin1Char('_') + source.id));
    }
    return out;
}

// ---- keys ------------------------------------------------------------------------------------

void SlideClipboard::copySelectedSlides()
{
    if (!m_session.currentItem() || m_session.selectedSlideIds().isEmpty())
        return;
    // Brings the open slide up to date with the artboard first; otherwise the copy would miss what
    // has not been written back yet.
    m_session.controller<SlideArtboardLink>().writeBack();
    setClipboard(copiesOf(selectedIndices()));
}

void SlideClipboard::cutSelectedSlides()
{
    KeynoteItem* item = m_session.currentItem();
    if (!item || m_session.selectedSlideIds().isEmpty())
        return;
    // Taken before the slides are changed, so that it holds the state before the cut.
    m_session.controller<SlideHistory>().saveSlideSnapshot();
    m_session.controller<SlideArtboardLink>().writeBack();
    setClipboard(copiesOf(selectedIndices()));
    const QSet<QString> selected = m_session.selectedSlideIds();
    std::erase_if(item->slides, [&](const SlideData& s) { return selected.contains(s.id); });
    // With no slide left there is nothing to select or open; otherwise the first remaining slide
    // goes on the artboard and becomes the whole selection.
    if (item->slides.empty()) {
        m_session.setSlideSelection({}, std::nullopt);
    } else {
        m_session.controller<SlideArtboardLink>().open(item->slides.front());
        m_session.selectOnlySlide(item->slides.front().id);
    }
    m_session.notifySlidesChanged();
    m_session.triggerAutoSave();
}

void SlideClipboard::pasteSlideAfterSelection()
{
    KeynoteItem* item = m_session.currentItem();
    if (!item || m_slides.empty())
        return;
    m_session.controller<SlideHistory>().saveSlideSnapshot();
    const QSet<QString>& selected = m_session.selectedSlideIds();
    std::size_t at = item->slides.size();
    // Runs from the back to find the last selected slide: with slides 1 and 3 of five selected, at
    // becomes 4. With none selected, at stays at the end of the item.
    for (std::size_t i = item->slides.size(); i-- > 0;) {
        if (selected.contains(item->slides[i].id)) {
            at = i + 1;
            break;
        }
    }
    QSet<QString> pasted;
    const QString stamp = slide_ids::make(m_session, QStringLiteral("paste_"));
    for (std::size_t i = 0; i < m_slides.size(); ++i) {
        QString id = stamp + QLatin1Char('_') + QString::number(i);
        // The plain id is kept unless a slide already has it; then a new one is made for this
        // slide alone.
        if (m_session.findSlide(id))
            id = slide_ids::make(m_session, QStringLiteral("paste_"), QString::number(i));
        // Position at + i keeps the clipboard's order. The clipboard slide is copied, not moved,
        // so it can be pasted again.
        item->slides.insert(item->slides.begin() + std::ptrdiff_t(at + i), copyOf(m_slides[i], id));
        pasted.insert(id);
    }
    // Taken only after the loop, because an insert can move the vector's slides and leave an
    // earlier reference dangling.
    const SlideData& first = item->slides[at];
    m_session.controller<SlideArtboardLink>().open(first);
    m_session.setSlideSelection(pasted, first.id);
    m_session.notifySlidesChanged();
    m_session.triggerAutoSave();
}

void SlideClipboard::duplicateSelectedSlides()
{
    KeynoteItem* item = m_session.currentItem();
    if (!item || m_session.selectedSlideIds().isEmpty())
        return;
    m_session.controller<SlideHistory>().saveSlideSnapshot();
    m_session.controller<SlideArtboardLink>().writeBack();
    // Positions from before the first insert; the loop corrects them as it goes and needs them in
    // ascending order.
    const std::vector<int> indices = selectedIndices();
    const QString stamp = slide_ids::make(m_session, QStringLiteral("dup_"));
    QSet<QString> copies;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const int a = indices[k];
        QString id = stamp + QLatin1Char('_') + QString::number(a);
        if (m_session.findSlide(id))
            id = slide_ids::make(m_session, QStringLiteral("dup_"), QString::number(a));
        // Each copy already inserted has pushed the later slides back by one. For A B C D with 1
        // and 3 selected, B is copied from 1 to 2; D then sits at 3 + 1 = 4 and its copy goes to
        // 5, giving A B B C D D.
        const std::size_t source = std::size_t(a) + k;
        SlideData copy = untaggedCopyOf(item->slides[source], id);
        item->slides.insert(item->slides.begin() + std::ptrdiff_t(source + 1), std::move(copy));
        copies.insert(id);
    }
    // The copies become the selection while the active slide stays the same, so the artboard is
    // not reopened.
    m_session.setSlideSelection(copies, m_session.selectedSlideId());
    m_session.notifySlidesChanged();
    m_session.triggerAutoSave();
}

// ---- menus -----------------------------------------------------------------------------------

std::vector<SlideMenuEntry> SlideClipboard::slideMenuEntries(int slideIndex) const
{
    const KeynoteItem* item = m_session.currentItem();
    if (!item || slideIndex < 0 || slideIndex >= int(item->slides.size()))
        return {};
    const SlideData& slide = item->slides[std::size_t(slideIndex)];
    std::vector<SlideMenuEntry> entries{
        {QStringLiteral("Cut"), QStringLiteral("Ctrl+X"), cutValue, true},
        {QStringLiteral("Copy"), QStringLiteral("Ctrl+C"), copyValue, true},
        {QStringLiteral("Paste After"), QStringLiteral("Ctrl+V"), pasteValue, !m_slides.empty()},
        {},
        {QStringLiteral("Duplicate"), QStringLiteral("Ctrl+D"), duplicateValue, true},
    };
    // Offered only for a tagged slide that is not of type "song".
    if (slide.slideType != kSong && !slide.group.isEmpty()) {
        entries.push_back({});
        entries.push_back({QStringLiteral("Remove Tag"), QString(), removeTagValue, true});
    }
    entries.push_back({});
    // Disabled for the item's only slide; runSlideMenu refuses disabled entries, so the rule holds
    // there too.
    entries.push_back({QStringLiteral("Delete"), QStringLiteral("Del"), deleteValue, item->slides.size() > 1});
    return entries;
}

std::vector<SlideMenuEntry> SlideClipboard::backgroundMenuEntries() const
{
    return {
        {QStringLiteral("Paste"), QStringLiteral("Ctrl+V"), pasteValue, !m_slides.empty()},
        {},
        {QStringLiteral("Add Blank Slide"), QString(), addBlankValue, true},
    };
}

// A selection takes precedence over the clicked slide, even if that slide is not part of it. Cut,
// copy and the tag commands use these targets; paste, duplicate and delete go by the clicked slide
// alone.
std::vector<int> SlideClipboard::menuTargets(int slideIndex) const
{
    std::vector<int> targets = selectedIndices();
    if (targets.empty())
        targets.push_back(slideIndex);
    return targets;
}

void SlideClipboard::runSlideMenu(const QString& value, int slideIndex)
{
    KeynoteItem* item = m_session.currentItem();
    if (value.isEmpty() || !item || slideIndex < 0 || slideIndex >= int(item->slides.size()))
        return;
    // Built again from the present state, so a value is checked against what the item and the
    // clipboard allow now, not when the menu was opened.
    const auto entries = slideMenuEntries(slideIndex);
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const SlideMenuEntry& e) { return e.value == value; });
    // A value that is not on the menu gets through only as "group_" with a tag behind it. The bare
    // prefix, which is 6 characters long, is turned away, as are "group_add_new" and a tag removal
    // that is not offered.
    const bool offered = entry != entries.end();
    if (offered && !entry->enabled)
        return;
    // Besides the entries, "group_<tag>" gives the targets that tag.
    if (!offered && (!value.startsWith(QStringLiteral("group_")) || value == removeTagValue ||
                     value == QStringLiteral("group_add_new") || value.size() == 6))
        return;

    SlideArtboardLink& artboard = m_session.controller<SlideArtboardLink>();
    SlideHistory& history = m_session.controller<SlideHistory>();
    // Copied now, because the delete branch needs the id after the slide is gone.
    const QString clickedId = item->slides[std::size_t(slideIndex)].id;

    if (value == cutValue) {
        history.saveSlideSnapshot();
        artboard.writeBack();
        const std::vector<int> targets = menuTargets(slideIndex);
        setClipboard(copiesOf(targets));
        // Ids are collected before anything is erased, since the indices no longer fit once the
        // first slide is out.
        QSet<QString> removed;
        for (int i : targets)
            removed.insert(item->slides[std::size_t(i)].id);
        std::erase_if(item->slides, [&](const SlideData& s) { return removed.contains(s.id); });
        std::optional<QString> active = m_session.selectedSlideId();
        // Only when the active slide was cut does the first remaining one take its place on the
        // artboard; otherwise the active slide stays. Either way the selection shrinks to the
        // active slide, or to nothing.
        if (active && removed.contains(*active)) {
            active.reset();
            if (!item->slides.empty()) {
                active = item->slides.front().id;
                artboard.open(item->slides.front());
            }
        }
        m_session.setSlideSelection(active ? QSet<QString>{*active} : QSet<QString>{}, active);
        m_session.notifySlidesChanged();
    } else if (value == copyValue) {
        setClipboard(copiesOf(menuTargets(slideIndex)));
    } else if (value == pasteValue) {
        history.saveSlideSnapshot();
        const QString stamp = UniqueId::make(QStringLiteral("paste_"));
        QSet<QString> pasted;
        // Goes right after the clicked slide, wherever the selection is. With slideIndex 2, two
        // pasted slides land at 3 and 4, in clipboard order.
        std::size_t at = std::size_t(slideIndex) + 1;
        for (const SlideData& source : m_slides) {
            QString id = stamp + QLatin1Char('_') + source.id;
            if (m_session.findSlide(id))
                id = slide_ids::make(m_session, QStringLiteral("paste_"), source.id);
            item->slides.insert(item->slides.begin() + std::ptrdiff_t(at++), copyOf(source, id));
            pasted.insert(id);
        }
        // The pasted slides are selected, but the active slide does not change.
        m_session.setSlideSelection(pasted, m_session.selectedSlideId());
        m_session.notifySlidesChanged();
    } else if (value == duplicateValue) {
        history.saveSlideSnapshot();
        const QString id = slide_ids::make(m_session, QStringLiteral("dup_"));
        SlideData copy = copyOf(item->slides[std::size_t(slideIndex)], id);
        item->slides.insert(item->slides.begin() + slideIndex + 1, std::move(copy));
        m_session.notifySlidesChanged();
    } else if (value == deleteValue) {
        history.saveSlideSnapshot();
        artboard.writeBack();
        item->slides.erase(item->slides.begin() + slideIndex);
        const bool wasActive = m_session.selectedSlideId() == clickedId;
        QSet<QString> selection = m_session.selectedSlideIds();
        selection.remove(clickedId); // a removed slide cannot stay selected
        std::optional<QString> active = m_session.selectedSlideId();
        if (wasActive) {
            active.reset();
            if (!item->slides.empty()) {
                // The slide that moved into the gap becomes active, or the new last one if the end
                // was deleted: removing index 2 of three slides gives min(2, 1) = 1.
                const std::size_t next = std::min(std::size_t(slideIndex), item->slides.size() - 1);
                active = item->slides[next].id;
                artboard.open(item->slides[next]);
            }
        }
        m_session.setSlideSelection(selection, active);
        m_session.notifySlidesChanged();
    } else if (value == removeTagValue) {
        for (int i : menuTargets(slideIndex))
            item->slides[std::size_t(i)].group.clear();
        m_session.controller<SlideTagController>().tagsOfSlidesChanged();
    } else if (value.startsWith(QStringLiteral("group_"))) {
        // Drops the 6 characters of "group_": "group_Intro" sets the tag "Intro".
        const QString tag = value.mid(6);
        for (int i : menuTargets(slideIndex))
            item->slides[std::size_t(i)].group = tag;
        m_session.controller<SlideTagController>().tagsOfSlidesChanged();
    }
    // Reached by every command that passed the checks above, copy included.
    m_session.triggerAutoSave();
}

} // namespace orbek
