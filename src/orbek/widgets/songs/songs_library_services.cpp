/*
 * Gathers the process-wide service singletons into one struct; the braces fill its members by
 * position, so their order must follow the declaration, with the cloud state last and as a
 * pointer.
 */
#include "orbek/widgets/songs/songs_library_services.h"

#include "orbek/services/arrangement_service.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/local_albums_state.h"
#include "orbek/services/local_artists_state.h"
#include "orbek/services/local_setlists_state.h"
#include "orbek/services/local_songs_state.h"

namespace orbek {

SongsLibraryServices SongsLibraryServices::fromInstances()
{
    return SongsLibraryServices{LocalSongsState::instance(),    LocalAlbumsState::instance(),
                                LocalArtistsState::instance(),  LocalSetlistsState::instance(),
                                ArrangementService::instance(), &CloudState::instance()};
}

} // namespace orbek
