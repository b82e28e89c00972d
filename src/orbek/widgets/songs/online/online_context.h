#pragma once

namespace orbek {

class ArrangementService;
class BackendClient;
class CloudState;
class CustomFontService;
class OnlineImageCache;

// What the online library screens work with: the cloud state and the backend client its repositories
// use, the section colours, the fonts (for the arrangement settings) and the picture cache. The
// program passes the process-wide services; tests pass their own.
struct OnlineContext
{
    CloudState& cloud;
    BackendClient& client;
    ArrangementService& arrangements;
    CustomFontService& fonts;
    OnlineImageCache& images;

    // The process-wide services.
    static OnlineContext global();
};

} // namespace orbek
