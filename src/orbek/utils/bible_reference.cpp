/*
 * Reads a typed Bible reference into a book code, a chapter and verse ranges. parse expects text
 * that has been through normalize; one pattern splits it into parts, BibleBooks resolves the book
 * and the verse list is read piece by piece. includesVerse then tests single verses against the
 * ranges.
 */
#include "orbek/utils/bible_reference.h"

#include "orbek/utils/bible_books.h"

#include <QRegularExpression>

namespace orbek {

namespace {

const QRegularExpression& referencePattern()
{
    // Captures the book, chapter and verse list: "1 cor 13:4-7" gives "1 cor", "13" and "4-7".
    // Static, so it is compiled once.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^((?:\d\s*)?[a-zA-Z\x{00C0}-\x{017F}\s\-]+?)\s*(\d+)?\s*(?::([\d\s\-,]*))?$)"));
    return pattern;
}

// Gives nothing for empty text, inner spaces such as "3 4", or a number beyond qint64.
std::optional<qint64> parseNumber(QStringView text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

QString BibleReference::normalize(const QString& query)
{
    QString text = query.trimmed();
    text.replace(QLatin1Char('.'), QLatin1Char(' '));
    return text.simplified();
}

std::optional<BibleReference> BibleReference::parse(const QString& normalized)
{
    const QRegularExpressionMatch match = referencePattern().match(normalized);
    if (!match.hasMatch())
        return std::nullopt;
    BibleReference reference;
    reference.bookPart = match.captured(1).toLower().trimmed();
    if (reference.bookPart.isEmpty())
        return std::nullopt;
    // Without a number the chapter keeps its default of 1.
    if (match.hasCaptured(2)) {
        // The chapter is a number of digits; one too long for an int names no chapter there is.
        bool ok = false;
        reference.chapter = match.captured(2).toInt(&ok);
        if (!ok)
            reference.chapter = -1;
    }
    reference.code = BibleBooks::resolveCode(reference.bookPart);

    const QString list = match.captured(3);
    if (list.trimmed().isEmpty())
        return reference;
    // Pieces that give no range are skipped; if none remains, the reference covers the whole
    // chapter.
    for (const QString& raw : list.split(QLatin1Char(','))) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        if (!piece.contains(QLatin1Char('-'))) {
            if (const auto n = parseNumber(piece))
                reference.verses.append({*n, *n});
            continue;
        }
        const QStringList ends = piece.split(QLatin1Char('-'));
        // "1-2-3" splits into three ends and is skipped.
        if (ends.size() != 2)
            continue;
        const auto first = parseNumber(ends.at(0));
        const auto last = parseNumber(ends.at(1));
        // A range is kept as its two ends, so a huge one costs no more than a short one.
        if (first && last && *first <= *last)
            reference.verses.append({*first, *last});
    }
    return reference;
}

bool BibleReference::includesVerse(int verse) const
{
    if (verses.isEmpty())
        return true;
    for (const auto& [first, last] : verses) {
        if (verse >= first && verse <= last)
            return true;
    }
    return false;
}

} // namespace orbek
