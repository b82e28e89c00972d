/*
 * Turns the songs of a service plan into keynote items with slides, and keeps the lineup folder in
 * step with the plan. syncLineup drops items that left the plan, adds new ones through
 * addServiceItemToLineup, then sorts. Items that are already there keep their slides: they are
 * moved, not rebuilt. For a new item, findSong picks the song and LyricsParser cuts its text into
 * slides, using the sources and text style given at construction.
 */
#include "orbek/services/presentation/lineup_builder.h"

#include "common/json_read.h"
#include "orbek/utils/lyrics_parser.h"

#include <QHash>

#include <algorithm>

namespace orbek {

namespace {

const QString kSongItemPrefix = QStringLiteral("item_song_");

} // namespace

Json LineupBuilder::standardTextElement(const QString& id, const QString& content, const TextStyle& style)
{
    Json element = Json::object();
    element["id"] = json::toStd(id);
    element["px"] = 0.0;
    element["py"] = 0.0;
    element["sw"] = 1920.0;
    element["sh"] = 1080.0;
    element["content"] = json::toStd(content);
    element["type"] = "text";
    element["isAreaText"] = true;
    element["isVisible"] = true;
    element["fitToBox"] = true;
    element["fontSize"] = style.fontSize;
    element["textColor"] = 0xFFFFFFFFu;
    element["fontFamily"] = json::toStd(style.fontFamily);
    element["isBold"] = true;
    element["isItalic"] = false;
    element["isUnderline"] = false;
    element["textAlign"] = "center";
    return element;
}

// Ids of every kind are kept, repeats included. An index in the result counts only maps that have
// an id: for [{id: a}, {}, {id: b}] b is at 1, not 2.
QStringList LineupBuilder::planIds(const Json& planItems)
{
    QStringList ids;
    if (!planItems.is_array())
        return ids;
    for (const Json& item : planItems) {
        if (!item.is_object())
            continue;
        if (const auto id = json::readOptionalString(item, "id"))
            ids.append(*id);
    }
    return ids;
}

std::vector<KeynoteFolder> LineupBuilder::defaultFolders(std::vector<KeynoteItem> lineup)
{
    std::vector<KeynoteFolder> folders;
    // The last flag marks the lineup as a system folder, which is what makes the tree's rename and
    // delete refuse it. Notes goes without it.
    folders.emplace_back(QStringLiteral("lineup"), QStringLiteral("Lineup"), std::move(lineup), true, true);
    folders.emplace_back(QStringLiteral("notes"), QStringLiteral("Notes"), std::vector<KeynoteItem>{}, true, false);
    return folders;
}

// The id is tried first, then the title. A title match ignores case and looks through the cloud
// songs before the local ones, so a cloud song wins when both have the title.
std::optional<models::Song> LineupBuilder::findSong(const ServiceItem& item) const
{
    const QString songId = item.songId.value_or(QString());
    if (!songId.isEmpty()) {
        // The prefix decides where an id is looked up: local ids go only to localSongById, others
        // only to the cloud list. An id that finds nothing falls through to the title search.
        if (songId.startsWith(LocalSong::cloudIdPrefix)) {
            if (m_sources.localSongById) {
                if (const auto local = m_sources.localSongById(songId))
                    return local->toCloudSongFormat();
            }
        } else {
            for (const models::Song& song : m_sources.cloudSongs) {
                if (song.id == songId)
                    return song;
            }
        }
    }
    for (const models::Song& song : m_sources.cloudSongs) {
        if (song.title.compare(item.title, Qt::CaseInsensitive) == 0)
            return song;
    }
    for (const LocalSong& song : m_sources.localSongs) {
        if (song.title.compare(item.title, Qt::CaseInsensitive) == 0)
            return song.toCloudSongFormat();
    }
    return std::nullopt;
}

void LineupBuilder::addServiceItemToLineup(const ServiceItem& item, std::vector<KeynoteItem>& target) const
{
    if (item.type != ServiceItemType::worship && item.type != ServiceItemType::specialNumber)
        return;
    // An exact, case-sensitive match; a plan item with this title gets no lineup entry even though
    // its type is accepted.
    if (item.title == QStringLiteral("Praise And Worship"))
        return;

    const std::optional<models::Song> song = findSong(item);
    std::vector<SlideData> slides;
    // A song with blank lyrics skips this block and gets the single slide made further down, but
    // the entry is still linked to it.
    if (song && !song->content.trimmed().isEmpty()) {
        std::optional<QList<int>> breaks;
        // findSong hands back the cloud form of a song, so the reflow breaks are read from the
        // local record. An empty list of breaks counts as none and leads to the plain parse.
        if (song->id.startsWith(LocalSong::cloudIdPrefix) && m_sources.localSongById) {
            if (const auto local = m_sources.localSongById(song->id);
                local && local->reflowBreaks && !local->reflowBreaks->isEmpty())
                breaks = local->reflowBreaks;
        }
        const QList<LyricsSlide> parsed = breaks
                                              ? LyricsParser::parseWithReflow(song->content, *breaks, m_sources.colors)
                                              : LyricsParser::parse(song->content, m_sources.colors);
        slides.emplace_back(
            QStringLiteral("songtitle_") + item.id, item.title, QStringLiteral("♪ Title"), SlideData::defaultColor,
            QStringLiteral("song"), 0, QString(),
            std::vector<Json>{standardTextElement(QStringLiteral("songtitle_elem"), item.title, m_style)});
        for (const LyricsSlide& lyric : parsed) {
            slides.emplace_back(
                lyric.id, lyric.text, lyric.label, lyric.color, QStringLiteral("song"), 0, QString(),
                std::vector<Json>{standardTextElement(QStringLiteral("lyric_") + lyric.id, lyric.text, m_style)});
        }
    }
    // Ensures that an entry has at least one slide, whether no song was found or its lyrics gave
    // nothing.
    if (slides.empty()) {
        slides.emplace_back(QStringLiteral("title_") + item.id, item.title, serviceItemTypeLabel(item.type),
                            SlideData::defaultColor, QStringLiteral("song"), 0, QString(),
                            std::vector<Json>{standardTextElement(QStringLiteral("title_elem"), item.title, m_style)});
    }

    // The entry takes over the plan item's id, by which syncLineup recognises it on later runs.
    // The song id is that of the song found, even when it was matched by title.
    KeynoteItem entry(item.id, item.title, song ? std::optional<QString>(song->id) : std::nullopt);
    entry.slides = std::move(slides);
    entry.rawContent = song ? song->content : QString();
    entry.serviceKey = item.key;
    target.push_back(std::move(entry));
}

QStringList LineupBuilder::lineupIds(const std::vector<KeynoteFolder>& folders)
{
    QStringList ids;
    for (const KeynoteFolder& folder : folders) {
        if (folder.id != QStringLiteral("lineup"))
            continue;
        ids.reserve(qsizetype(folder.items.size()));
        for (const KeynoteItem& item : folder.items)
            ids.push_back(item.id);
        // Stops at the first lineup folder, the same one syncLineup works on.
        break;
    }
    return ids;
}

QSet<QString> LineupBuilder::syncLineup(std::vector<KeynoteFolder>& folders, const Json& planItems) const
{
    QSet<QString> removed;
    const auto lineup = std::find_if(folders.begin(), folders.end(),
                                     [](const KeynoteFolder& folder) { return folder.id == QStringLiteral("lineup"); });
    if (lineup == folders.end())
        return removed;

    // A plan that is not an array yields no ids, so the step below then removes every item with
    // the song prefix.
    const QStringList ids = planIds(planItems);
    const QSet<QString> planSet(ids.begin(), ids.end());
    std::vector<KeynoteItem>& items = lineup->items;
    // Items without the prefix stay even when the plan does not list them.
    std::erase_if(items, [&](const KeynoteItem& item) {
        const bool gone = item.id.startsWith(kSongItemPrefix) && !planSet.contains(item.id);
        if (gone)
            removed.insert(item.id);
        return gone;
    });

    // Gathered after the removal and extended while adding, so an id that stands twice in the plan
    // is handled once.
    QSet<QString> existing;
    for (const KeynoteItem& item : items)
        existing.insert(item.id);
    if (planItems.is_array()) {
        for (const Json& map : planItems) {
            if (!map.is_object())
                continue;
            const auto id = json::readOptionalString(map, "id");
            if (!id || !id->startsWith(kSongItemPrefix) || existing.contains(*id))
                continue;
            addServiceItemToLineup(ServiceItem::fromJson(map, 0), items);
            // Marked even when addServiceItemToLineup added nothing, so a repeat of the id is not
            // tried again.
            existing.insert(*id);
        }
    }

    // Filled from the back because insert overwrites: for [a, b, a] the writes are a=2, b=1, a=0,
    // leaving a at 0.
    QHash<QString, qsizetype> order;
    order.reserve(ids.size());
    for (qsizetype i = ids.size() - 1; i >= 0; --i)
        order.insert(ids[i], i); // the first place of an id repeated in the plan wins
    const auto position = [&](const KeynoteItem& item) {
        return order.value(item.id, std::numeric_limits<qsizetype>::max());
    };
    // Items outside the plan share the largest position. The stable sort keeps them in their
    // present order behind the planned ones.
    std::stable_sort(items.begin(), items.end(),
                     [&](const KeynoteItem& a, const KeynoteItem& b) { return position(a) < position(b); });
    return removed;
}

} // namespace orbek
