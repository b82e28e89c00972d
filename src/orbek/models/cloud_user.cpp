#include "orbek/models/cloud_user.h"

// CloudUser is a plain record; this file keeps the library's one-source-per-header layout.
