/*
 * Builds a folder by moving the arguments into its members; extras is no parameter and starts
 * empty.
 */
#include "orbek/models/keynote_folder.h"

#include <utility>

namespace orbek {

KeynoteFolder::KeynoteFolder(QString id, QString name, std::vector<KeynoteItem> items, bool expanded, bool isSystem)
    : id(std::move(id)), name(std::move(name)), items(std::move(items)), expanded(expanded), isSystem(isSystem)
{
}

} // namespace orbek
