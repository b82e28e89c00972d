/*
 * Gives tab types their text names and builds the fixed tabs, which have no dataPath.
 */
#include "orbek/models/tab_data.h"

namespace orbek {

QString tabTypeName(TabType type)
{
    // A value outside the enumerators matches no case and gets the empty string below.
    switch (type) {
    case TabType::welcome:
        return "TabType.welcome";
    case TabType::newProgram:
        return "TabType.newProgram";
    case TabType::programEditor:
        return "TabType.programEditor";
    case TabType::presentation:
        return "TabType.presentation";
    case TabType::notesPresentation:
        return "TabType.notesPresentation";
    case TabType::songEditor:
        return "TabType.songEditor";
    }
    return {};
}

bool TabData::isCloudId(const QString& dataPath)
{
    // Judged by the text alone: "abc123" counts as a cloud id, "docs/a" does not, and a bare file
    // name without a folder would count as one.
    return !dataPath.contains('/') && !dataPath.contains('\\');
}

TabData TabData::welcomeTab()
{
    return {"welcome", "Welcome", TabType::welcome, std::nullopt};
}

TabData TabData::songsLibraryTab()
{
    return {"songs_library", "Songs Library", TabType::songEditor, std::nullopt};
}

TabData TabData::createSongTab()
{
    // Shares title and type with songsLibraryTab(); only the id tells the two apart.
    return {"create_song", "Songs Library", TabType::songEditor, std::nullopt};
}

} // namespace orbek
