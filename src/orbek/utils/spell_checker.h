#pragma once

#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <atomic>
#include <optional>

namespace orbek {

// Checks words of the sermon notes against the English word list and offers one replacement.
// Without a loaded list every word is accepted.
class SpellChecker
{
public:
    // Tests pass their own list; the program uses the built-in one.
    explicit SpellChecker(QString wordListPath = QStringLiteral(":/assets/en_words.txt"));

    static SpellChecker& instance();

    // Loads the word list once; a missing or unreadable list leaves the checker unloaded.
    void init();
    QFuture<void> initAsync();
    bool isLoaded() const { return m_loaded.load(); }

    bool isCorrect(const QString& word) const;
    std::optional<QString> suggest(const QString& word) const;
    // Accepts the word, in any letter case, until the program ends.
    void addWord(const QString& word);

    // The list's word closest to the given one: itself when listed, else the best word a few
    // single-letter edits away (fewer edits first, then earlier in the list); empty when none.
    QString closestWord(const QString& word) const;

private:
    bool inList(const QString& lower) const;
    // Position of the earliest-listed word one edit away from word, or -1.
    int bestEditOf(const QString& word) const;

    QString m_path;
    std::atomic<bool> m_loaded{false};
    QMutex m_loadMutex;
    QHash<QString, int> m_rank; // word -> position in the list
    QStringList m_words;
    QSet<QString> m_customWords;
};

} // namespace orbek
