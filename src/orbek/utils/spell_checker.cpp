/*
 * Checks words against a ranked list and suggests the nearest entry. init reads the file once, and
 * a word's rank is its position there, so among equally close candidates the earlier one wins.
 * suggest asks isCorrect first, then closestWord, which generates every string one edit away and
 * looks each up, trying two edits only when one finds nothing. Until the list is loaded, words
 * pass as correct and nothing is suggested.
 */
#include "orbek/utils/spell_checker.h"

#include <QFile>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

namespace orbek {

namespace {

const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");

// Calls visit with every string one replace, insert, delete or neighbour swap away.
template <typename Visit> void forEachEdit(const QString& word, Visit&& visit)
{
    const qsizetype n = word.size();
    QString candidate;
    candidate.reserve(n + 1);
    // Joins the first keep characters, middle and the rest from resumeAt. For "cat", (1, "o", 2)
    // gives "cot", (1, "o", 1) gives "coat" and (1, nothing, 2) gives "ct".
    const auto make = [&](qsizetype keep, QStringView middle, qsizetype resumeAt) {
        candidate.resize(0);
        candidate.append(QStringView(word).left(keep));
        candidate.append(middle);
        candidate.append(QStringView(word).mid(resumeAt));
        // The visitor sees a buffer that the next edit overwrites, so it must copy a string it
        // wants to keep.
        visit(candidate);
    };
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n)
            make(i, {}, i + 1); // delete
        if (i + 1 < n) {
            const QChar swapped[2] = {word[i + 1], word[i]};
            make(i, QStringView(swapped, 2), i + 2);
        }
        for (const QChar c : kLetters) {
            if (i < n)
                make(i, QStringView(&c, 1), i + 1); // replace
            make(i, QStringView(&c, 1), i);         // insert
        }
    }
}

bool hasDigit(const QString& word)
{
    for (const QChar c : word) {
        if (c.isDigit())
            return true;
    }
    return false;
}

// Two edits grow fast with the word's length; beyond this a suggestion would take too long.
constexpr qsizetype kMaxLengthForTwoEdits = 12;

} // namespace

SpellChecker::SpellChecker(QString wordListPath) : m_path(std::move(wordListPath)) {}

SpellChecker& SpellChecker::instance()
{
    // Built on the first call. Construction only stores the path; the words are read by init or
    // initAsync.
    static SpellChecker checker;
    return checker;
}

void SpellChecker::init()
{
    // Callers that arrive during a load wait here and then find the flag set, so the file is not
    // read twice.
    const QMutexLocker lock(&m_loadMutex);
    if (m_loaded.load())
        return;
    QFile file(m_path);
    // A missing or empty file leaves the flag unset, so a later call tries again.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    QHash<QString, int> rank;
    QStringList words;
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QString word = line.trimmed().toString().toLower();
        // A repeated word keeps its first, better rank. Skipping it also keeps rank and index in
        // words equal, which closestWord relies on.
        if (!word.isEmpty() && !rank.contains(word)) {
            rank.insert(word, int(words.size()));
            words.append(word);
        }
    }
    if (words.isEmpty())
        return;
    m_rank = std::move(rank);
    m_words = std::move(words);
    // Set last, so whoever sees the flag finds both containers filled.
    m_loaded.store(true);
}

QFuture<void> SpellChecker::initAsync()
{
    // The task uses this object, which must outlive it.
    return QtConcurrent::run([this] { init(); });
}

bool SpellChecker::inList(const QString& lower) const
{
    return m_rank.contains(lower);
}

bool SpellChecker::isCorrect(const QString& word) const
{
    if (word.size() <= 1 || hasDigit(word))
        return true;
    if (word == word.toUpper() && word.size() <= 5)
        return true; // abbreviations such as USA or NIV
    const QString lower = word.toLower();
    // Comes before the load check and needs no word list.
    if (m_customWords.contains(lower))
        return true;
    if (!isLoaded())
        return true;
    return inList(lower);
}

int SpellChecker::bestEditOf(const QString& word) const
{
    int best = -1;
    forEachEdit(word, [&](const QString& candidate) {
        const auto it = m_rank.constFind(candidate);
        if (it != m_rank.cend() && (best < 0 || *it < best))
            best = *it;
    });
    return best;
}

QString SpellChecker::closestWord(const QString& word) const
{
    if (!isLoaded())
        return {};
    const QString lower = word.toLower();
    if (inList(lower))
        return lower;
    int best = bestEditOf(lower);
    // Reached only when no single edit gives a word. A word of 12 letters has 12 deletes, 11
    // swaps, 312 replaces and 338 inserts, 673 in all, and each of them is expanded again, about
    // 450,000 lookups.
    if (best < 0 && lower.size() <= kMaxLengthForTwoEdits) {
        forEachEdit(lower, [&](const QString& once) {
            const int rank = bestEditOf(once);
            if (rank >= 0 && (best < 0 || rank < best))
                best = rank;
        });
    }
    return best < 0 ? QString() : m_words.at(best);
}

std::optional<QString> SpellChecker::suggest(const QString& word) const
{
    if (isCorrect(word) || !isLoaded())
        return std::nullopt;
    const QString lower = word.toLower();
    QString result = closestWord(lower);
    if (result.isEmpty() || result.toLower() == lower)
        return std::nullopt;
    // isCorrect has accepted words of up to one character, so front() exists. The list is
    // lower-case, so the capital is carried over: "Wrod" gives "Word".
    if (word.front() == word.front().toUpper())
        result[0] = result[0].toUpper();
    return result;
}

void SpellChecker::addWord(const QString& word)
{
    // Stored in lower case to match the lookup in isCorrect. Such words count as correct but have
    // no rank, so they are not offered as suggestions.
    m_customWords.insert(word.toLower());
}

} // namespace orbek
