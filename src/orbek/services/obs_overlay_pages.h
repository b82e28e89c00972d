#pragma once

#include "common/json_read.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orbek::obs_pages {

// JSON text that is safe inside an HTML script element: "<", ">", "&", U+2028 and U+2029 become
// \uXXXX escapes, so no value can close the script or start markup.
QByteArray scriptJson(const Json& value);

// The style element with one font-face rule per custom family (empty when there is none). The
// family is a CSS string with every unusual character escaped; its address percent-encodes it.
QByteArray fontFaceCss(const QStringList& families);

// The slide page: init holds "theme", "title", "body", "text", "slideType" and "filter".
QByteArray slidePage(const Json& init, const QByteArray& fontCss);
// The custom overlay page: init holds "overlayId", "active", "countdown", "elements", "activeForMs".
QByteArray customOverlayPage(const Json& init, const QByteArray& fontCss);

} // namespace orbek::obs_pages
