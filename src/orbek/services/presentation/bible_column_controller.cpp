/*
 * Turns Bible verses into live projector output, saved entries of the open item, or slides in it.
 * Verses arrive as JSON and are kept in the session as string maps, with conversions both ways.
 * Live output and new slides both get their elements from liveVerse(), so a theme is applied the
 * same way in each. Edits first check that an item is open, then change the session's data, and
 * last notify listeners and trigger the auto-save. A request with several verses stops at a
 * signal, and the answer comes back through the separate or merged methods.
 */
#include "orbek/services/presentation/bible_column_controller.h"

#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_history.h"
#include "orbek/services/presentation/slide_ids.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/scripture_theme_store.h"
#include "orbek/utils/scripture_verses.h"

#include "common/prefs.h"

#include <QLoggingCategory>

#include <algorithm>

namespace orbek {

namespace sv = scripture_verses;

namespace {

// Shared by live verses and stored slides, so both carry the same type.
const QString kScriptural = QStringLiteral("scriptural");
const char* const kVerseKeys[] = {"reference", "verseText", "version", "bookName", "chapter", "verse"};

// Keeps string values only: {"verse": "16", "reference": "John 3:16", "id": 7} gives reference,
// then verse, and the number is dropped. Anything but a JSON object gives an empty map.
StringMap toStringMap(const Json& verse)
{
    StringMap map;
    if (!verse.is_object())
        return map;
    // The six keys first, in their order, then whatever else the map carries as text.
    for (const char* key : kVerseKeys) {
        const auto it = verse.find(key);
        if (it != verse.end() && it->is_string())
            map.emplace_back(QString::fromLatin1(key), QString::fromStdString(it->get<std::string>()));
    }
    // Skips the keys the first pass covered, so no key is entered twice.
    for (auto it = verse.begin(); it != verse.end(); ++it) {
        if (!it.value().is_string() ||
            std::find(std::begin(kVerseKeys), std::end(kVerseKeys), it.key()) != std::end(kVerseKeys))
            continue;
        map.emplace_back(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    }
    return map;
}

Json toJson(const StringMap& map)
{
    Json verse = Json::object();
    for (const auto& [key, value] : map)
        verse[key.toStdString()] = value.toStdString();
    return verse;
}

// Gives an empty string when the entry has no reference; entries are told apart by this value
// alone.
QString referenceOf(const StringMap& map)
{
    for (const auto& [key, value] : map) {
        if (key == QLatin1String("reference"))
            return value;
    }
    return {};
}

} // namespace

BibleColumnController::BibleColumnController(PresentationSession& session) : QObject(&session), m_session(session)
{
    // Loaded up front so that buildBibleSlideElements() has the chosen theme even before the first
    // drop.
    m_activeTheme = loadActiveScriptureTheme();
}

ScriptureTheme BibleColumnController::loadActiveScriptureTheme() const
{
    Prefs* prefs = m_session.environment().prefs;
    if (!prefs)
        return ScriptureTheme::defaults().first();
    const QList<ScriptureTheme> themes = ScriptureThemeStore::readThemes(*prefs);
    const QString selected = prefs->getString(QLatin1String(ScriptureThemeStore::kSelectedKey));
    // A selected id that matches no stored theme, for example after its deletion, falls through to
    // the first theme in the list.
    if (!selected.isEmpty()) {
        for (const ScriptureTheme& theme : themes) {
            if (theme.id == selected)
                return theme;
        }
    }
    return themes.isEmpty() ? ScriptureTheme::defaults().first() : themes.first();
}

// ---- projection ------------------------------------------------------------------------------

BibleColumnController::LiveVerse BibleColumnController::liveVerse(const ScriptureTheme& theme, const QString& reference,
                                                                  const QString& verseText)
{
    LiveVerse live;
    // Content is set before the theme is applied, so a theme that throws leaves the elements empty
    // but still yields "John 3:16", a line break and the verse text.
    live.content = reference + QLatin1Char('\n') + verseText;
    try {
        const QList<Json> elements = theme.applyToVerse(reference, verseText);
        live.elements.assign(elements.begin(), elements.end());
    } catch (const std::exception& e) {
        // A theme whose element text is not text: the verse still goes live, as plain text.
        qWarning().noquote() << "[BibleColumn] theme" << theme.id << "cannot be applied:" << e.what();
    }
    live.title = reference;
    return live;
}

void BibleColumnController::projectVerse(const QString& reference, const QString& verseText,
                                         const std::optional<ScriptureTheme>& theme,
                                         std::vector<ProjectorSlideAhead> ahead)
{
    if (!theme)
        return;
    ProjectorState* projector = m_session.environment().projector;
    if (!projector)
        return;
    LiveVerse live = liveVerse(*theme, reference, verseText);
    ShowSlideOptions options;
    options.ahead = std::move(ahead);
    // The content holds reference and text together, while the third argument passes the verse
    // text alone.
    projector->showSlide(live.content, live.elements, verseText, live.title, kScriptural, options);
}

void BibleColumnController::projectSavedVerse(const Json& verse)
{
    const QString reference = sv::withVersion(sv::field(verse, "reference"), sv::field(verse, "version"));
    // The theme stays local and m_activeTheme is left as it was, so a newly selected theme shows
    // here at once without touching what buildBibleSlideElements() uses.
    const ScriptureTheme theme = loadActiveScriptureTheme();
    projectVerse(reference, sv::field(verse, "verseText"), theme);
}

// ---- saved verses ----------------------------------------------------------------------------

std::vector<Json> BibleColumnController::savedVerses() const
{
    std::vector<Json> out;
    const auto& id = m_session.currentItemId();
    if (!id || !m_session.findItem(*id))
        return out;
    // Looks the list up with find() because operator[] would add an empty list to the session on a
    // mere read.
    const auto it = m_session.savedVerses().find(*id);
    if (it == m_session.savedVerses().end())
        return out;
    for (const StringMap& map : it->second)
        out.push_back(toJson(map));
    return out;
}

// Callers must have checked that an item is open, since the id is dereferenced untested. The
// item's list is created on first use. Duplicates are judged by the exact reference text; version
// and verse text play no part. Returns whether the verse was added.
bool BibleColumnController::appendUnlessSaved(const Json& verse)
{
    const auto& id = m_session.currentItemId();
    std::vector<StringMap>& list = m_session.savedVerses()[*id];
    const QString reference = sv::field(verse, "reference");
    const bool saved =
        std::any_of(list.begin(), list.end(), [&](const StringMap& map) { return referenceOf(map) == reference; });
    if (saved)
        return false;
    list.push_back(toStringMap(verse));
    return true;
}

void BibleColumnController::saveVerses(const std::vector<Json>& verses)
{
    if (!m_session.currentItem() || verses.empty())
        return;
    // Leaves before anything is changed; the receiver of the signal continues with saveSeparate()
    // or saveMerged().
    if (verses.size() > 1) {
        emit saveChoiceRequested(verses);
        return;
    }
    appendUnlessSaved(verses.front());
    emit savedVersesChanged();
    m_session.notifyChanged();
    m_session.triggerAutoSave();
}

void BibleColumnController::saveSeparate(const std::vector<Json>& verses)
{
    if (!m_session.currentItem() || verses.empty())
        return;
    // Each verse is checked against the list as it grows, so repeats within the batch are dropped
    // too: references A, B, A save A and B.
    for (const Json& verse : verses)
        appendUnlessSaved(verse);
    emit savedVersesChanged();
    m_session.notifyChanged();
    m_session.triggerAutoSave();
}

Json BibleColumnController::mergedVerse(const std::vector<Json>& verses)
{
    // The first verse's version is put on every label, so the verses are taken to share one
    // translation. With version "KJV", "John 3:16" becomes "John 3:16 (KJV)" before the labels are
    // merged.
    const QString version = verses.empty() ? QString() : sv::field(verses.front(), "version");
    QStringList labels;
    QStringList texts;
    for (const Json& verse : verses) {
        QString label = sv::field(verse, "reference");
        if (!version.isEmpty())
            label += QStringLiteral(" (") + version + QLatin1Char(')');
        labels << label;
        const QString text = sv::field(verse, "verseText");
        // Empty texts are left out so that the join doesn't produce doubled spaces.
        if (!text.isEmpty())
            texts << text;
    }
    const Json first = verses.empty() ? Json::object() : verses.front();
    Json merged = Json::object();
    merged["reference"] = sv::mergeConsecutiveVerseLabels(labels).join(QStringLiteral(", ")).toStdString();
    merged["verseText"] = texts.join(QLatin1Char(' ')).toStdString();
    merged["version"] = version.toStdString();
    merged["bookName"] = sv::field(first, "bookName").toStdString();
    merged["chapter"] = sv::field(first, "chapter").toStdString();
    merged["verse"] = sv::field(first, "verse").toStdString();
    return merged;
}

void BibleColumnController::saveMerged(const std::vector<Json>& verses)
{
    if (!m_session.currentItem() || verses.empty())
        return;
    // The merged entry is compared by its combined reference, so verses already saved singly don't
    // block it unless that text is identical.
    appendUnlessSaved(mergedVerse(verses));
    emit savedVersesChanged();
    m_session.notifyChanged();
    m_session.triggerAutoSave();
}

void BibleColumnController::removeSavedVerse(int index)
{
    const auto& id = m_session.currentItemId();
    if (!id || !m_session.currentItem())
        return;
    auto it = m_session.savedVerses().find(*id);
    if (it == m_session.savedVerses().end() || index < 0 || index >= int(it->second.size()))
        return;
    // Later entries move down by one: after removing index 1 of four, the old index 2 is 1.
    // Positions held by a caller are stale from here on.
    it->second.erase(it->second.begin() + index);
    emit savedVersesChanged();
    m_session.notifyChanged();
    m_session.triggerAutoSave();
}

// ---- dropped verses --------------------------------------------------------------------------

void BibleColumnController::handleBibleVerseDrop(const std::vector<Json>& verses, std::optional<int> insertAt)
{
    if (!m_session.currentItem() || verses.empty())
        return;
    // With one verse, merging joins nothing, so the text goes through unchanged and one slide
    // results.
    if (verses.size() == 1) {
        addBibleSlides(verses, insertAt, true);
        return;
    }
    emit dropChoiceRequested(verses, insertAt);
}

std::vector<Json> BibleColumnController::buildBibleSlideElements(const QString& reference, const QString& text) const
{
    // Uses the theme held in the member instead of reading the preferences, so all slides of one
    // batch get the same theme.
    const ScriptureTheme theme = m_activeTheme ? *m_activeTheme : ScriptureTheme::defaults().first();
    return liveVerse(theme, reference, text).elements;
}

QStringList BibleColumnController::addBibleSlides(const std::vector<Json>& verses, std::optional<int> insertAt,
                                                  bool merge)
{
    QStringList ids;
    if (!m_session.currentItem() || verses.empty())
        return ids;
    // The theme is refreshed before any slide is built, and the history snapshot is taken before
    // the first insertion, so that undo can return to the slides as they were. The item pointer is
    // fetched only after the snapshot and tested again, so no pointer is held across that call.
    m_activeTheme = loadActiveScriptureTheme();
    m_session.controller<SlideHistory>().saveSlideSnapshot();
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return ids;

    const QString version = sv::field(verses.front(), "version");
    // One reference is made from the whole list and labels every slide below, whether merged or
    // separate.
    const QString reference = sv::smartReference(verses, version);
    const quint32 tag = m_session.theme().scriptureColor;
    // A missing, negative or too large position appends. With four slides, 4 is still a valid
    // insertion point at the end, while 5 takes the append branch.
    auto insert = [&](SlideData slide, std::optional<int> at) {
        auto& slides = item->slides;
        if (!at || *at < 0 || *at > int(slides.size()))
            slides.push_back(std::move(slide));
        else
            slides.insert(slides.begin() + *at, std::move(slide));
    };

    if (merge) {
        QStringList texts;
        for (const Json& verse : verses)
            texts << sv::field(verse, "verseText");
        const QString content = texts.join(QLatin1Char('\n'));
        SlideData slide(slide_ids::make(m_session, QStringLiteral("bible_")), content, reference,
                        SlideData::defaultColor, kScriptural, tag, {}, buildBibleSlideElements(reference, content));
        // The id is copied out before the slide is moved into the list, because a moved-from
        // string can't be relied on.
        ids << slide.id;
        insert(std::move(slide), insertAt);
    } else {
        for (size_t i = 0; i < verses.size(); ++i) {
            const QString text = sv::field(verses[i], "verseText");
            // The loop index goes into the id to help tell apart slides made in the same batch.
            SlideData slide(slide_ids::make(m_session, QStringLiteral("bible_"), QString::number(i)), text, reference,
                            SlideData::defaultColor, kScriptural, tag, {}, buildBibleSlideElements(reference, text));
            ids << slide.id;
            // Advancing the position by i keeps the verses in order: three verses dropped at 2
            // land at 2, 3 and 4. A fixed position would reverse them.
            insert(std::move(slide), insertAt ? std::optional<int>(*insertAt + int(i)) : std::nullopt);
        }
    }
    // Linking waits until all slides are in the item, so each id can be found there. Notification
    // and auto-save follow, so they see both the slides and their links.
    for (const QString& id : ids)
        m_session.linkSlideIntoNote(id);
    m_session.notifySlidesChanged();
    m_session.triggerAutoSave();
    return ids;
}

} // namespace orbek
