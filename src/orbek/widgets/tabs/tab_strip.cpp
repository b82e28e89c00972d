/*
 * Shows the open tabs and reports user actions by tab id or as a reordered list, leaving it to the
 * receiver to act. Data comes in through showTabs(), which compares it with the copy kept from the
 * last call and either rebuilds the bar or refreshes the items that differ. The two lists and the
 * bar's own tabs must share the same order, since one index is used for them all.
 */
#include "orbek/widgets/tabs/tab_strip.h"

#include "orbek/services/ui_state.h"
#include "orbek/widgets/shell/svg_icon.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace orbek {

namespace {

constexpr int kIconSize = 14;
constexpr int kBadgeSize = 8;
// The badge sits on the icon's upper corner, so the pixmap leaves room for it.
constexpr int kCanvas = kIconSize + kBadgeSize / 2;

// The glyphs are drawn on the whole canvas, below the badge's corner.
QString glyphResource(TabStripItem::Icon icon)
{
    const char* name = "";
    switch (icon) {
    case TabStripItem::Icon::presentation: // a screen on a stand
        name = "presentation";
        break;
    case TabStripItem::Icon::notes: // a page with lines
        name = "notes";
        break;
    case TabStripItem::Icon::newProgram: // a plus in a square
        name = "new_program";
        break;
    case TabStripItem::Icon::songs: // a quaver
        name = "songs";
        break;
    case TabStripItem::Icon::generic: // a folded document
        name = "generic";
        break;
    }
    return QStringLiteral(":/assets/icons/tab/%1.svg").arg(QLatin1String(name));
}

} // namespace

TabStrip::TabStrip(QWidget* parent) : QTabBar(parent)
{
    setMovable(true);
    setDocumentMode(true);
    setDrawBase(false);
    setExpanding(false);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(true);
    // The canvas is 14 + 8 / 2 = 18 units wide and high.
    setIconSize(QSize(kCanvas, kCanvas));
    setStyleSheet("QTabBar { background: #0A0A0A; }"
                  "QTabBar::tab { min-width: 120px; max-width: 200px; height: 32px; padding: 0 6px;"
                  " color: #B0B0B0; font-size: 12px; background: #0A0A0A; border: none;"
                  " border-right: 1px solid #1A1A1A; }"
                  "QTabBar::tab:selected { color: #FAFAFA; background: #1A1A1A; }");

    // The index is -1 when the bar has no tabs left, and then there is no id to report.
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_updating && index >= 0)
            emit tabChosen(tabIdAt(index));
    });
    // The bar has already moved its tab, so both lists follow before the signal goes out. When the
    // same order comes back through showTabs(), it equals m_tabs and the bar is not rebuilt.
    connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (m_updating)
            return;
        m_tabs.move(from, to);
        m_items.move(from, to);
        emit reordered(m_tabs);
    });
}

QString TabStrip::tabIdAt(int index) const
{
    // The id is stored with the tab itself, so it travels along when the tab is dragged.
    return tabData(index).toString();
}

QIcon TabStrip::iconFor(const TabStripItem& item)
{
    // The pixmap has 36 pixels a side at a ratio of 2, so drawing still uses 18 units and stays
    // sharp on dense displays.
    QPixmap pixmap(kCanvas * 2, kCanvas * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    SvgIcon::paint(p, glyphResource(item.icon), QRectF(0, 0, kCanvas, kCanvas), QColor(item.iconColour));
    if (item.badgeColour) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(*item.badgeColour));
        // The badge covers 10 to 18 across and 0 to 8 down, the top right corner of the canvas.
        p.drawEllipse(QRectF(kCanvas - kBadgeSize, 0, kBadgeSize, kBadgeSize));
    }
    return QIcon(pixmap);
}

void TabStrip::setTrailing(int index)
{
    const TabStripItem& item = m_items.at(index);
    QWidget* trailing = nullptr;
    // Progress text takes the place of the close button, so the strip offers no way to close a tab
    // during a save.
    if (item.progressText) {
        auto* label = new QLabel(*item.progressText, this);
        label->setObjectName("saveProgress");
        label->setStyleSheet("color: #9C7CFC; font-size: 10px; font-weight: 600;");
        trailing = label;
    } else {
        auto* close = new QToolButton(this);
        close->setObjectName("closeTab");
        close->setAutoRaise(true);
        close->setFixedSize(18, 18);
        close->setText(QString::fromUtf8("\u2715"));
        close->setStyleSheet("QToolButton { color: #888888; font-size: 10px; border: none; border-radius: 9px; }"
                             "QToolButton:hover { background: #27272A; color: #FAFAFA; }");
        // The button remembers the id, because its index goes stale once tabs are moved or
        // removed.
        const QString id = tabIdAt(index);
        connect(close, &QToolButton::clicked, this, [this, id] { emit closeRequested(id); });
        trailing = close;
    }
    // QTabBar only hides a replaced button, so the old one is fetched first and deleted here.
    // Deletion is deferred because its own click may have led to this call.
    QWidget* old = tabButton(index, QTabBar::RightSide);
    setTabButton(index, QTabBar::RightSide, trailing);
    if (old)
        old->deleteLater();
}

void TabStrip::showTabs(const QList<TabData>& tabs, int focusedIndex, const UiState& state)
{
    // Removing, adding and selecting tabs makes the bar emit its signals; the flag keeps these
    // from being reported as user actions, so it must stay set until after setCurrentIndex().
    m_updating = true;
    if (tabs != m_tabs) {
        while (count() > 0)
            removeTab(0);
        m_tabs = tabs;
        m_items.clear();
        for (int i = 0; i < tabs.size(); ++i) {
            m_items.append(TabStripItem::describe(tabs.at(i), state));
            addTab(iconFor(m_items.last()), m_items.last().title);
            setTabData(i, tabs.at(i).id);
            setTabToolTip(i, tabs.at(i).dataPath.value_or(tabs.at(i).title));
            setTrailing(i);
        }
    } else {
        // Same records: only the save state can have changed.
        for (int i = 0; i < tabs.size(); ++i) {
            // Comparing descriptions limits the work to tabs that look different: going from 42%
            // to 43% replaces one label. The title needs no update, as equal records have equal
            // titles.
            TabStripItem item = TabStripItem::describe(tabs.at(i), state);
            if (item == m_items.at(i))
                continue;
            m_items[i] = item;
            setTabIcon(i, iconFor(item));
            setTrailing(i);
        }
    }
    // An index outside the bar, such as -1, leaves the current selection alone.
    if (focusedIndex >= 0 && focusedIndex < count())
        setCurrentIndex(focusedIndex);
    m_updating = false;
}

} // namespace orbek
