/*
 * Builds the short account texts from plain strings, without any state.
 */
#include "orbek/widgets/shell/account_text.h"

#include <QStringList>

namespace orbek {

QString AccountText::initials(const QString& fullName)
{
    // Spaces at the ends and repeated spaces are removed first, so "  mary  ann lee " gives "MA"
    // and the third word is not used.
    const QStringList words = fullName.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    if (words.size() == 1)
        return words.first().left(2).toUpper();
    return (words.at(0).left(1) + words.at(1).left(1)).toUpper();
}

QString AccountText::capitalised(const QString& text)
{
    // The rest of the text keeps its case: "sound TEAM" becomes "Sound TEAM".
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

QString AccountText::roleLine(const std::optional<QString>& role, bool isMultimedia,
                              const std::optional<QString>& multimediaScope)
{
    if (!role)
        return {};
    QString line = capitalised(*role);
    if (isMultimedia) {
        line += QStringLiteral(" \u2022 Multimedia");
        if (multimediaScope)
            line += QStringLiteral(" (") + capitalised(*multimediaScope) + QLatin1Char(')');
    }
    return line;
}

} // namespace orbek
