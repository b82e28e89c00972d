#pragma once

#include "models/song.h"
#include "orbek/models/keynote_folder.h"
#include "orbek/models/local_song.h"
#include "orbek/models/plan_service_item.h"
#include "orbek/utils/section_colors.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orbek {

// Builds the lineup folder of a service from its plan: one keynote item per song or special
// number, with a title slide and a slide per lyric chunk.
class LineupBuilder
{
public:
    struct Sources
    {
        QList<models::Song> cloudSongs;
        QList<LocalSong> localSongs;
        // A local song by its bare or "local_" id.
        std::function<std::optional<LocalSong>(const QString& id)> localSongById;
        SectionColors colors = SectionColors::defaults();
    };

    // Text style of the lineup's text elements, taken when an item is made.
    struct TextStyle
    {
        double fontSize = 160.0;
        QString fontFamily;
    };

    LineupBuilder(Sources sources, TextStyle style) : m_sources(std::move(sources)), m_style(std::move(style)) {}

    // Appends at most one lineup item made from the plan item to target.
    void addServiceItemToLineup(const ServiceItem& item, std::vector<KeynoteItem>& target) const;

    // Brings the first folder with id "lineup" in line with the plan's item maps: removes
    // "item_song_" items the plan no longer has, adds the plan's new "item_song_" items and sorts
    // by plan position (items not in the plan last). Returns the ids of the removed items.
    QSet<QString> syncLineup(std::vector<KeynoteFolder>& folders, const Json& planItems) const;
    // The item ids of the "lineup" folder in order: what syncLineup can change.
    static QStringList lineupIds(const std::vector<KeynoteFolder>& folders);

    // The full-artboard text element of lineup slides (17 keys, in stored order).
    static Json standardTextElement(const QString& id, const QString& content, const TextStyle& style);

    // The ids of a plan's item maps that have one, in order.
    static QStringList planIds(const Json& planItems);

    // "Lineup" (system) and "Notes", the lineup holding `lineup`.
    static std::vector<KeynoteFolder> defaultFolders(std::vector<KeynoteItem> lineup = {});

private:
    std::optional<models::Song> findSong(const ServiceItem& item) const;

    Sources m_sources;
    TextStyle m_style;
};

} // namespace orbek
