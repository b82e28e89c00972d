/*
 * Folds the verse texts into one lower-case UTF-8 buffer, so that a word search is a single scan
 * over bytes. The constructor walks the verse list once and fills the book and chapter tables
 * together with the buffer and its start offsets. A search turns the byte offset of a hit back
 * into a row through those offsets, so buffer and offsets must grow in step, one entry per row.
 */
#include "orbek/utils/bible_version_index.h"

#include <algorithm>
#include <cstring>

namespace orbek {

void BibleVersionIndex::appendLowered(const QString& text)
{
    // Most verses are ASCII: lowered byte by byte, without the round trip through a new string.
    const qsizetype start = m_text.size();
    m_text.resize(start + text.size());
    char* out = m_text.data() + start;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            // Take back the bytes written so far, then append the whole verse converted by Qt,
            // which also lowers non-ASCII letters.
            m_text.truncate(start);
            m_text += text.toLower().toUtf8();
            return;
        }
        *out++ = (u >= 'A' && u <= 'Z') ? char(u + ('a' - 'A')) : char(u);
    }
}

BibleVersionIndex::BibleVersionIndex(const BibleVersion& version)
{
    m_starts.reserve(version.verses.size());
    Book* book = nullptr;
    const QString* bookCode = nullptr;
    for (qsizetype row = 0; row < version.verses.size(); ++row) {
        const BibleVerse& verse = version.verses.at(row);
        // The hash is asked only when the code changes. A book that returns later finds its old
        // entry, so it is listed once and its rows continue.
        if (!bookCode || *bookCode != verse.bookName) {
            auto it = m_byCode.find(verse.bookName);
            if (it == m_byCode.end()) {
                it = m_byCode.insert(verse.bookName, Book{});
                m_books.append(verse.bookName);
            }
            book = &*it;
            bookCode = &verse.bookName;
        }
        auto chapter = book->rows.find(verse.chapter);
        if (chapter == book->rows.end()) {
            chapter = book->rows.insert(verse.chapter, {});
            book->chapters.append(verse.chapter);
        }
        chapter->append(row);

        // The offset is taken before the text goes in: "Ab" and "Cd" give "ab\ncd\n" with starts 0
        // and 3.
        m_starts.append(m_text.size());
        appendLowered(verse.text);
        m_text += '\n';
    }
    m_text.squeeze();
}

QList<int> BibleVersionIndex::chapters(const QString& book) const
{
    const auto it = m_byCode.constFind(book);
    return it == m_byCode.cend() ? QList<int>{} : it->chapters;
}

QList<qsizetype> BibleVersionIndex::rows(const QString& book, int chapter) const
{
    const auto it = m_byCode.constFind(book);
    if (it == m_byCode.cend())
        return {};
    return it->rows.value(chapter);
}

QList<qsizetype> BibleVersionIndex::findText(const QString& lowerNeedle, qsizetype limit) const
{
    QList<qsizetype> found;
    const QByteArray needle = lowerNeedle.toUtf8();
    if (needle.isEmpty() || limit <= 0)
        return found;
    const char* begin = m_text.constData();
    const char* end = begin + m_text.size();
    const char* from = begin;
    // The needle holds no line break, so a hit never runs from one verse into the next.
    while (from < end) {
        const void* hit = memmem(from, size_t(end - from), needle.constData(), size_t(needle.size()));
        if (!hit)
            break;
        const qsizetype offset = static_cast<const char*>(hit) - begin;
        // The first start beyond the hit belongs to the following row: with starts 0, 3 and 6,
        // offset 4 gives index 2, hence row 1.
        const auto next = std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset);
        const qsizetype row = (next - m_starts.cbegin()) - 1;
        found.append(row);
        if (found.size() >= limit)
            break;
        // Going on at the next row reports a verse once, however often it holds the needle.
        from = next == m_starts.cend() ? end : begin + *next;
    }
    return found;
}

} // namespace orbek
