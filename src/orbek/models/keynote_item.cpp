/*
 * Builds items whose type follows the song id.
 */
#include "orbek/models/keynote_item.h"

namespace orbek {

// The type reads the member, as the parameter is already moved from; songId must stay declared
// before type.
KeynoteItem::KeynoteItem(QString id, QString name, std::optional<QString> songId)
    : id(std::move(id)), name(std::move(name)), songId(std::move(songId)), type(defaultType(this->songId))
{
}

QStringList KeynoteItem::defaultTags()
{
    return {QStringLiteral("Topic"), QStringLiteral("Scripture"), QStringLiteral("Preacher")};
}

QString KeynoteItem::defaultType(const std::optional<QString>& songId)
{
    return songId ? QStringLiteral("song") : QStringLiteral("note");
}

} // namespace orbek
