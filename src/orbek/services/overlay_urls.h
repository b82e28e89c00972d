#pragma once

#include <QString>

namespace orbek {

// The browser-source addresses of the overlay pages that the controller panel copies for OBS.
// Values from stored data (overlay ids) are percent-encoded into the query.
namespace OverlayUrls {

// "http://localhost:PORT/obs": the page for every slide type.
QString allTypesPage(int port);
// "http://localhost:PORT/obs?type=KEY".
QString typePage(int port, const QString& typeKey);
// "http://localhost:PORT/obs-custom?id=ID", the id percent-encoded.
QString customOverlayPage(int port, const QString& overlayId);

} // namespace OverlayUrls

} // namespace orbek
