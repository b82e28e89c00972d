/*
 * Applies tag names and tag colours to the selected slides of the open item and edits the item's
 * own tag list. Slides and tags are not cached here: a method asks the session for the current
 * item and selection, changes that data in place and then emits changed(). Changes to slides are
 * also announced through the session. What is kept here is only the state of the bar itself:
 * colour mode, hover and whether the new-tag input is open. Indices from selectedIndices() are
 * positions in the item's slide list, so they hold only until that list changes.
 */
#include "orbek/services/presentation/slide_tag_controller.h"

#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_ids.h"

#include <algorithm>

namespace orbek {

namespace {

bool isScriptural(const SlideData& slide)
{
    return slide.slideType == QLatin1String("scriptural");
}

} // namespace

SlideTagController::SlideTagController(PresentationSession& session) : QObject(&session), m_session(session) {}

bool SlideTagController::isShown() const
{
    const KeynoteItem* item = m_session.currentItem();
    return item && item->type != QLatin1String("song");
}

QStringList SlideTagController::itemTags() const
{
    const KeynoteItem* item = m_session.currentItem();
    return item ? item->tags : QStringList();
}

void SlideTagController::setColorMode(ColorMode mode)
{
    // Setting the mode it already has emits nothing, so listeners hear only of real changes.
    if (mode == m_colorMode)
        return;
    m_colorMode = mode;
    emit changed();
}

void SlideTagController::setColorStackHovered(bool hovered)
{
    if (hovered == m_colorStackHovered)
        return;
    m_colorStackHovered = hovered;
    emit changed();
}

void SlideTagController::beginAddingTag()
{
    m_isAddingTag = true;
    emit changed();
}

void SlideTagController::cancelAddingTag()
{
    if (!m_isAddingTag)
        return;
    m_isAddingTag = false;
    emit changed();
}

std::vector<int> SlideTagController::selectedIndices() const
{
    return slide_ids::selectedIndices(m_session);
}

std::optional<quint32> SlideTagController::currentColor() const
{
    if (m_colorMode == ColorMode::scripture)
        return m_session.theme().scriptureColor;
    const std::vector<int> selected = selectedIndices();
    if (selected.empty())
        return std::nullopt;
    // A non-empty selection implies an open item, because selectedIndices() is empty without one;
    // that is why currentItem() is used here without a null check.
    const quint32 color = m_session.currentItem()->slides[std::size_t(selected.front())].tagColor;
    return color == 0 ? std::nullopt : std::optional<quint32>(color);
}

void SlideTagController::recolorHighlights(KeynoteItem& item, const QHash<QString, quint32>& colorBySlideId)
{
    // Stored highlight form: {id (linked slide), s, e, c (ARGB), l}.
    for (Json& highlight : item.smartNoteHighlights) {
        // The highlights are raw JSON: entries that are not objects or lack a text id are skipped
        // and stay as they are, since reading another type as a string would throw.
        if (!highlight.is_object())
            continue;
        const auto id = highlight.find("id");
        if (id == highlight.end() || !id->is_string())
            continue;
        const auto color = colorBySlideId.constFind(QString::fromStdString(id->get<std::string>()));
        if (color != colorBySlideId.constEnd())
            highlight["c"] = *color;
    }
    // Emitted even when no stored highlight matched.
    emit slideHighlightsRecolored(colorBySlideId);
}

void SlideTagController::handleColorTap(quint32 color)
{
    KeynoteItem* item = m_session.currentItem();
    if (m_colorMode == ColorMode::scripture) {
        // Scripture mode changes the theme and the keynote settings and leaves every slide's
        // tagColor alone, so it needs no selection, and item may be null on this path.
        m_session.theme().scriptureColor = color;
        m_session.saveKeynoteSettings();
        emit changed();
        m_session.notifySlidesChanged();
        return;
    }
    const std::vector<int> selected = selectedIndices();
    if (selected.empty()) {
        m_session.theme().slideColor = color;
    } else {
        // Read before the loop, which overwrites the colour it depends on. The first selected
        // slide decides for all: if it has 0xFFD32F2F and that swatch is tapped, tagColor becomes
        // 0 (no colour) and the linked highlights fall back to the theme's slide colour.
        const std::optional<quint32> current = currentColor();
        const quint32 tagColor = current && *current == color ? 0 : color;
        const quint32 highlightColor = tagColor == 0 ? m_session.theme().slideColor : tagColor;
        QHash<QString, quint32> recolored;
        for (int i : selected) {
            SlideData& slide = item->slides[std::size_t(i)];
            // Scriptural slides keep their tagColor, and their linked highlights are not
            // recoloured here.
            if (isScriptural(slide))
                continue;
            slide.tagColor = tagColor;
            recolored.insert(slide.id, highlightColor);
        }
        if (!recolored.isEmpty())
            recolorHighlights(*item, recolored);
    }
    emit changed();
    m_session.notifySlidesChanged();
    m_session.triggerAutoSave();
}

bool SlideTagController::isTagActive(const QString& tag) const
{
    const std::vector<int> selected = selectedIndices();
    // all_of is true for an empty range, so without this check every tag would look active when
    // nothing is selected.
    if (selected.empty())
        return false;
    const KeynoteItem* item = m_session.currentItem();
    return std::all_of(selected.begin(), selected.end(),
                       [&](int i) { return item->slides[std::size_t(i)].group == tag; });
}

void SlideTagController::tapTag(const QString& tag)
{
    KeynoteItem* item = m_session.currentItem();
    const std::vector<int> selected = selectedIndices();
    if (!item || selected.empty())
        return;
    // Decided once before writing, since the answer changes as the groups are set. With one of two
    // selected slides tagged, the first tap tags both and the second clears both. A slide holds a
    // single group, so another tag replaces the old one.
    const bool allHaveIt = isTagActive(tag);
    for (int i : selected)
        item->slides[std::size_t(i)].group = allHaveIt ? QString() : tag;
    tagsOfSlidesChanged();
    m_session.triggerAutoSave();
}

void SlideTagController::tagsOfSlidesChanged()
{
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    emit changed();
    m_session.notifySlidesChanged();
    if (item->type == QLatin1String("sermon"))
        emit sermonAutoFillRequested(item->id);
}

void SlideTagController::deleteTag(const QString& tag)
{
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    item->tags.removeAll(tag);
    // Goes through all slides, not just the selected ones, so none keeps a group that was just
    // taken off the list.
    for (SlideData& slide : item->slides) {
        if (slide.group == tag)
            slide.group.clear();
    }
    emit changed();
    m_session.notifySlidesChanged();
    m_session.triggerAutoSave();
}

void SlideTagController::moveTag(int oldIndex, int newIndex)
{
    KeynoteItem* item = m_session.currentItem();
    if (!item || oldIndex < 0 || oldIndex >= item->tags.size())
        return;
    // Taking the tag out shifts later places down by one. Moving index 0 to 2 in A, B, C, D
    // inserts at 1 and gives B, A, C, D.
    if (oldIndex < newIndex)
        --newIndex;
    // The list is one shorter at the insert, so size - 1 means the end. The check on oldIndex
    // guarantees at least one tag, which keeps the clamp's bounds in order.
    newIndex = std::clamp(newIndex, 0, int(item->tags.size()) - 1);
    const QString tag = item->tags.takeAt(oldIndex);
    item->tags.insert(newIndex, tag);
    emit changed();
    m_session.triggerAutoSave();
}

QString SlideTagController::nextFreeTagName(const QStringList& tags)
{
    // Gaps are filled first: with "Tag 1" and "Tag 3" present the result is "Tag 2".
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Tag ") + QString::number(n);
        if (!tags.contains(name))
            return name;
    }
}

std::optional<QString> SlideTagController::submitNewTag(const QString& text)
{
    std::optional<QString> added;
    KeynoteItem* item = m_session.currentItem();
    if (item) {
        QString name = text.trimmed();
        if (name.isEmpty())
            name = nextFreeTagName(item->tags);
        // The comparison is case-sensitive, so "Intro" and "intro" are two tags. A name already
        // present adds nothing, but the input still closes below.
        if (!item->tags.contains(name)) {
            item->tags.append(name);
            added = name;
        }
    }
    m_isAddingTag = false;
    emit changed();
    if (added)
        m_session.triggerAutoSave();
    return added;
}

} // namespace orbek
