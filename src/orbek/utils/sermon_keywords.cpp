/*
 * Collects keywords from scripture slides by matching their label and text against three fixed
 * tables. Each slide passes through the tables in turn: verse references against the label, then
 * phrases and single words against the lower-cased text. The results of all slides go into one
 * ordered set, so a keyword keeps the place where it first turned up.
 */
#include "orbek/utils/sermon_keywords.h"

#include "orbek/utils/sermon_keywords_tables.h"

#include <QRegularExpression>
#include <QSet>

namespace orbek {

namespace {

QString fromView(std::u16string_view v)
{
    // Copies the characters, so the result does not depend on the view. The cast works because
    // QChar and char16_t are both one UTF-16 unit.
    return QString(reinterpret_cast<const QChar*>(v.data()), qsizetype(v.size()));
}

// The set answers whether a word is already there without scanning the list; the list keeps the
// order of arrival, which a QSet does not.
class OrderedSet
{
public:
    void add(const QString& word)
    {
        if (!m_seen.contains(word)) {
            m_seen.insert(word);
            m_list << word;
        }
    }
    QStringList list() const { return m_list; }

private:
    QSet<QString> m_seen;
    QStringList m_list;
};

} // namespace

QStringList extractKeywordsFromScriptures(const KeynoteItem& item)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,.;:!?()\\[\\]]+"));
    const auto& verses = sermon_keywords::verseTable();
    const auto& phrases = sermon_keywords::phraseTable();
    const auto& words = sermon_keywords::wordSet();

    OrderedSet result;
    for (const SlideData& slide : item.slides) {
        if (slide.slideType != QLatin1String("scriptural"))
            continue;
        const QString reference = slide.label.trimmed();
        // A slide without a reference is skipped altogether, even when it has text.
        if (reference.isEmpty())
            continue;
        for (const auto& row : verses) {
            if (reference.contains(fromView(row.reference))) {
                for (std::u16string_view keyword : row.keywords)
                    result.add(fromView(keyword));
                // Only the first matching row counts, so the table's order decides between
                // references that both occur in the label.
                break;
            }
        }
        if (slide.content.isEmpty())
            continue;
        const QString lower = slide.content.toLower();
        // Unlike the verses, every phrase that occurs contributes its keyword.
        for (const auto& row : phrases) {
            if (lower.contains(fromView(row.phrase)))
                result.add(fromView(row.keyword));
        }
        for (const QString& piece : lower.split(separators, Qt::SkipEmptyParts)) {
            if (piece.size() < 3)
                continue;
            // The view points into piece and is used only for this lookup. A hit is added with a
            // capital, so "grace" becomes "Grace" and merges with the same keyword from the other
            // tables.
            if (words.contains(
                    std::u16string_view(reinterpret_cast<const char16_t*>(piece.utf16()), size_t(piece.size()))))
                result.add(piece.left(1).toUpper() + piece.mid(1));
        }
    }
    return result.list();
}

} // namespace orbek
