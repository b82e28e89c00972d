#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

// Keeps a song editor's content, its known sections, its arrangement (the sequence of section names)
// and its key in step. A line such as "[Chorus]" opens a section. Until the user arranges the
// sequence by hand it follows the section headers of the content; afterwards content changes only
// append sections never seen before. Repeating a section adds a numbered copy ("Chorus 2") with the
// same lyrics. Shared by the local and the online song editor, which bind their text fields to it.
class SectionSequenceBuilder : public QObject
{
    Q_OBJECT
public:
    explicit SectionSequenceBuilder(QObject* parent = nullptr);

    const QString& content() const { return m_content; }
    // Distinct section names of the content, in order of first appearance.
    const QStringList& availableSections() const { return m_availableSections; }
    const QStringList& sequence() const { return m_sequence; }
    // What the editor saves: the sequence joined by single spaces, or a loaded sequence as stored.
    const QString& sequenceText() const { return m_sequenceText; }
    bool isSequenceCustomized() const { return m_sequenceCustomized; }
    const QString& selectedKey() const { return m_selectedKey; }

    void setSelectedKey(const QString& key);
    // The editor's content field changed (typed, pasted or set).
    void setContent(const QString& content);
    // Loads a stored song: key from its chords (else the stored one), sections from the content and
    // the stored sequence when there is one.
    void loadSong(const QString& content, const QString& storedKey, const std::optional<QString>& storedSequence);

    // Appends a section; a section already in the sequence comes back as a numbered copy whose lyrics
    // are appended to the content.
    void addToSequence(const QString& name);
    // Removes one entry. The section's lyrics leave the content only when no other entry plays them.
    void removeFromSequence(qsizetype index);
    // A reorderable list's drop (to counts the row as still in its old place); the content's
    // sections are rewritten in the new order.
    void reorderSequence(qsizetype from, qsizetype to);
    void transposeBy(int semitones);

    // The lyrics under the section's header (a later header of the same name continues them),
    // trimmed; empty without such a header.
    QString sectionContent(const QString& name) const;

    // "Verse 2" -> "Verse", "Pre-Chorus 12" -> "Pre-Chorus"; digits alone stay.
    static QString baseSectionName(const QString& name);
    // The trailing number, 1 without one.
    static int sectionNumber(const QString& name);
    // Reads a stored sequence with the known section names, longest first and case-insensitively; a
    // name counts only when a word ends with it ("Verse 10" is not "Verse 1" then "0"). Anything
    // else becomes one entry per word.
    static QStringList parseSequence(const QString& stored, const QStringList& sections);

signals:
    // The builder rewrote the content itself; the editor shows the new text.
    void contentRewritten(const QString& content);
    // Any of the values changed.
    void changed();

private:
    void applyContent(const QString& content);
    void rewriteContent(const QString& content);
    void setSequence(const QStringList& sequence);
    void removeSectionFromContent(const QString& name);
    void reorderContentToMatchSequence();

    QString m_content;
    QStringList m_availableSections;
    QStringList m_sequence;
    QString m_sequenceText;
    bool m_sequenceCustomized = false;
    QString m_selectedKey = QStringLiteral("C");
};

} // namespace orbek
