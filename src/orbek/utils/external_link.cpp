/*
 * Parses the trimmed text in strict mode, so a malformed link is refused instead of being
 * corrected by QUrl.
 */
#include "orbek/utils/external_link.h"

namespace orbek::external_link {

std::optional<QUrl> openable(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace orbek::external_link
