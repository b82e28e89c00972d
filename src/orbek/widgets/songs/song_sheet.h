#pragma once

#include "orbek/utils/chord_processor.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QScrollArea;

namespace orbek {

class ArrangementService;
class SongSheetCanvas;

// The working area of a song's detail page: a toolbar (transpose, show chords, show sections), the
// song text as chord and lyric lines grouped by section and flowed into columns that fill the
// height and scroll sideways, and a sequence bar of coloured chips that bring a section into view.
// Shared by the local and the online song detail. The toolbar's settings live only as long as the
// sheet.
class SongSheet : public QWidget
{
    Q_OBJECT
public:
    SongSheet(ArrangementService& arrangement, QWidget* parent = nullptr);

    // Shows another song text (or the same song after an edit); transpose, switches, focus and the
    // selected chip stay as they are.
    void setSong(const QString& content, const std::optional<QString>& sequence);

    int transpose() const { return m_transpose; }
    void setTranspose(int semitones);
    bool showChords() const { return m_showChords; }
    void setShowChords(bool show);
    bool showSections() const { return m_showSections; }
    void setShowSections(bool show);
    int focusedSectionIndex() const { return m_focusedSectionIndex; }
    int selectedChipIndex() const { return m_selectedChipIndex; }

    const QList<SongSection>& sections() const { return m_sections; }
    // The chips' tokens: the stored sequence read with the section names, else the section names.
    QStringList sequenceTokens() const;
    // The first section whose name equals the token (trimmed, any case); -1 when none.
    int findSectionIndex(const QString& name) const;
    // A tap on chip k: scrolls to its section and selects the chip; a token without a section
    // does nothing.
    void tapChip(int k);
    void scrollToSection(int index);
    // The toolbar's value text ("+2", "0", "-1").
    QString transposeText() const;
    // The sheet's lines as shown (headings included while shown), for what reaches the screen.
    QStringList shownLines() const;
    // Where each of shownLines() stands on the sheet.
    QList<QRect> shownLineRects() const;
    QScrollArea* scrollArea() const { return m_scroll; }

    // The rounded badge of the detail headers ("Key: G").
    static QLabel* badge(const QString& text, QWidget* parent = nullptr);

private:
    void rebuildSheet();
    void rebuildChips();

    ArrangementService& m_arrangement;
    int m_transpose = 0;
    bool m_showChords = true;
    bool m_showSections = true;
    QString m_content;
    std::optional<QString> m_sequence;
    QList<SongSection> m_sections;
    int m_focusedSectionIndex = -1;
    int m_selectedChipIndex = -1;

    QLabel* m_transposeValue;
    QCheckBox* m_chordsSwitch;
    QCheckBox* m_sectionsSwitch;
    QScrollArea* m_scroll;
    SongSheetCanvas* m_canvas;
    QWidget* m_chipRow;
    QHBoxLayout* m_chipLayout;
    QPointer<QPropertyAnimation> m_animation;
};

} // namespace orbek
