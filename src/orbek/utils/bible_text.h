#pragma once
// Clean-up of Bible export text while it is read.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace orbek {

// Whether bytes are well-formed UTF-8: no overlong forms, surrogates, code points above U+10FFFF or
// cut-off sequences.
bool isStrictUtf8(QByteArrayView bytes);

// Whether the brackets of a JSON text, outside its strings, nest deeper than limit: such text is
// refused before a recursive decoder sees it.
bool jsonNestsDeeperThan(QByteArrayView json, int limit);

// Damaged exports carry box-drawing, Greek and Latin-1 sequences where punctuation and accented
// letters belong. When the text holds U+0393 or any character of U+2500..U+25FF, the fixed
// replacement table is applied once to the whole text; otherwise the text is returned unchanged.
QString repairBibleText(const QString& text);
// The same over UTF-8; the common case (nothing to repair) costs one scan and no conversion.
QByteArray repairBibleText(const QByteArray& utf8);

// Decodes the named entities the exports use, then decimal and hexadecimal character references,
// then "&amp;" last. A character reference to 0, a surrogate, a value above U+10FFFF or a number
// too long to read throws BibleDataError.
QString decodeHtmlEntities(const QString& text);

} // namespace orbek
