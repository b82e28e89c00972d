#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace orbek {

// Links stored with library records (an artist's YouTube or Spotify page) come from users and
// shared records: only an https address with a host is ever handed to the system to open.
namespace external_link {

// The link as a URL when it is one to open: https, with a host, no user or password part.
std::optional<QUrl> openable(const QString& text);

} // namespace external_link

} // namespace orbek
