/*
 * Gathers the shared instances of the cloud state, backend client, arrangement service, font
 * service and image cache, so that a caller gets all five at once.
 */
#include "orbek/widgets/songs/online/online_context.h"

#include "core/backend_client.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/widgets/songs/online/online_image_cache.h"

namespace orbek {

OnlineContext OnlineContext::global()
{
    return {CloudState::instance(), BackendClient::instance(), ArrangementService::instance(),
            CustomFontService::instance(), OnlineImageCache::instance()};
}

} // namespace orbek
