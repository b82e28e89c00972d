/*
 * Parses bracketed header lines out of a song's text and keeps the text, section list, sequence
 * and key consistent. Outside edits enter through setContent and the builder's own edits through
 * rewriteContent; both end in applyContent, which derives the section list, the key and, until
 * customised, the sequence from the text. Adding, removing, reordering and transposing set
 * m_sequenceCustomized before they rewrite the text, because applyContent would otherwise replace
 * the sequence with the header order.
 */
#include "orbek/utils/section_sequence_builder.h"

#include "orbek/utils/chord_processor.h"
#include "orbek/utils/list_reorder.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace orbek {

namespace {

// A whole line "[Name]": the name exactly as written.
std::optional<QString> headerName(const QString& line)
{
    static const QRegularExpression header(QStringLiteral("^\\s*\\[(.+?)\\]\\s*$"));
    const QRegularExpressionMatch match = header.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// A line that opens a block, whatever its name: "[...]" once trimmed.
std::optional<QString> boundaryName(const QString& line)
{
    // Unlike headerName, this accepts "[]", so an empty pair of brackets ends the section above it
    // without naming a new one.
    const QString trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']')))
        return std::nullopt;
    return trimmed.mid(1, trimmed.size() - 2);
}

bool isHeaderOf(const QString& line, const QString& name)
{
    // Only the line's outer spaces are ignored. Case and spaces inside the brackets count, so
    // "[verse]" is not a header of "Verse".
    return line.trimmed() == QLatin1Char('[') + name + QLatin1Char(']');
}

QStringList distinct(const QStringList& names)
{
    QStringList out;
    for (const QString& name : names) {
        if (!out.contains(name))
            out.append(name);
    }
    return out;
}

QString trimEnd(const QString& text)
{
    // Cuts the end only; trimmed() would also strip the indentation of the first line.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

SectionSequenceBuilder::SectionSequenceBuilder(QObject* parent) : QObject(parent) {}

void SectionSequenceBuilder::setSelectedKey(const QString& key)
{
    if (key == m_selectedKey)
        return;
    m_selectedKey = key;
    emit changed();
}

void SectionSequenceBuilder::setContent(const QString& content)
{
    if (content == m_content)
        return; // the echo of a rewrite: already applied
    applyContent(content);
}

void SectionSequenceBuilder::applyContent(const QString& content)
{
    m_content = content;
    // Keeps repeats: headers Verse, Chorus, Verse give the sequence all three entries, while the
    // section list gets Verse and Chorus once each.
    QStringList headers;
    for (const QString& line : content.split(QLatin1Char('\n'))) {
        if (const std::optional<QString> name = headerName(line))
            headers.append(*name);
    }
    const QStringList names = distinct(headers);
    // Compared with the previous section list, so this has to run before m_availableSections is
    // overwritten below.
    QStringList newlySeen;
    for (const QString& name : names) {
        if (!m_availableSections.contains(name))
            newlySeen.append(name);
    }
    m_availableSections = names;
    // A key found in the chords replaces the selected one; without one the selection stays.
    if (const std::optional<QString> key = ChordProcessor::detectKey(content))
        m_selectedKey = *key;
    if (!m_sequenceCustomized) {
        setSequence(headers);
    } else if (!newlySeen.isEmpty()) {
        // Only names absent from the previous section list are appended. A section the user took
        // out of the sequence while its header stayed in the text is therefore not put back by the
        // next edit.
        QStringList sequence = m_sequence;
        for (const QString& name : newlySeen) {
            if (!sequence.contains(name))
                sequence.append(name);
        }
        setSequence(sequence);
    }
    emit changed();
}

void SectionSequenceBuilder::rewriteContent(const QString& content)
{
    // Taken before applyContent overwrites m_content, after which the two would always be equal.
    const bool differs = content != m_content;
    applyContent(content);
    // Emitted once m_content already holds the new text, so an editor that passes it straight back
    // to setContent hits the early return there instead of starting a loop.
    if (differs)
        emit contentRewritten(content);
}

void SectionSequenceBuilder::setSequence(const QStringList& sequence)
{
    // Sets the list and its text together so they cannot drift apart. It neither marks the
    // sequence as customised nor emits changed; both are left to the callers.
    m_sequence = sequence;
    m_sequenceText = sequence.join(QLatin1Char(' '));
}

void SectionSequenceBuilder::loadSong(const QString& content, const QString& storedKey,
                                      const std::optional<QString>& storedSequence)
{
    m_selectedKey = ChordProcessor::detectKey(content).value_or(storedKey);
    rewriteContent(content);

    // Every bracketed text counts until the next edit narrows the list to header lines: a stored
    // sequence may name a section written inline.
    static const QRegularExpression bracketed(QStringLiteral("\\[(.*?)\\]"));
    QStringList texts;
    for (const QRegularExpressionMatch& match : bracketed.globalMatch(content)) {
        if (!match.captured(1).isEmpty())
            texts.append(match.captured(1));
    }
    // Replaces the list applyContent has just built from header lines, and must be in place before
    // parseSequence uses it to recognise names.
    m_availableSections = distinct(texts);

    // A missing or blank stored sequence leaves the one applyContent set up. Otherwise both fields
    // are written directly instead of through setSequence, which would replace the stored text
    // with a rejoined one.
    if (storedSequence && !storedSequence->trimmed().isEmpty()) {
        m_sequence = parseSequence(*storedSequence, m_availableSections);
        m_sequenceText = *storedSequence;
        m_sequenceCustomized = true;
    }
    emit changed();
}

void SectionSequenceBuilder::addToSequence(const QString& name)
{
    if (!m_sequence.contains(name)) {
        QStringList sequence = m_sequence;
        sequence.append(name);
        setSequence(sequence);
        m_sequenceCustomized = true;
        emit changed();
        return;
    }

    // The copy takes the next free number of its family. With Verse, Verse 2 and Verse 3 known,
    // adding "Verse" again finds 3 as the greatest and creates "Verse 4". An unnumbered name
    // counts as 1, so the first copy is number 2.
    const QString base = baseSectionName(name);
    int greatest = 1;
    for (const QString& known : distinct(m_availableSections + m_sequence)) {
        if (baseSectionName(known) == base)
            greatest = std::max(greatest, sectionNumber(known));
    }
    const QString copy = base + QLatin1Char(' ') + QString::number(greatest + 1);
    // Copies the lyrics of the entry that was asked for, which need not be the unnumbered one:
    // repeating "Verse 2" duplicates the text of "Verse 2".
    const QString body = sectionContent(name);

    QStringList sequence = m_sequence;
    sequence.append(copy);
    setSequence(sequence);
    // Needed when there are no lyrics to copy: the text then gets no new header, and the section
    // list would not learn the name from it.
    if (!m_availableSections.contains(copy))
        m_availableSections.append(copy);
    m_sequenceCustomized = true;

    if (!body.isEmpty())
        rewriteContent(m_content + QStringLiteral("\n\n[") + copy + QStringLiteral("]\n") + body);
    emit changed();
}

QString SectionSequenceBuilder::sectionContent(const QString& name) const
{
    QStringList body;
    bool inside = false;
    for (const QString& line : m_content.split(QLatin1Char('\n'))) {
        if (isHeaderOf(line, name)) {
            inside = true; // a later header of the same name continues the body
            continue;
        }
        if (!inside)
            continue;
        // Any other bracketed line ends the body, so a same-named block further down, behind a
        // different section, is not included.
        if (boundaryName(line))
            break;
        body.append(line);
    }
    return body.join(QLatin1Char('\n')).trimmed();
}

void SectionSequenceBuilder::removeFromSequence(qsizetype index)
{
    // An index outside the sequence is ignored without a signal.
    if (index < 0 || index >= m_sequence.size())
        return;
    const QString name = m_sequence.at(index);
    QStringList sequence = m_sequence;
    sequence.removeAt(index);
    setSequence(sequence);
    // Set before the lyrics are removed, since the rewrite that follows would otherwise rebuild
    // the sequence from the remaining headers.
    m_sequenceCustomized = true;
    // Another entry still plays this section: its lyrics stay.
    if (!m_sequence.contains(name))
        removeSectionFromContent(name);
    emit changed();
}

void SectionSequenceBuilder::removeSectionFromContent(const QString& name)
{
    // Drops every block under this name, wherever it stands: each matching header starts skipping
    // and the next different bracketed line ends it. Text before the first header is kept.
    QString out;
    bool skipping = false;
    for (const QString& line : m_content.split(QLatin1Char('\n'))) {
        if (isHeaderOf(line, name)) {
            skipping = true;
            continue;
        }
        if (skipping && boundaryName(line))
            skipping = false;
        if (!skipping)
            out += line + QLatin1Char('\n');
    }
    m_sequenceCustomized = true;
    rewriteContent(trimEnd(out));
    m_availableSections.removeOne(name);
}

void SectionSequenceBuilder::reorderSequence(qsizetype from, qsizetype to)
{
    // Works on a copy, so a move that apply rejects leaves the sequence, the flag and the text
    // untouched.
    QStringList sequence = m_sequence;
    if (!list_reorder::apply(sequence, from, to))
        return;
    setSequence(sequence);
    m_sequenceCustomized = true;
    reorderContentToMatchSequence();
    emit changed();
}

void SectionSequenceBuilder::reorderContentToMatchSequence()
{
    // Splits the text into a preamble (the lines before the first bracketed line) and one block
    // per name, then writes the blocks back in sequence order.
    QString preamble;
    QStringList order;
    QHash<QString, QString> blocks;
    QString* current = &preamble;
    for (const QString& line : m_content.split(QLatin1Char('\n'))) {
        if (const std::optional<QString> name = boundaryName(line)) {
            // A second block under a name already seen joins the first, so its lyrics are kept.
            if (!blocks.contains(*name)) {
                order.append(*name);
                blocks.insert(*name, QString());
            }
            // Taken afresh after the insert, because inserting into a QHash can move its values
            // and leave an older pointer dangling.
            current = &blocks[*name];
            continue;
        }
        *current += line + QLatin1Char('\n');
    }

    QString out;
    if (!preamble.trimmed().isEmpty())
        out = preamble;
    QStringList written;
    const auto writeBlock = [&](const QString& name) {
        // A name repeated in the sequence is written once, and one without a block in the text is
        // passed over.
        if (written.contains(name) || !blocks.contains(name))
            return;
        written.append(name);
        // Each block ends in a newline, so one more makes the blank line before the next header;
        // none is added where a blank line is already there.
        if (!out.isEmpty() && !out.endsWith(QStringLiteral("\n\n")))
            out += QLatin1Char('\n');
        out += QLatin1Char('[') + name + QStringLiteral("]\n") + blocks.value(name);
    };
    for (const QString& name : m_sequence)
        writeBlock(name);
    // Blocks the sequence does not mention follow in their old order, so no lyrics are lost. With
    // the sequence Chorus, Verse, Chorus, the text Verse, Chorus, Bridge becomes Chorus, Verse,
    // Bridge.
    for (const QString& name : order)
        writeBlock(name);

    m_sequenceCustomized = true;
    rewriteContent(trimEnd(out));
}

void SectionSequenceBuilder::transposeBy(int semitones)
{
    if (m_content.trimmed().isEmpty())
        return;
    const QString transposed = ChordProcessor::transposeContent(m_content, semitones);
    m_sequenceCustomized = true;
    rewriteContent(transposed);
    if (const std::optional<QString> key = ChordProcessor::detectKey(transposed))
        m_selectedKey = *key;
    emit changed();
}

QString SectionSequenceBuilder::baseSectionName(const QString& name)
{
    static const QRegularExpression baseOf(QStringLiteral("^(.+?)\\s*\\d*$"));
    static const QRegularExpression digitsOnly(QStringLiteral("^\\d+$"));
    const QString trimmed = name.trimmed();
    if (digitsOnly.match(trimmed).hasMatch())
        return trimmed; // a number alone is the name itself, not a numbered copy of its first digit
    const QRegularExpressionMatch match = baseOf.match(trimmed);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

int SectionSequenceBuilder::sectionNumber(const QString& name)
{
    static const QRegularExpression numberOf(QStringLiteral("(\\d+)\\s*$"));
    const QRegularExpressionMatch match = numberOf.match(name.trimmed());
    if (!match.hasMatch())
        return 1;
    bool ok = false;
    const int number = match.captured(1).toInt(&ok);
    return ok ? number : 1; // too many digits for an int: no usable number
}

QStringList SectionSequenceBuilder::parseSequence(const QString& stored, const QStringList& sections)
{
    // An empty name would match everywhere and consume nothing, so the loop below would never end.
    QStringList candidates;
    for (const QString& section : sections) {
        if (!section.isEmpty())
            candidates.append(section);
    }
    // Longest first, so "Verse 1" is tried before "Verse". The stable sort keeps names of equal
    // length in section order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });

    QStringList out;
    QString rest = stored.trimmed();
    while (!rest.isEmpty()) {
        const auto found = std::find_if(candidates.cbegin(), candidates.cend(), [&](const QString& candidate) {
            if (!rest.startsWith(candidate, Qt::CaseInsensitive))
                return false;
            // The name must not run on into a letter or digit. With Verse and Verse 1 known,
            // "Verse 10" fails on "Verse 1" because a 0 follows, then matches "Verse" and leaves
            // "10" as an entry of its own.
            return rest.size() == candidate.size() || !rest.at(candidate.size()).isLetterOrNumber();
        });
        qsizetype taken = 0;
        if (found != candidates.cend()) {
            // Takes the spelling of the known section, so a stored "chorus" comes back as
            // "Chorus".
            out.append(*found);
            taken = found->size();
        } else {
            while (taken < rest.size() && !rest.at(taken).isSpace())
                ++taken;
            out.append(rest.left(taken));
        }
        // Trimming keeps a non-space character in front, so the word branch above takes at least
        // one character per round and the loop ends.
        rest = rest.mid(taken).trimmed();
    }
    return out;
}

} // namespace orbek
