#pragma once

#include <QString>

namespace orbek {

// Count lines of the library screens ("1 song", "0 songs", "3 albums"): English nouns that take
// an "s" for every number but one.
namespace plural_text {

// "s" unless count is 1.
QString suffix(qint64 count);
// count, a space, the noun and its suffix.
QString countWithNoun(qint64 count, const QString& singular);

} // namespace plural_text

} // namespace orbek
