#pragma once

#include <QString>

#include <optional>

namespace orbek {

// The texts the shell shows for the signed-in account.
struct AccountText
{
    // The first letters of the first two words, in capitals; the first two letters of a one-word
    // name; nothing for an empty name.
    static QString initials(const QString& fullName);
    // "Admin", "Admin • Multimedia" or "Admin • Multimedia (Local)"; the scope is shown only with
    // the multimedia flag. Empty without a role.
    static QString roleLine(const std::optional<QString>& role, bool isMultimedia,
                            const std::optional<QString>& multimediaScope);
    // The first letter in capitals.
    static QString capitalised(const QString& text);
};

} // namespace orbek
