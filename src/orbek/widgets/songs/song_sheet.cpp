/*
 * Turns a song's text into headings, chord and lyric lines flowed into columns, with a toolbar
 * above and section chips below. setSong parses the text into sections, rebuildSheet transforms
 * them into a flat list of items, and the canvas measures, places and paints those. The toolbar's
 * setters lead back into rebuildSheet, while a viewport resize only flows the existing items
 * again. A chip tap goes through tapChip to scrollToSection, which rebuilds the sheet before it
 * reads the heading's place. Section indexes count m_sections and chip indexes count
 * sequenceTokens(), so the two differ once a sequence repeats or reorders sections.
 */
#include "orbek/widgets/songs/song_sheet.h"

#include "orbek/services/arrangement_service.h"
#include "orbek/utils/section_sequence_builder.h"
#include "orbek/widgets/shell/dark_theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace orbek {

// The flowed sheet: headings, lines and gaps placed one under another, wrapping into a new column
// when the height runs out.
class SongSheetCanvas : public QWidget
{
public:
    // One block of the flow. The section is an index into SongSheet's m_sections; relayout fills
    // rect for every kind and size for headings and lines, while a gap keeps the size it was
    // created with. rebuildSheet fills the members by position, so their order matters.
    struct Item
    {
        enum Kind
        {
            heading,
            line,
            gap
        } kind;
        QString text;
        int section;
        QSize size;
        QRect rect;
    };

    explicit SongSheetCanvas(QWidget* parent) : QWidget(parent)
    {
        m_mono = QFont(QStringLiteral("Roboto Mono"));
        m_mono.setStyleHint(QFont::Monospace);
        m_mono.setPixelSize(16);
        m_heading = font();
        m_heading.setPixelSize(20);
        m_heading.setBold(true);
    }

    // Lays the new items out at the last known height, so their rects are valid as soon as this
    // returns. A focused index of -1 dims nothing.
    void setItems(QList<Item> items, int focused)
    {
        m_items = std::move(items);
        m_focused = focused;
        relayout(m_height);
    }

    // Lays the text out in rows at most kLineWidth wide (breaking at words, or anywhere in a longer
    // word) and calls visit with each row positioned at the origin; returns the number of rows.
    template <typename Visit> int wrapLine(const QString& text, Visit&& visit) const
    {
        QTextLayout layout(text, m_mono);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int rows = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(kLineWidth);
            // Rows all sit at the origin, so the visitor has to place them by the row number it
            // receives.
            line.setPosition(QPointF(0, 0));
            ++rows;
        }
        layout.endLayout();
        // The rows belong to the local layout, so visit must use a QTextLine during the call and
        // not keep it.
        for (int i = 0; i < layout.lineCount(); ++i)
            visit(layout.lineAt(i), i);
        return std::max(1, rows);
    }

    // Works in two passes: the first measures headings and lines, the second places all items from
    // top to bottom and left to right. It can be repeated at any height, since nothing but the
    // gaps' sizes is carried over from an earlier pass.
    void relayout(int height)
    {
        // With the floor of 50 pixels a column still takes two 24-pixel rows, even when the
        // viewport has no height yet.
        m_height = std::max(height, 50);
        const int lineHeight = kLineHeight;
        const QFontMetrics head(m_heading);
        for (Item& item : m_items) {
            switch (item.kind) {
            case Item::heading:
                // A null text marks a hidden heading: it takes no room but still gets a rect,
                // which headingRect needs as a scroll target. The 20 extra pixels of a shown
                // heading are 16 above the text and 4 below, matching the offset in paintEvent.
                item.size = item.text.isNull() ? QSize(0, 0)
                                               : QSize(head.horizontalAdvance(item.text) + 16, head.height() + 20);
                break;
            case Item::line: {
                int width = 0;
                const int lines = wrapLine(item.text, [&](const QTextLine& line, int) {
                    width = std::max(width, int(std::ceil(line.naturalTextWidth())));
                });
                // A line that wraps into three rows is 72 pixels high and moves to the next column
                // as a whole, because the flow never splits an item.
                item.size = QSize(std::min(kLineWidth, width) + 16, lines * lineHeight);
                break;
            }
            case Item::gap:
                break;
            }
        }
        int x = 16;
        int y = 0;
        int columnWidth = 0;
        for (Item& item : m_items) {
            // At a height of 400, sixteen 24-pixel lines end at 384 and the next would reach 408,
            // so it opens a new column. The test for y > 0 lets an item taller than the sheet stay
            // at the top of its column instead of leaving an empty one before it.
            if (y > 0 && y + item.size.height() > m_height) {
                x += columnWidth + 32;
                y = 0;
                columnWidth = 0;
            }
            item.rect = QRect(QPoint(x, y), item.size);
            y += item.size.height();
            // The widest item sets the column's width, and the next column starts 32 pixels beyond
            // it.
            columnWidth = std::max(columnWidth, item.size.width());
        }
        // The scroll area doesn't resize its widget, so this fixed size is what gives the
        // horizontal bar its range.
        setFixedSize(x + columnWidth + 16, m_height);
        update();
    }

    const QList<Item>& items() const { return m_items; }

    // The heading item of a section (zero-sized while headings are hidden).
    QRect headingRect(int section) const
    {
        for (const Item& item : m_items) {
            if (item.kind == Item::heading && item.section == section)
                return item.rect;
        }
        return {};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (const Item& item : m_items) {
            if (item.kind == Item::gap || item.text.isEmpty())
                continue;
            // With a section in focus, the items of the other sections are drawn at 0.3 opacity.
            const qreal opacity = m_focused == -1 || m_focused == item.section ? 1.0 : 0.3;
            p.setOpacity(opacity);
            if (item.kind == Item::heading) {
                p.setFont(m_heading);
                p.setPen(QColor(DarkTheme::foreground)); // the primary colour
                p.drawText(item.rect.adjusted(0, 16, 0, 0), Qt::AlignLeft | Qt::AlignTop, item.text);
            } else {
                p.setFont(m_mono);
                p.setPen(QColor(DarkTheme::foreground));
                // Each row of the line takes 1.5 times the font size, its leading split above and below.
                const QFontMetricsF metrics(m_mono);
                const qreal leading = (kLineHeight - metrics.height()) / 2;
                // Wraps again with the same font and width as relayout did, so the rows drawn
                // match the height reserved for them. Changing one of the two calls alone would
                // make lines overlap or leave holes.
                wrapLine(item.text, [&](const QTextLine& line, int row) {
                    line.draw(&p, QPointF(item.rect.left(), item.rect.top() + row * kLineHeight + leading));
                });
            }
        }
    }

private:
    static constexpr int kLineWidth = 450;
    static constexpr int kLineHeight = 24; // 16 px type at a line height of 1.5

    QList<Item> m_items;
    int m_focused = -1;
    int m_height = 400;
    QFont m_mono;
    QFont m_heading;
};

namespace {

QFrame* shortDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(20);
    line->setStyleSheet(QStringLiteral("color: #3F3F46;"));
    return line;
}

// Relayouts the canvas to the scroll area's height.
class HeightFollower : public QObject
{
public:
    // The scroll area is the parent and so deletes the follower. The filter sits on the viewport
    // because its height, without the scroll bar, is what the columns may fill.
    HeightFollower(QScrollArea* area, SongSheetCanvas* canvas) : QObject(area), m_area(area), m_canvas(canvas)
    {
        area->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_canvas->relayout(m_area->viewport()->height());
        // False passes the event on, so the viewport still handles its own resize.
        return false;
    }

private:
    QScrollArea* m_area;
    SongSheetCanvas* m_canvas;
};

} // namespace

// Builds the toolbar, the sheet and the sequence bar from top to bottom. The arrangement is kept
// by reference and read at each chip rebuild, so it must outlive the sheet.
SongSheet::SongSheet(ArrangementService& arrangement, QWidget* parent) : QWidget(parent), m_arrangement(arrangement)
{
    setObjectName(QStringLiteral("songSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QFrame(this);
    toolbar->setObjectName(QStringLiteral("sheetToolbar"));
    toolbar->setStyleSheet(QStringLiteral("#sheetToolbar { border-top: 1px solid #27272A; border-bottom: 1px solid"
                                          " #27272A; }"));
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(16, 6, 16, 6);
    bar->addWidget(new QLabel(QStringLiteral("Transpose"), toolbar));
    auto* down = new QPushButton(QStringLiteral("-"), toolbar);
    down->setObjectName(QStringLiteral("sheetTransposeDown"));
    auto* up = new QPushButton(QStringLiteral("+"), toolbar);
    up->setObjectName(QStringLiteral("sheetTransposeUp"));
    m_transposeValue = new QLabel(QStringLiteral("0"), toolbar);
    m_transposeValue->setObjectName(QStringLiteral("sheetTransposeValue"));
    m_transposeValue->setFixedWidth(32);
    m_transposeValue->setAlignment(Qt::AlignCenter);
    bar->addWidget(down);
    bar->addWidget(m_transposeValue);
    bar->addWidget(up);
    bar->addWidget(shortDivider(toolbar));
    m_chordsSwitch = new QCheckBox(QStringLiteral("Show Chords"), toolbar);
    m_chordsSwitch->setObjectName(QStringLiteral("sheetShowChords"));
    m_chordsSwitch->setChecked(true);
    bar->addWidget(m_chordsSwitch);
    bar->addWidget(shortDivider(toolbar));
    m_sectionsSwitch = new QCheckBox(QStringLiteral("Show Sections"), toolbar);
    m_sectionsSwitch->setObjectName(QStringLiteral("sheetShowSections"));
    m_sectionsSwitch->setChecked(true);
    bar->addWidget(m_sectionsSwitch);
    bar->addStretch(1);
    layout->addWidget(toolbar);
    connect(down, &QPushButton::clicked, this, [this] { setTranspose(m_transpose - 1); });
    connect(up, &QPushButton::clicked, this, [this] { setTranspose(m_transpose + 1); });
    // Both switches are connected after their initial setChecked(true). Connected earlier, that
    // call would emit toggled and reach rebuildSheet before m_scroll and m_canvas exist.
    connect(m_chordsSwitch, &QCheckBox::toggled, this, &SongSheet::setShowChords);
    connect(m_sectionsSwitch, &QCheckBox::toggled, this, &SongSheet::setShowSections);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sheetScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The bar is always shown so that the viewport's height doesn't depend on the width of the
    // sheet. If it came and went, a relayout could change the very height it was made for.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_canvas = new SongSheetCanvas(m_scroll);
    m_scroll->setWidget(m_canvas);
    new HeightFollower(m_scroll, m_canvas);
    layout->addWidget(m_scroll, 1);

    auto* sequenceBar = new QFrame(this);
    sequenceBar->setObjectName(QStringLiteral("sequenceBar"));
    sequenceBar->setFixedHeight(100);
    sequenceBar->setStyleSheet(QStringLiteral("#sequenceBar { background: #111113; border-top: 1px solid #27272A; }"));
    auto* barLayout = new QHBoxLayout(sequenceBar);
    auto* chipScroll = new QScrollArea(sequenceBar);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipRow = new QWidget(chipScroll);
    m_chipRow->setObjectName(QStringLiteral("sequenceChips"));
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setSpacing(8);
    // This stretch stays the last item of the row for good: rebuildChips removes what stands
    // before it and inserts the new chips there, which keeps them to the left.
    m_chipLayout->addStretch(1);
    chipScroll->setWidget(m_chipRow);
    barLayout->addWidget(chipScroll);
    layout->addWidget(sequenceBar);

    // Only the chips take their colours from the arrangement, so a change there leaves the sheet
    // as it is.
    connect(&m_arrangement, &ArrangementService::changed, this, &SongSheet::rebuildChips);
}

void SongSheet::setSong(const QString& content, const std::optional<QString>& sequence)
{
    m_content = content;
    m_sequence = sequence;
    QString normalized = content;
    // rebuildSheet splits at \n alone, so \r\n is reduced to it before parsing. m_content keeps
    // the text as it was given.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_sections = ChordProcessor::parseSections(normalized);
    rebuildSheet();
    rebuildChips();
}

// Takes the total shift from the song as written, not a step; the buttons add or subtract one
// themselves. No range is applied here.
void SongSheet::setTranspose(int semitones)
{
    m_transpose = semitones;
    m_transposeValue->setText(transposeText());
    rebuildSheet();
}

void SongSheet::setShowChords(bool show)
{
    m_showChords = show;
    // A call from code makes the switch emit toggled, which enters this method once more; by then
    // the switch agrees and the check ends the recursion. After a user's click it agrees from the
    // start.
    if (m_chordsSwitch->isChecked() != show)
        m_chordsSwitch->setChecked(show);
    rebuildSheet();
}

void SongSheet::setShowSections(bool show)
{
    m_showSections = show;
    // The same guard as in setShowChords keeps the switch and the setter from calling each other
    // without end.
    if (m_sectionsSwitch->isChecked() != show)
        m_sectionsSwitch->setChecked(show);
    rebuildSheet();
}

QString SongSheet::transposeText() const
{
    return m_transpose > 0 ? QStringLiteral("+") + QString::number(m_transpose) : QString::number(m_transpose);
}

QStringList SongSheet::sequenceTokens() const
{
    // The parser gets each distinct name once, in order of first appearance. Sections Verse,
    // Chorus, Verse give the names Verse, Chorus, while the fallback below keeps all three as
    // tokens.
    QStringList names;
    for (const SongSection& section : m_sections) {
        if (!names.contains(section.name))
            names.append(section.name);
    }
    if (m_sequence && !m_sequence->trimmed().isEmpty())
        return SectionSequenceBuilder::parseSequence(*m_sequence, names);
    QStringList tokens;
    for (const SongSection& section : m_sections)
        tokens.append(section.name);
    return tokens;
}

int SongSheet::findSectionIndex(const QString& name) const
{
    // Only the token is trimmed, so " chorus " finds a section named "Chorus", while section names
    // are compared as parsed.
    const QString wanted = name.trimmed().toLower();
    for (int i = 0; i < m_sections.size(); ++i) {
        if (m_sections.at(i).name.toLower() == wanted)
            return i;
    }
    return -1;
}

// Each section becomes a heading, its lines and a closing gap, in that order. It has to run after
// any change to the sections, transposition, switches or focus, as the canvas holds only the
// finished items.
void SongSheet::rebuildSheet()
{
    QList<SongSheetCanvas::Item> items;
    for (int i = 0; i < m_sections.size(); ++i) {
        const SongSection& section = m_sections.at(i);
        // The heading is added even while sections are hidden, with a null text, so that
        // scrollToSection still finds a place for the section.
        items.append({SongSheetCanvas::Item::heading, m_showSections ? section.name : QString(), i, {}, {}});
        const QString text = ChordProcessor::transform(section.content, m_transpose, m_showChords);
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            // A blank line becomes an 8-pixel gap instead of a full 24-pixel row; the gap after a
            // section is 12 pixels high.
            if (line.trimmed().isEmpty())
                items.append({SongSheetCanvas::Item::gap, QString(), i, QSize(20, 8), {}});
            else
                items.append({SongSheetCanvas::Item::line, line, i, {}, {}});
        }
        items.append({SongSheetCanvas::Item::gap, QString(), i, QSize(50, 12), {}});
    }
    m_canvas->setItems(std::move(items), m_focusedSectionIndex);
    // setItems used the height of the previous layout, 400 before the first one; this pass fits
    // the columns to the viewport as it is now.
    m_canvas->relayout(m_scroll->viewport()->height());
}

void SongSheet::rebuildChips()
{
    // Stops at one item, the trailing stretch. takeAt hands over the layout item, which is deleted
    // here, but not the chip inside it, which needs its own deletion.
    while (m_chipLayout->count() > 1) {
        QLayoutItem* item = m_chipLayout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide(); // gone from the bar at once, deleted once the tap that replaced it returns
            widget->deleteLater();
        }
        delete item;
    }
    const QStringList tokens = sequenceTokens();
    for (int k = 0; k < tokens.size(); ++k) {
        const QString& token = tokens.at(k);
        const QColor color = QColor::fromRgba(m_arrangement.getColorForSection(token));
        auto* chip = new QPushButton(token, m_chipRow);
        chip->setObjectName(QStringLiteral("sequenceChip"));
        chip->setCursor(Qt::PointingHandCursor);
        const bool selected = k == m_selectedChipIndex;
        QColor fill = color;
        // Replaces whatever alpha the section colour had: the selected chip is filled solid, the
        // others with a faint tint. The border and text use color.name(), which carries no alpha
        // and so stays opaque.
        fill.setAlphaF(selected ? 1.0 : 0.1);
        chip->setStyleSheet(QStringLiteral("QPushButton { font-size: 13px; border: 2px solid %1; border-radius: 6px;"
                                           " padding: 4px 10px; background: rgba(%2,%3,%4,%5); color: %6; }")
                                .arg(color.name())
                                .arg(fill.red())
                                .arg(fill.green())
                                .arg(fill.blue())
                                .arg(fill.alpha())
                                .arg(selected ? QStringLiteral("white") : color.name()));
        // k is captured by value and remains the chip's position, because every rebuild replaces
        // all chips together with their connections.
        connect(chip, &QPushButton::clicked, this, [this, k] { tapChip(k); });
        m_chipLayout->insertWidget(k, chip);
    }
}

// With the sections Verse, Chorus and the sequence Verse, Chorus, Chorus, a tap on chip 2 scrolls
// to section 1 and selects chip 2, not chip 1.
void SongSheet::tapChip(int k)
{
    const QStringList tokens = sequenceTokens();
    if (k < 0 || k >= tokens.size())
        return;
    const int index = findSectionIndex(tokens.at(k));
    // Returns before anything changes, so a token without a section leaves the focus and the
    // selected chip alone.
    if (index == -1)
        return;
    scrollToSection(index);
    m_selectedChipIndex = k;
    // Deletes the tapped chip as well, so its selected look comes from a new button built with the
    // updated index.
    rebuildChips();
}

void SongSheet::scrollToSection(int index)
{
    if (index < 0 || index >= m_sections.size())
        return;
    m_focusedSectionIndex = index;
    // Must come before the heading's rect and the bar's limits are read, since the rebuild
    // replaces the items and sizes the canvas anew.
    rebuildSheet();
    const QRect target = m_canvas->headingRect(index);
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // Centres the heading where the range allows: a centre at 900 in a viewport 600 wide gives
    // 600, while one at 60 gives -240 and is raised to the bar's minimum.
    const int value =
        std::clamp(target.center().x() - m_scroll->viewport()->width() / 2, bar->minimum(), bar->maximum());
    // Two running animations would pull the bar to different places. The pointer is a QPointer and
    // turns null once a finished animation has deleted itself, so the check holds between taps
    // too.
    if (m_animation)
        m_animation->stop();
    m_animation = new QPropertyAnimation(bar, "value", this);
    m_animation->setDuration(500);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // No start value is set, so the movement begins wherever the bar stands, also when it
    // interrupts an earlier one.
    m_animation->setEndValue(value);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QStringList SongSheet::shownLines() const
{
    QStringList lines;
    for (const SongSheetCanvas::Item& item : m_canvas->items()) {
        // Hidden headings have no text and drop out here. A wrapped line counts as one entry,
        // however many rows it takes.
        if (item.kind != SongSheetCanvas::Item::gap && !item.text.isEmpty())
            lines.append(item.text);
    }
    return lines;
}

// Uses the same filter and order as shownLines, so entry i of both lists is the same item; a
// change to one filter must be made in the other.
QList<QRect> SongSheet::shownLineRects() const
{
    QList<QRect> rects;
    for (const SongSheetCanvas::Item& item : m_canvas->items()) {
        if (item.kind != SongSheetCanvas::Item::gap && !item.text.isEmpty())
            rects.append(item.rect);
    }
    return rects;
}

// Uses no state of a sheet, so it works without one. With no parent given, the caller owns the
// label.
QLabel* SongSheet::badge(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("songBadge"));
    label->setStyleSheet(QStringLiteral("background: #FAFAFA; color: #18181B; font-size: 12px; font-weight: 600;"
                                        " border-radius: 12px; padding: 0 10px;"));
    // A style sheet radius above half the height draws square corners: the pill is held at twice
    // its radius.
    label->setFixedHeight(24);
    return label;
}

} // namespace orbek
