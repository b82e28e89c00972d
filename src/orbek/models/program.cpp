/*
 * Builds a program by moving its arguments into the fields, and makes copies in which the keynotes
 * alone can be replaced.
 */
#include "orbek/models/program.h"

#include <utility>

namespace orbek {

Program::Program(std::optional<QString> id, QString title, QDateTime createdAt, QDateTime updatedAt, QDateTime date,
                 QTime startTime, std::optional<QTime> endTime, QList<ServiceItem> items, QList<RosterItem> roster,
                 std::optional<Json> keynotes, bool isNote)
    : id(std::move(id)), title(std::move(title)), createdAt(std::move(createdAt)), updatedAt(std::move(updatedAt)),
      date(std::move(date)), startTime(startTime), endTime(endTime), items(std::move(items)), roster(std::move(roster)),
      keynotes(std::move(keynotes)), isNote(isNote)
{
}

Program Program::copyWith(const std::optional<Json>& newKeynotes) const
{
    Program copy = *this;
    // An absent argument and a JSON null both keep the old keynotes, so a copy made here cannot
    // clear them.
    if (newKeynotes && !newKeynotes->is_null())
        copy.keynotes = newKeynotes;
    return copy;
}

} // namespace orbek
