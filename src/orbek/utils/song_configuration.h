#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

// The rules of the song configuration step: the sections a song offers, its stored sequence read
// back into names, the lyrics preview without chords and the key stepper.
namespace song_configuration {

// The stepper's scale: sharps and flats are separate entries (17, not 12).
const QStringList& keys();
// The key `step` places away in keys(), wrapping at both ends; "C" for a key not in the scale.
QString stepKey(const QString& key, int step);

// Names of "[Name]" lines and "Name:" lines, in first-seen order, each once; the five defaults
// ("Intro", "Verse 1", "Chorus", "Bridge", "Outro") when the content names none.
QStringList availableSections(const QString& content);
// A stored sequence as names: "|"-separated, or space-separated with two-word names rejoined
// when they are offered sections or "Verse/Chorus/Bridge <n>".
QStringList parseSequence(const std::optional<QString>& sequence, const QStringList& available);
// The lyrics without section headers, "...:" lines and chord lines; blank runs become one.
QString displayContent(const QString& content);

} // namespace song_configuration

} // namespace orbek
