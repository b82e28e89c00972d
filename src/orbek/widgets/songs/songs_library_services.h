#pragma once

#include <functional>

class QWidget;

namespace orbek {

class ArrangementService;
class CloudState;
class LocalAlbumsState;
class LocalArtistsState;
class LocalSetlistsState;
class LocalSongsState;

// The services the songs library screens render and change. The program hands in the process-wide
// ones; tests hand in stores on temporary folders. The cloud state may be absent (tests of the
// local side): the online sources are then empty.
struct SongsLibraryServices
{
    LocalSongsState& songs;
    LocalAlbumsState& albums;
    LocalArtistsState& artists;
    LocalSetlistsState& setlists;
    ArrangementService& arrangement;
    CloudState* cloud = nullptr;

    static SongsLibraryServices fromInstances();
};

} // namespace orbek
