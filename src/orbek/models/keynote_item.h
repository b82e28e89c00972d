#pragma once

#include "orbek/models/slide_data.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace orbek {

// A string-to-string map that keeps the order of its keys (stored JSON objects keep theirs).
using StringMap = std::vector<std::pair<QString, QString>>;

// One entry of the keynote tree: a song of the lineup, a note or a sermon, with its slides.
struct KeynoteItem
{
    QString id;
    QString name;
    std::vector<SlideData> slides;
    std::optional<QString> songId; // a cloud song id, or "local_" and a local song id
    QString type;                  // "song", "note" or "sermon"
    QString smartNote;
    QString rawContent;                // a song's source text (lyrics, section headers, chords)
    std::optional<QString> serviceKey; // the musical key chosen in the service plan
    QStringList tags = defaultTags();  // tag names offered in the slide grid's tag bar
    QString sermonTopic;
    QString sermonText;
    QString sermonPreacher;
    QString sermonDescription;
    QStringList sermonKeywords;
    std::vector<Json> smartNoteFormats;    // JSON objects, kept as stored
    std::vector<Json> smartNoteHighlights; // JSON objects, kept as stored
    StringMap scriptureData;               // carried along; nothing reads it
    QString backgroundType;                // "image", "video" or empty
    QString backgroundPath;
    // Keys of the stored item object that this program does not know; written back after the known keys.
    Json extras = Json::object();

    KeynoteItem() : type(QStringLiteral("note")) {}
    // The type follows the song: "song" when a song id is given, else "note".
    KeynoteItem(QString id, QString name, std::optional<QString> songId = std::nullopt);

    bool operator==(const KeynoteItem&) const = default;

    // "Topic", "Scripture", "Preacher".
    static QStringList defaultTags();
    static QString defaultType(const std::optional<QString>& songId);
};

} // namespace orbek
