#include "orbek/services/presentation/font_size_input.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace orbek::font_size {

int clampSize(double size)
{
    if (std::isnan(size))
        return kMinimum;
    // Clamp before converting: a long run of digits is far beyond what an int holds.
    const double held = std::clamp(size, double(kMinimum), double(kMaximum));
    return int(std::floor(held + 0.5));
}

std::optional<int> parseTypedSize(const QString& text)
{
    // Digits only from 0 to 9 (no other scripts' digits), an optional fraction, an optional unit.
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)\\s*(?:pt)?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString number = match.captured(1);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return clampSize(kMaximum); // only a number too long for a double gets here
    return clampSize(value);
}

Commit commitTypedText(const QString& text, int currentValue)
{
    const std::optional<int> size = parseTypedSize(text);
    if (!size)
        return {std::nullopt, QString::number(currentValue)};
    Commit commit;
    if (*size != currentValue)
        commit.reported = *size;
    commit.text = QString::number(*size);
    return commit;
}

int presetIndex(int size)
{
    const auto it = std::find(kPresets.begin(), kPresets.end(), size);
    return it == kPresets.end() ? -1 : int(it - kPresets.begin());
}

} // namespace orbek::font_size
