#pragma once

#include "orbek/services/presentation/companion_controller.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orbek {

class PresentationSession;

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
    QScrollArea* slideRoulette() const { return m_slideRoulette; }
    QScrollArea* chordRoulette() const { return m_chordRoulette; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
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
    QWidget* buildChordEntry(int row);
    QWidget* buildSlideCard(int index);
    QScrollArea* makeRoulette(QWidget* list);
    void updateRoulettePadding();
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
    QScrollArea* m_slideRoulette = nullptr;
    QScrollArea* m_chordRoulette = nullptr;
    QWidget* m_slideList = nullptr;
    QWidget* m_chordList = nullptr;
    QList<QWidget*> m_chordEntries;
    QWidget* m_serverRow = nullptr;
    QPushButton* m_serverButton = nullptr;
    QLabel* m_serverUrl = nullptr;
    QLabel* m_serverDevices = nullptr;
    QWidget* m_beatLight = nullptr;
    QPushButton* m_metronomeButton = nullptr;
    // Opacity of each entry in this build and the last, by row and slide index.
    QString m_builtItemId;
    QHash<int, double> m_chordOpacity;
    QHash<int, double> m_slideOpacity;
    QHash<int, double> m_lastChordOpacity;
    QHash<int, double> m_lastSlideOpacity;
};

} // namespace orbek
