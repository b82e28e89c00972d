#pragma once

#include "common/json_read.h"
#include "orbek/services/zp_file_service.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <functional>
#include <string>

namespace orbek::bench {

// The text element of one lyric slide, given the slide's index and text.
using LyricBox = std::function<Json(int slide, const std::string& text)>;

// Writes a service document of `itemCount` song items, each with `slidesPerItem` lyric slides
// holding one text element made by `box`. Item ids carry `idTag` so several documents differ.
inline void writeLyricService(const QString& path, const std::string& title, const std::string& idTag, int itemCount,
                              int slidesPerItem, const LyricBox& box)
{
    Json lineup = Json::array();
    Json items = Json::array();
    for (int i = 0; i < itemCount; ++i) {
        const std::string id = "item_song_" + idTag + std::to_string(i);
        const std::string itemTitle = "Song " + std::to_string(i);
        items.push_back({{"id", id}, {"title", itemTitle}, {"type", "worship"}, {"key", "G"}});
        Json slides = Json::array();
        for (int s = 0; s < slidesPerItem; ++s) {
            const std::string text = "Line " + std::to_string(s) + " of " + itemTitle + "\nand its second line";
            slides.push_back({{"id", "slide_" + std::to_string(s)},
                              {"content", text},
                              {"label", "Verse " + std::to_string(s / 4 + 1)},
                              {"color", 0xFF333333u},
                              {"slideType", "song"},
                              {"tagColor", 0},
                              {"group", ""},
                              {"elements", Json::array({box(s, text)})}});
        }
        lineup.push_back({{"id", id},
                          {"name", itemTitle},
                          {"songId", nullptr},
                          {"type", "song"},
                          {"rawContent", "[Verse]\n..."},
                          {"slides", slides}});
    }
    Json payload = {{"title", title}, {"items", items}};
    payload["keynotes"] = Json::array({{{"id", "lineup"}, {"name", "Lineup"}, {"isSystem", true}, {"items", lineup}},
                                       {{"id", "notes"}, {"name", "Notes"}, {"items", Json::array()}}});
    ZpFileService::writeSync(path, ZpFileData(payload, "service", Json::object()));
}

} // namespace orbek::bench
