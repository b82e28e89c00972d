#pragma once

// Parsing of JSON that comes from outside the process: documents, preferences, child-window lines,
// drops, peer and backend answers. Copying, comparing or writing a parsed value recurses once per
// level of nesting, so a small text nested a hundred thousand levels deep would overflow the stack
// long after parsing. These readers refuse such a text before the parser builds anything.

#include "common/json_read.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orbek::json {

// The deepest nesting of arrays and objects accepted from outside.
inline constexpr int kMaxNesting = 256;

// The byte offset of the first bracket that opens a level deeper than maxDepth, outside strings;
// nullopt when the text stays within it. Linear and without recursion.
std::optional<std::size_t> firstTooDeep(std::string_view text, int maxDepth = kMaxNesting);

// Parses the text; throws Json::parse_error for invalid JSON and for nesting deeper than maxDepth.
Json parse(std::string_view text, int maxDepth = kMaxNesting);
inline Json parse(const QByteArray& bytes, int maxDepth = kMaxNesting)
{
    return parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), maxDepth);
}
inline Json parse(const std::string& text, int maxDepth = kMaxNesting)
{
    return parse(std::string_view(text), maxDepth);
}
Json parse(const QString& text, int maxDepth = kMaxNesting);

// As parse, but a failure gives a discarded value (is_discarded()) and, when error is given, the
// parser's reason in it.
Json parseOrDiscarded(std::string_view text, std::string* error = nullptr, int maxDepth = kMaxNesting);
inline Json parseOrDiscarded(const QByteArray& bytes, std::string* error = nullptr, int maxDepth = kMaxNesting)
{
    return parseOrDiscarded(std::string_view(bytes.constData(), std::size_t(bytes.size())), error, maxDepth);
}

} // namespace orbek::json
