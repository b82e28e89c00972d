/*
 * Builds count texts; negative counts take the "s" too, so -1 gives "-1 songs".
 */
#include "orbek/utils/plural_text.h"

namespace orbek::plural_text {

QString suffix(qint64 count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

QString countWithNoun(qint64 count, const QString& singular)
{
    return QString::number(count) + QLatin1Char(' ') + singular + suffix(count);
}

} // namespace orbek::plural_text
