#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace orbek {

// The fixed book tables: English and Tagalog names per upper-case book code, and the ordered alias
// table from lower-case names and abbreviations (both languages) to codes.
class BibleBooks
{
public:
    // The English name of the upper-cased code; the code unchanged when the table lacks it.
    static QString fullName(const QString& code);
    // With the language exactly "Tagalog", the Tagalog name of the upper-cased code; otherwise the
    // English name; the code unchanged when neither table has it.
    static QString fullNameLocalized(const QString& code, const QString& language);

    // The code an alias maps to.
    static std::optional<QString> codeForAlias(const QString& alias);
    // The alias's code; failing that, the code of the first alias (in table order) that starts with
    // name; failing that, name in upper case.
    static QString resolveCode(const QString& name);
};

} // namespace orbek
