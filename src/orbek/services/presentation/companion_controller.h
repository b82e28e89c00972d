#pragma once

#include "models/song.h"
#include "orbek/services/presentation/companion_rows.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

class Clock;
class PresentationSession;
class TunoraServer;
struct TunoraLineup;

// The companion tab of a presentation tab: it follows the open song item row by row, puts the
// chosen slide live and tells the musicians' companion app (through the TunoraServer of the
// session's environment) the song, the section, the key and the transposition. It also holds the
// tab's transposition, "Chords" toggle and tap metronome. A session without widgets drives it
// the same way the tab does.
class CompanionController : public QObject
{
    Q_OBJECT
public:
    // What the tab shows for the open item, derived anew at every build.
    struct SongView
    {
        bool isSong = false; // false: the tab shows "Select a song"
        QString title;
        QString artist;
        QString shownKey;        // the service key when set (even empty), else the song's key
        QString transposeSuffix; // " (+2)", " (-1)" or "" for the manual transposition
        std::optional<qint64> bpm;
        std::optional<QString> imageUrl;
        int keyTranspose = 0;   // service key over the song's key, -5..6
        int totalTranspose = 0; // keyTranspose + the manual transposition
        QList<TunoraRouletteItem> rows;
        int currentRow = 0;
        std::optional<int> currentSlide; // none while an instrumental row is current
        QStringList chipLabels;          // distinct non-empty row labels, first appearance first
        QList<int> chipRows;             // the first row of each chip label
        QString songText;                // for the chord lines of slide rows
    };

    static constexpr int kDefaultBpm = 120;
    static constexpr int kMinBpm = 20;
    static constexpr int kMaxBpm = 400;
    static constexpr int kBeatFlashMs = 100;

    SongView songView();
    // The chord roulette lines of one slide row of a view.
    QList<ChordRouletteLine> chordLines(const SongView& view, int row) const;

    // ---- state of the tab
    int manualTranspose() const { return m_manualTranspose; }
    void changeTranspose(int delta);
    bool chordsEnabled() const { return m_chordsEnabled; }
    void setChordsEnabled(bool on);
    int rouletteIndex() const { return m_rouletteIndex; }
    void setRouletteIndex(int row);
    int rouletteItemCount() const { return m_rouletteItemCount; }

    // ---- metronome (no sound; a light)
    bool metronomeRunning() const { return m_metronomeRunning; }
    bool metronomeBeat() const { return m_metronomeBeat; }
    void toggleMetronome();
    void stopMetronome();
    // 60000 / bpm to the nearest millisecond; no tempo gives 120 bpm, a tempo is held to 20..400.
    static int metronomePeriodMs(std::optional<qint64> bpm);
    // The tab is on screen: ticks change the light only then.
    void setOnScreen(bool onScreen);

    // ---- section broadcasts to the companion server
    void broadcastTunoraSection(int slideIndex);
    void broadcastInstrumentalSection(const QString& label);

    // ---- navigation
    // Chooses a row: its slide goes live and the song and section are broadcast (an instrumental
    // row broadcasts its section only).
    void navigateTo(int row);
    void nextRow();
    void previousRow();
    // A tap on a chord roulette row: as navigateTo, except that an instrumental row sends nothing.
    void tapChordRow(int row);
    // A tap on a slide card.
    void tapSlideCard(int slideIndex);
    // A tap on a section chip: the first row with that label.
    void chooseChip(const QString& label);
    // The previous (-1) or next (+1) keynote item of the document becomes the open item.
    void changeSong(int delta);
    // A key press (or its repeat) while the tab has the focus; whether it was taken.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

    // ---- companion server
    TunoraServer* server() const;
    // Stops a running server, starts a stopped one.
    void toggleServer();

signals:
    // Anything the tab shows changed: rebuild.
    void changed();
    // The beat light turned on or off.
    void metronomeChanged();
    // Bring a slide card / a chord roulette row to the middle of its list.
    void scrollSlideRoulette(int slideIndex);
    void scrollChordRoulette(int row);

private:
    friend class PresentationSession; // builds it
    CompanionController(PresentationSession& session);

    LineupBuilder::Sources sources() const;
    TunoraLineup lineup(const QList<models::Song>& songs);
    QList<TunoraRouletteItem> currentRows();
    // navigateTo on rows the caller has built already.
    void navigateWithin(const QList<TunoraRouletteItem>& rows, int row);
    void sendSlide(int slideIndex);
    void metronomeTick(int generation, int periodMs);
    Clock& clock() const;

    PresentationSession& m_session;
    int m_manualTranspose = 0;
    bool m_chordsEnabled = true;
    int m_rouletteIndex = 0;
    int m_rouletteItemCount = 0;
    bool m_metronomeRunning = false;
    bool m_metronomeBeat = false;
    int m_metronomeGeneration = 0;
    bool m_onScreen = false;
    // The prepared song of the last chord lines asked for.
    mutable std::optional<CompanionRows::ChordSong> m_chordSong;
    mutable QString m_chordSongText;
    mutable int m_chordSongTranspose = 0;
};

} // namespace orbek
