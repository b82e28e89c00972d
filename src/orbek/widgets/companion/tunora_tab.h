#pragma once

#include "orbek/services/presentation/companion_controller.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orbek {

class PresentationSession;
class RouletteList;
struct RouletteEntry;
struct RouletteLook;

// The "Tunora" bottom tab: the chord roulette with the companion server's controls on the left,
// the song card, transposition, metronome, section chips and navigation in the middle, and the
// slide roulette on the right. It draws the session's CompanionController and forwards what the
// operator does to it; keys go to the controller while the tab has the focus.
class TunoraTab : public QWidget
{
    Q_OBJECT
public:
    TunoraTab(PresentationSession& session, QWidget* parent = nullptr);
    ~TunoraTab() override;

    // The view of the last build.
    const CompanionController::SongView& view() const { return m_view; }
    RouletteList* slideRoulette() const { return m_slideRoulette; }
    RouletteList* chordRoulette() const { return m_chordRoulette; }
    // The section chips (null while no row has a label).
    RouletteList* sectionList() const { return m_sections; }

    // The song card's picture, blurred, for the song image at url and a card of the given size:
    // made once per picture and size.
    static QPixmap cardPicture(const QString& url, const QImage& picture, QSize size);
    // The time the lists' animations read (a steady clock unless set).
    void setAnimationClock(std::function<qint64()> now);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QString frameOf(const CompanionController::SongView& view) const;
    void refreshLists();
    QList<RouletteEntry> chipEntries() const;
    QWidget* buildEmptyState();
    QWidget* buildSongView();
    QWidget* buildLeftColumn();
    QWidget* buildMiddleColumn();
    QWidget* buildRightColumn();
    QWidget* buildServerRow();
    void refreshServerRow();
    QWidget* buildSongCard();
    QWidget* buildControls();
    QWidget* buildChips();
    QWidget* buildNavigation();
    RouletteEntry chordEntry(int row);
    const QList<ChordRouletteLine>& chordLinesOf(int row);
    RouletteEntry slideCard(int index);
    RouletteList* makeRoulette();
    void refreshBeatLight();
    void scrollSlideRouletteTo(int slideIndex);
    void scrollChordRouletteTo(int row);
    void runPendingScrolls();
    void loadCardImage(const QString& url, QLabel* target);

    PresentationSession& m_session;
    CompanionController& m_companion;
    CompanionController::SongView m_view;
    QWidget* m_content = nullptr;
    bool m_rebuildScheduled = false;
    std::optional<int> m_pendingSlideScroll;
    std::optional<int> m_pendingChordScroll;

    // Parts of the current build (null in the empty state).
    RouletteList* m_slideRoulette = nullptr;
    RouletteList* m_chordRoulette = nullptr;
    RouletteList* m_sections = nullptr;
    QWidget* m_serverRow = nullptr;
    QPushButton* m_serverButton = nullptr;
    QLabel* m_serverUrl = nullptr;
    QLabel* m_serverDevices = nullptr;
    QWidget* m_beatLight = nullptr;
    QPushButton* m_metronomeButton = nullptr;
    // Entries ease from the look they had in the last build of the same item.
    QString m_builtItemId;
    QString m_builtFrame;
    std::function<qint64()> m_clock;
    // Chord lines of slide rows, kept while the song text, transposition and "Chords" stay the
    // same: a row change then matches nothing again.
    QString m_chordLinesFor;
    QHash<QString, QList<ChordRouletteLine>> m_chordLines;
};

} // namespace orbek
