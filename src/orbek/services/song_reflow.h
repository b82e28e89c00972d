#pragma once

#include "orbek/services/presentation/reflow_model.h"
#include "orbek/utils/section_colors.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace orbek {

// How a local song's lyric lines are cut into slides: the lines the reflow editor shows and the
// slide starts it opens with. The editing itself (toggles, presets, groups) is ReflowModel's.
namespace song_reflow {

// The song's lyric lines: trimmed non-empty lines that are neither headers nor chord lines, each
// with the label and colour of the header above it (empty and 0xFF333333 before the first).
std::vector<ReflowLine> linesOf(const QString& content, const SectionColors& colors);

// The editor's model for the song: every section start starts a slide; then the stored starts
// (indices outside the list ignored), or, with none stored, every second line of each section.
ReflowModel modelFor(const QString& content, const std::optional<QList<int>>& stored, const SectionColors& colors);

} // namespace song_reflow

} // namespace orbek
