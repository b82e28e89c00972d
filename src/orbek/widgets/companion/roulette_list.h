#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPainter;
class QTimer;

namespace orbek {

// How an entry's box looks; eased from one build's look to the next.
struct RouletteLook
{
    double padding = 10; // above and below the content
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 0;
    QColor glow = Qt::transparent; // a soft shadow around the box (blur 12, spread 1)
    double scale = 1;
    double opacity = 1;

    // The look `box` of the way from a to b for size, spacing, colour and border, and `fade` of
    // the way for scale and opacity (each 0..1).
    static RouletteLook between(const RouletteLook& a, const RouletteLook& b, double box, double fade);
};

// One line of text in an entry.
struct RouletteLine
{
    QString text;
    QFont font;
    QColor colour;
    double lineHeight = 1.4; // times the font's pixel size
};

// One entry of a list: an optional heading (a guitar mark and a coloured badge), then lines.
struct RouletteEntry
{
    bool guitar = false;
    QString badge;
    QColor badgeColour;
    QList<RouletteLine> lines;
    bool centred = false; // content centred (else left-aligned)
    bool wrap = false;    // lines wrap at the box's width (else they are cut at its edge)
    bool current = false;
    RouletteLook look;

    // What the entry reads, heading first.
    QStringList texts() const;
};

// A vertical list that paints its entries instead of making a widget for each, and paints only
// those on screen. Entries ease to a new look over 200 ms (size, spacing, colour, border) and
// 250 ms (scale, opacity). As a roulette it has room above its first and below its last entry
// of half its height less the 40 px fades, so that any entry can stand in the middle, and the
// fades at both ends; as a plain list it has neither.
class RouletteList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    struct Options
    {
        bool roulette = true;
        int spacing = 6;
        int inset = 0;    // left and right of the boxes
        int radius = 8;   // corners of the boxes
        int sidePad = 12; // inside the boxes, left and right
    };
    static constexpr int kFade = 40;
    static constexpr int kBoxMs = 200;
    static constexpr int kFadeMs = 250;

    explicit RouletteList(Options options, QWidget* parent = nullptr);

    // The entries of a build. An entry whose index is in `from` starts from that look and eases
    // to its own; the others show their own at once.
    void setEntries(QList<RouletteEntry> entries, const QHash<int, RouletteLook>& from = {});
    int count() const { return int(m_entries.size()); }
    const RouletteEntry& entry(int index) const { return m_entries[index]; }
    // The look each entry shows now.
    RouletteLook lookNow(int index) const;
    QHash<int, RouletteLook> looksNow() const;
    bool animating() const;

    // The entry's box in viewport coordinates as laid out now, and as it will be once the
    // looks have settled.
    QRect entryRect(int index) const;
    QRect settledEntryRect(int index) const;
    // The content offset that puts the settled entry's middle in the middle of the viewport.
    int centreOffset(int index) const;
    // The scroll extent once the looks have settled (the scroll bar reaches it already while
    // they change, so that a scroll aimed at the settled layout is not cut short).
    int settledMaximum() const;
    int entryAt(QPoint viewportPoint) const;
    // Entries the last paint drew.
    const QList<int>& paintedEntries() const { return m_painted; }

    // The scroll offset to take as soon as the list has its size (a list built anew keeps the
    // place of the one it replaces, without a frame at the top).
    void scrollWhenLaidOut(int offset);

    // The time the animations read, in milliseconds (a steady clock unless set).
    void setClock(std::function<qint64()> now);

signals:
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Measure
    {
        int width = -1;
        double heading = 0;
        double content = 0;
    };
    double endRoom() const;
    int boxWidth() const;
    const Measure& measure(int index) const;
    // Top of every entry and the total height, in content coordinates, for looks now or settled.
    QList<double> layoutTops(bool settled, double* total) const;
    void relayout();
    QRectF boxOf(int index, const QList<double>& tops, double total) const;
    void paintEntry(QPainter& p, int index, const QRectF& box, const RouletteLook& look) const;
    double headingHeight(const RouletteEntry& entry) const;
    double linesHeight(const RouletteEntry& entry, int width) const;
    qint64 now() const;

    Options m_options;
    QList<RouletteEntry> m_entries;
    QList<RouletteLook> m_from;
    mutable QList<Measure> m_measures;
    QList<double> m_tops;
    double m_total = 0;
    QList<int> m_painted;
    qint64 m_start = 0;
    QElapsedTimer m_steady;
    std::function<qint64()> m_clock;
    QTimer* m_ticker = nullptr;
    std::optional<int> m_pendingOffset;
};

// A soft shadow around a rounded box, as a Gaussian blur of the box grown by `spread` would give.
void paintGlow(QPainter& p, const QRectF& box, double radius, const QColor& colour, double blur, double spread);

} // namespace orbek
