#pragma once

#include "common/json_read.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbek::models {

// A named, ordered list of songs of an organisation: one row of "setlists" (its songs are rows of
// "setlist_songs").
struct Setlist
{
    QString id{}; // empty for a setlist not yet inserted
    QString name{};
    std::optional<QString> description{};
    QString userId{}; // the owner
    QString organizationId{};
    QString visibility = QStringLiteral("private"); // "public" shows it to the whole organisation
    std::optional<QString> coverUrl{};
    std::optional<QDateTime> createdAt{}; // read only: the backend keeps its own times
    std::optional<QDateTime> updatedAt{};

    // Throws JsonMissingKeyError / JsonTypeError / DateFormatError.
    static Setlist fromJson(const Json& row);
    // "id" only when not empty, so the backend assigns one to a new setlist; no date keys.
    Json toJson() const;

    // Exactly "public"; other spellings are private.
    bool isPublic() const { return visibility == QLatin1String("public"); }

    // The given name and visibility; the description is replaced only when one is given.
    Setlist copyWith(const QString& name, const QString& visibility,
                     const std::optional<QString>& description = std::nullopt) const;

    bool operator==(const Setlist& other) const;
};

size_t qHash(const Setlist& setlist, size_t seed = 0);

} // namespace orbek::models
