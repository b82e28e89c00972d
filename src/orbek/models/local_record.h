#pragma once

#include "common/json_read.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace orbek {

// Pieces shared by the four local library records (songs, albums, artists, setlists): the record
// file's text, its file name and the stored forms of times and integers.
namespace local_record {

// The record file's text: the map as UTF-8 JSON, indented by two spaces per level.
QByteArray encode(const Json& map);
// Parses a record file's text. Throws Json::parse_error for text that is not JSON and JsonTypeError
// for JSON that is not an object.
Json decode(const QByteArray& bytes);

// Replaces < > : " / \ | ? * by "_" and trims white space at both ends; nothing else changes.
QString sanitize(const QString& name);

// True for a UUID in its 36-character text form (hex digits in groups of 8-4-4-4-12).
bool isUuid(const QString& id);

// "<name part>_<id><extension>". The name part is sanitized; characters that no file name should
// hold (control and bidirectional-override characters, a leading dot) become "_" as well, and a name
// part longer than maxNamePartBytes UTF-8 bytes is cut at a character boundary, so the file name
// stays within the system's limit. An id that is not a UUID never reaches the file system: a UUID
// derived from it stands in, the same one every time.
QString fileName(const QString& name, const QString& id, const QString& extension);
constexpr int maxNamePartBytes = 100;

// Extended ISO-8601 to the millisecond, local times without a zone, UTC ones with "Z"; null for an
// invalid value (which reads back as the moment of reading).
Json timeValue(const QDateTime& time);
// The time under key, or `now` when the key is missing or null. JsonTypeError for another JSON
// type, models::DateFormatError for text that does not parse.
QDateTime readTime(const Json& map, const char* key, const QDateTime& now);

// The keys of map that the record's writer does not write (written: its output), in their order:
// kept so that a rewrite does not drop what a newer program version or a hand edit added.
Json unknownKeys(const Json& map, const Json& written);

} // namespace local_record

} // namespace orbek
