/*
 * Holds the one shared SongsLibraryOnline, created on the first instance() call.
 */
#include "orbek/widgets/songs/songs_library_online.h"

namespace orbek {

SongsLibraryOnline& SongsLibraryOnline::instance()
{
    static SongsLibraryOnline online;
    return online;
}

} // namespace orbek
