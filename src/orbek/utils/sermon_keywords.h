#pragma once

#include "orbek/models/keynote_item.h"

#include <QStringList>

namespace orbek {

// The keywords of a sermon derived from its scripture slides: for each slide of type "scriptural"
// with a reference label, the themes of the first well-known verse whose reference occurs in the
// label, then the phrases and theological words of its text. Distinct, in order of first
// appearance. Reads nothing but the slides.
QStringList extractKeywordsFromScriptures(const KeynoteItem& item);

} // namespace orbek
