// The read-only verse queries of BibleRepository.

#include "orbek/services/bible_repository.h"

#include "orbek/utils/bible_books.h"
#include "orbek/utils/bible_reference.h"
#include "orbek/utils/bible_version_index.h"

namespace orbek {

// Answers verse lookups from the loaded versions without changing them. A version key is first
// resolved to a version, then that version's index, built on first use and kept in m_indexes,
// gives row numbers into its verses list, from which the verses are copied out. Search tries the
// query as a reference first and falls back to a text scan. The shared index cache has no lock, so
// calls must stay on the UI thread.
const BibleVersion* BibleRepository::findVersion(const QString& versionKey) const
{
    if (!m_data)
        return nullptr;
    // Id and abbreviation are tested together per version, so when two versions match the key, the
    // earlier one in the list wins. The match is case-sensitive.
    for (const auto& version : m_data->versions) {
        if (version->id == versionKey || version->abbreviation == versionKey)
            return version.get();
    }
    return nullptr;
}

const BibleVersionIndex& BibleRepository::indexFor(const BibleVersion& version) const
{
    // The key is the version's address, so an entry must go when its version is unloaded, and the
    // verses must not be reordered while it exists. The returned reference survives later
    // insertions because the index lives behind a shared pointer.
    auto it = m_indexes.constFind(&version);
    if (it == m_indexes.cend())
        it = m_indexes.insert(&version, std::make_shared<const BibleVersionIndex>(version));
    return **it;
}

QStringList BibleRepository::getBooks(const QString& versionKey) const
{
    const BibleVersion* version = findVersion(versionKey);
    return version ? indexFor(*version).books() : QStringList{};
}

QList<int> BibleRepository::getChapters(const QString& versionKey, const QString& book) const
{
    const BibleVersion* version = findVersion(versionKey);
    return version ? indexFor(*version).chapters(book) : QList<int>{};
}

QList<BibleVerse> BibleRepository::getVerses(const QString& versionKey, const QString& book, int chapter) const
{
    QList<BibleVerse> verses;
    const BibleVersion* version = findVersion(versionKey);
    if (!version)
        return verses;
    for (const qsizetype row : indexFor(*version).rows(book, chapter))
        verses.append(version->verses.at(row));
    return verses;
}

QList<BibleVerse> BibleRepository::searchVerses(const QString& query, const std::optional<QString>& versionKey) const
{
    QList<BibleVerse> found;
    if (query.isEmpty() || query.size() > BibleReference::kMaxQueryLength)
        return found;
    const QString normalized = BibleReference::normalize(query);
    if (normalized.isEmpty())
        return found;

    QList<const BibleVersion*> versions;
    if (!versionKey) {
        for (const auto& version : getVersions())
            versions.append(version.get());
    } else if (const BibleVersion* version = findVersion(*versionKey); version && !version->id.isEmpty()) {
        versions.append(version);
    }

    if (const auto reference = BibleReference::parse(normalized)) {
        for (const BibleVersion* version : versions) {
            const BibleVersionIndex& index = indexFor(*version);
            for (const QString& book : index.books()) {
                const QString lower = book.toLower();
                // Any one test is enough: the stored code itself, an alias of it, or a book name
                // containing the typed part, so one reference can match several books.
                const bool matches = book.toUpper() == reference->code ||
                                     BibleBooks::codeForAlias(lower) == reference->code ||
                                     lower.contains(reference->bookPart);
                if (!matches)
                    continue;
                for (const qsizetype row : index.rows(book, reference->chapter)) {
                    const BibleVerse& verse = version->verses.at(row);
                    if (reference->includesVerse(verse.verse))
                        found.append(verse);
                }
            }
        }
        // A reference that finds no verse falls through to the text search. Reference hits are not
        // capped by kMaxTextHits.
        if (!found.isEmpty())
            return found;
    }

    const QString needle = normalized.toLower();
    for (const BibleVersion* version : versions) {
        // The limit is what remains across versions: after 70 hits in the first, the second may
        // add 30.
        for (const qsizetype row : indexFor(*version).findText(needle, kMaxTextHits - found.size()))
            found.append(version->verses.at(row));
        if (found.size() >= kMaxTextHits)
            break;
    }
    return found;
}

} // namespace orbek
