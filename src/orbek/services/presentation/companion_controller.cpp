/*
 * Turns the open keynote item into rows, chips and chord lines, and turns taps and keys into a
 * chosen row, a live slide and frames for the companion server. What is shown is derived afresh by
 * songView from the session's item and the environment's sources; the controller itself keeps the
 * chosen row, the manual transposition, the chords toggle, the metronome and a cached chord song.
 * Choosing a row stores the index first, then sends the slide and broadcasts, and finally asks the
 * chord list to scroll. A clock from the environment, or else the system clock, drives the
 * metronome, and a generation number retires timers of earlier runs.
 */
#include "orbek/services/presentation/companion_controller.h"

#include "common/clock.h"
#include "orbek/services/companion/tunora_server.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"

#include <QKeySequence>
#include <QPointer>

#include <cmath>

namespace orbek {

namespace {

// Empty both without a song and for a song without a tempo, so callers need not tell the two
// apart.
std::optional<int> bpmOf(const std::optional<models::Song>& song)
{
    if (!song || !song->bpm)
        return std::nullopt;
    return int(*song->bpm);
}

// Flattens the folders in document order; a position here is both the lineup index and the order
// changeSong steps through. The pointers lead into the session's own folders, so they must not be
// used once those may have changed.
std::vector<const KeynoteItem*> allItems(const std::vector<KeynoteFolder>& folders)
{
    std::vector<const KeynoteItem*> items;
    for (const KeynoteFolder& folder : folders)
        for (const KeynoteItem& item : folder.items)
            items.push_back(&item);
    return items;
}

} // namespace

CompanionController::CompanionController(PresentationSession& session) : QObject(&session), m_session(session) {}

// Collected anew on every call. A missing lineupSources gives empty sources, and the colours are
// set last so that the environment's colours replace whatever lineupSources delivered.
LineupBuilder::Sources CompanionController::sources() const
{
    const auto& env = m_session.environment();
    LineupBuilder::Sources sources = env.lineupSources ? env.lineupSources() : LineupBuilder::Sources{};
    sources.colors = env.colors();
    return sources;
}

// May be null; the broadcasts and toggleServer check for that and then do nothing.
TunoraServer* CompanionController::server() const
{
    return m_session.environment().tunora;
}

Clock& CompanionController::clock() const
{
    return m_session.environment().clock ? *m_session.environment().clock : Clock::system();
}

CompanionController::SongView CompanionController::songView()
{
    SongView view;
    KeynoteItem* item = m_session.currentItem();
    if (!item || item->type != QStringLiteral("song") || item->slides.empty())
        return view;
    const LineupBuilder::Sources src = sources();
    const std::optional<models::Song> song = CompanionRows::cardSong(*item, src.cloudSongs);
    const QString songKey = song ? song->key : QString();
    view.isSong = true;
    view.title = item->name;
    view.artist = song ? song->artist : QString();
    view.shownKey = item->serviceKey ? *item->serviceKey : songKey;
    view.bpm = song ? song->bpm : std::nullopt;
    if (song && song->avatarUrl && !song->avatarUrl->isEmpty())
        view.imageUrl = song->avatarUrl;
    // A key transposition of 3 with a manual one of -1 gives a total of 2. The rows are built with
    // the total, while the suffix below shows only the manual part, " (-1)".
    view.keyTranspose = CompanionRows::keyTranspose(item->serviceKey, songKey);
    view.totalTranspose = view.keyTranspose + m_manualTranspose;
    // Only the positive form writes a sign, since a negative number brings its own; zero leaves
    // the suffix empty.
    if (m_manualTranspose > 0)
        view.transposeSuffix = QStringLiteral(" (+%1)").arg(m_manualTranspose);
    else if (m_manualTranspose < 0)
        view.transposeSuffix = QStringLiteral(" (%1)").arg(m_manualTranspose);

    view.rows = CompanionRows::build(*item, view.totalTranspose, src);
    m_rouletteItemCount = int(view.rows.size());
    // The stored index may lie past the end when the rows have become fewer. It is clamped for
    // this view only: a stored 7 with 5 rows shows row 4, and m_rouletteIndex stays 7.
    view.currentRow = view.rows.isEmpty() ? 0 : std::clamp(m_rouletteIndex, 0, int(view.rows.size()) - 1);
    if (!view.rows.isEmpty())
        view.currentSlide = view.rows[view.currentRow].slideIndex;
    // The two chip lists grow together and share positions. Row labels Verse, Chorus, Verse give
    // the labels Verse, Chorus and the rows 0, 1; handleKey relies on this to go from a digit to a
    // row.
    for (qsizetype i = 0; i < view.rows.size(); ++i) {
        const QString& label = view.rows[i].label;
        if (!label.isEmpty() && !view.chipLabels.contains(label)) {
            view.chipLabels.append(label);
            view.chipRows.append(int(i));
        }
    }
    view.songText = CompanionRows::chordSongText(*item, src);
    return view;
}

// A row outside the view, an instrumental row and a slide the open item does not have each give
// the single blank line. The view is the caller's and the item is read now, so the slide index is
// checked against the item again.
QList<ChordRouletteLine> CompanionController::chordLines(const SongView& view, int row) const
{
    const KeynoteItem* item = m_session.currentItem();
    if (!item || row < 0 || row >= view.rows.size() || !view.rows[row].slideIndex)
        return {{ChordRouletteLine::Kind::blank, QStringLiteral("(blank)")}};
    const int index = *view.rows[row].slideIndex;
    if (index < 0 || size_t(index) >= item->slides.size())
        return {{ChordRouletteLine::Kind::blank, QStringLiteral("(blank)")}};
    // The song is split, transposed and its headers read once for all the rows of a build.
    if (!m_chordSong || m_chordSongText != view.songText || m_chordSongTranspose != view.totalTranspose) {
        // Text and total transposition together identify the prepared song. The chords toggle is
        // not part of that, because it is applied per slide in the call below, so switching it
        // does not prepare the song again.
        m_chordSong = CompanionRows::prepareChordSong(view.songText, view.totalTranspose);
        m_chordSongText = view.songText;
        m_chordSongTranspose = view.totalTranspose;
    }
    return CompanionRows::slideChordContent(item->slides[size_t(index)], *m_chordSong, m_chordsEnabled);
}

// No limit is applied, and changeSong does not reset the value, so it carries over to the next
// song.
void CompanionController::changeTranspose(int delta)
{
    m_manualTranspose += delta;
    emit changed();
}

void CompanionController::setChordsEnabled(bool on)
{
    if (m_chordsEnabled == on)
        return;
    m_chordsEnabled = on;
    emit changed();
}

// Stores the row unchecked, as songView clamps it when building. It emits even for the same row,
// so each call causes a rebuild.
void CompanionController::setRouletteIndex(int row)
{
    m_rouletteIndex = row;
    emit changed();
}

// ---- metronome

int CompanionController::metronomePeriodMs(std::optional<qint64> bpm)
{
    // Clamping before dividing also keeps a tempo of 0 from reaching the division: it becomes 20,
    // or 3000 ms. No tempo gives 500 ms, 128 gives 468.75 rounded to 469, and 1000 is held to 400,
    // or 150 ms.
    const qint64 tempo = std::clamp<qint64>(bpm.value_or(kDefaultBpm), kMinBpm, kMaxBpm);
    return int(std::lround(60000.0 / double(tempo)));
}

void CompanionController::toggleMetronome()
{
    if (m_metronomeRunning) {
        stopMetronome();
        return;
    }
    // The tempo is read once here and handed from tick to tick; a different tempo takes effect
    // only when the metronome is started again.
    const int period = metronomePeriodMs(songView().bpm);
    m_metronomeRunning = true;
    m_metronomeBeat = true;
    // Each timer carries the number of the run that started it, so quick off and on taps cannot
    // leave two chains ticking.
    const int generation = ++m_metronomeGeneration;
    clock().singleShot(period, this, [this, generation, period] { metronomeTick(generation, period); });
    emit changed();
}

void CompanionController::stopMetronome()
{
    // Silent when already stopped, so changeSong can call this unconditionally without an extra
    // rebuild.
    if (!m_metronomeRunning && !m_metronomeBeat)
        return;
    ++m_metronomeGeneration; // pending ticks and flashes do nothing now
    m_metronomeRunning = false;
    m_metronomeBeat = false;
    emit changed();
}

void CompanionController::metronomeTick(int generation, int periodMs)
{
    // Returning before the next timer is set is what ends the chain of a stopped run.
    if (generation != m_metronomeGeneration)
        return;
    // Set before the screen check, so the beat goes on while the tab is hidden and the light
    // resumes when it is back. After the check, one hidden tick would end the metronome for good.
    clock().singleShot(periodMs, this, [this, generation, periodMs] { metronomeTick(generation, periodMs); });
    if (!m_onScreen)
        return;
    m_metronomeBeat = true;
    emit metronomeChanged();
    // The flash must stay shorter than the shortest period. At 400 bpm a beat lasts 150 ms, so the
    // 100 ms light is off again before the next tick.
    clock().singleShot(kBeatFlashMs, this, [this, generation] {
        if (generation != m_metronomeGeneration || !m_onScreen || !m_metronomeRunning)
            return;
        m_metronomeBeat = false;
        emit metronomeChanged();
    });
}

void CompanionController::setOnScreen(bool onScreen)
{
    m_onScreen = onScreen;
}

// ---- broadcasts

TunoraLineup CompanionController::lineup(const QList<models::Song>& songs)
{
    // Names and data get one entry per item, with or without a song, so the index fits both.
    // Without an open item the index keeps its default.
    TunoraLineup lineup;
    const KeynoteItem* current = m_session.currentItem();
    const auto items = allItems(m_session.folders());
    bool found = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const KeynoteItem& item = *items[i];
        const std::optional<models::Song> song = CompanionRows::broadcastSong(item, songs);
        lineup.names.append(item.name);
        lineup.data.append({item.name, song ? song->artist : QString(),
                            item.serviceKey ? *item.serviceKey : (song ? song->key : QString()), bpmOf(song)});
        if (!found && current && item.id == current->id) {
            lineup.index = int(i);
            found = true;
        }
    }
    return lineup;
}

// Sends two frames on every call, even when only the slide changed: first the whole song, then the
// section within it. Both carry the same lineup, built once.
void CompanionController::broadcastTunoraSection(int slideIndex)
{
    const KeynoteItem* item = m_session.currentItem();
    TunoraServer* tunora = server();
    if (!item || item->slides.empty() || !tunora)
        return;
    // The index sent is the slide's whose label is sent.
    const int index = std::clamp(slideIndex, 0, int(item->slides.size()) - 1);
    const SlideData& slide = item->slides[size_t(index)];
    const QList<models::Song> songs = sources().cloudSongs;
    const std::optional<models::Song> song = CompanionRows::broadcastSong(*item, songs);
    const QString songKey = song ? song->key : QString();
    const QString key = item->serviceKey ? *item->serviceKey : songKey;
    const TunoraLineup lineupValues = lineup(songs);

    TunoraSongChange songFrame;
    songFrame.songId = item->songId;
    songFrame.songTitle = item->name;
    // The item's own text wins; the song's content only fills in when that is empty.
    songFrame.songContent = !item->rawContent.isEmpty() ? item->rawContent : (song ? song->content : QString());
    for (const SlideData& s : item->slides) {
        // Both lists run parallel to the slides, so the slide index of the section frame also
        // points into them.
        songFrame.sections.append(s.label);
        songFrame.slideContents.append(s.content);
    }
    songFrame.key = key;
    songFrame.bpm = bpmOf(song);
    songFrame.artist = song ? song->artist : QString();
    songFrame.lineup = lineupValues;
    tunora->broadcastSongChange(songFrame);

    TunoraSectionChange section;
    section.songId = item->songId;
    section.songTitle = item->name;
    section.sectionLabel = slide.label;
    section.slideIndex = index;
    section.key = key;
    section.transpose = CompanionRows::keyTranspose(item->serviceKey, songKey) + m_manualTranspose;
    section.bpm = bpmOf(song);
    section.lineup = lineupValues;
    tunora->broadcastSectionChange(section);
}

void CompanionController::broadcastInstrumentalSection(const QString& label)
{
    const KeynoteItem* item = m_session.currentItem();
    TunoraServer* tunora = server();
    if (!item || !tunora)
        return;
    const QList<models::Song> songs = sources().cloudSongs;
    const std::optional<models::Song> song = CompanionRows::broadcastSong(*item, songs);
    TunoraSectionChange section;
    section.songId = item->songId;
    section.songTitle = item->name;
    section.sectionLabel = label;
    // No slide belongs to this section, so the index lies outside the range of real slides.
    section.slideIndex = -1;
    section.key = item->serviceKey ? *item->serviceKey : (song ? song->key : QString());
    section.transpose = m_manualTranspose;
    section.bpm = bpmOf(song);
    section.lineup = lineup(songs);
    tunora->broadcastSectionChange(section);
}

// ---- navigation

QList<TunoraRouletteItem> CompanionController::currentRows()
{
    // Builds a complete view each time, which is why handlers fetch the rows once and pass them to
    // navigateWithin.
    return songView().rows;
}

void CompanionController::sendSlide(int slideIndex)
{
    KeynoteItem* item = m_session.currentItem();
    if (!item || slideIndex < 0 || size_t(slideIndex) >= item->slides.size())
        return;
    m_session.controller<LiveSlideController>().sendSlideToProjector(item->slides[size_t(slideIndex)]);
}

void CompanionController::navigateTo(int row)
{
    navigateWithin(currentRows(), row);
}

// An index outside the rows does nothing, so callers may pass -1 for the last row of an empty
// list. The index is stored before anything is sent, so a rebuild triggered by changed already
// sees the new row.
void CompanionController::navigateWithin(const QList<TunoraRouletteItem>& rows, int row)
{
    if (row < 0 || row >= rows.size())
        return;
    setRouletteIndex(row);
    const TunoraRouletteItem& chosen = rows[row];
    if (!chosen.slideIndex) {
        broadcastInstrumentalSection(chosen.label);
    } else {
        sendSlide(*chosen.slideIndex);
        emit scrollSlideRoulette(*chosen.slideIndex);
        broadcastTunoraSection(*chosen.slideIndex);
    }
    emit scrollChordRoulette(row);
}

void CompanionController::nextRow()
{
    const SongView view = songView();
    // Steps from the clamped row, not the stored index. Without rows the test is 0 < -1, so
    // nothing moves.
    if (view.currentRow < int(view.rows.size()) - 1)
        navigateWithin(view.rows, view.currentRow + 1);
}

void CompanionController::previousRow()
{
    const SongView view = songView();
    if (!view.rows.isEmpty() && view.currentRow > 0)
        navigateWithin(view.rows, view.currentRow - 1);
}

void CompanionController::tapChordRow(int row)
{
    const QList<TunoraRouletteItem> rows = currentRows();
    if (row < 0 || row >= rows.size())
        return;
    // The selection moves for an instrumental row too; only the sending below depends on a slide.
    setRouletteIndex(row);
    if (const auto slide = rows[row].slideIndex) {
        sendSlide(*slide);
        emit scrollSlideRoulette(*slide);
        broadcastTunoraSection(*slide);
    }
    emit scrollChordRoulette(row);
}

void CompanionController::tapSlideCard(int slideIndex)
{
    const QList<TunoraRouletteItem> rows = currentRows();
    int row = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // An instrumental row has no slide index and so never equals a number. If no row shows the
        // slide, row 0 is selected.
        if (rows[i].slideIndex == slideIndex) {
            row = int(i);
            break;
        }
    }
    setRouletteIndex(row);
    sendSlide(slideIndex);
    emit scrollSlideRoulette(slideIndex);
    emit scrollChordRoulette(row);
    broadcastTunoraSection(slideIndex);
}

void CompanionController::chooseChip(const QString& label)
{
    const QList<TunoraRouletteItem> rows = currentRows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].label == label) {
            navigateWithin(rows, int(i));
            return;
        }
    }
}

void CompanionController::changeSong(int delta)
{
    const auto items = allItems(m_session.folders());
    const KeynoteItem* current = m_session.currentItem();
    int c = -1;
    for (size_t i = 0; current && i < items.size(); ++i) {
        if (items[i]->id == current->id) {
            c = int(i);
            break;
        }
    }
    // Only the sign of delta counts, and zero goes forward. With three items and the last one
    // open, c is 2 and the target 3, which is refused below; there is no wrapping around.
    const int target = c + (delta < 0 ? -1 : 1);
    if (c < 0 || target < 0 || target >= int(items.size()))
        return;
    // Copied before opening, as the list holds pointers into the folders; after openItem the item
    // is asked for afresh.
    const QString targetId = items[size_t(target)]->id;
    m_session.openItem(targetId);
    KeynoteItem* item = m_session.currentItem();
    if (!item)
        return;
    // Written directly rather than through setRouletteIndex, so that changed is not emitted before
    // the metronome has been dealt with.
    m_rouletteIndex = CompanionRows::firstSlideRow(CompanionRows::build(*item, m_manualTranspose, sources()));
    stopMetronome();
    emit changed();
    // An item without slides still becomes the open one, but nothing goes live and nothing is
    // broadcast.
    if (!item->slides.empty()) {
        sendSlide(0);
        emit scrollSlideRoulette(0);
        emit scrollChordRoulette(0);
        broadcastTunoraSection(0);
    }
    item = m_session.currentItem(); // sending may have saved the canvas; the item stays the same
    // An item without a background type leaves the projector's background as it is.
    if (item && !item->backgroundType.isEmpty() && m_session.environment().projector)
        m_session.environment().projector->setBackground(item->backgroundType, item->backgroundPath);
}

// Tries fixed navigation keys first, then digits for chips, then the section shortcuts. A
// recognised key counts as taken even when there is nowhere to go, such as Down on the last row.
bool CompanionController::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Down:
        nextRow();
        return true;
    case Qt::Key_Up:
        previousRow();
        return true;
    case Qt::Key_Home:
        navigateTo(0); // nothing without rows
        return true;
    case Qt::Key_End: {
        const QList<TunoraRouletteItem> rows = currentRows();
        navigateWithin(rows, int(rows.size()) - 1);
        return true;
    }
    case Qt::Key_PageUp:
        changeSong(-1);
        return true;
    case Qt::Key_PageDown:
        changeSong(+1);
        return true;
    default:
        break;
    }
    // Keypad digits are left for the shortcut table, whereas the other digits 1 to 9 always end
    // here and never reach it.
    if (key >= Qt::Key_1 && key <= Qt::Key_9 && !(modifiers & Qt::KeypadModifier)) {
        const SongView view = songView();
        // Key 3 gives n = 3 and so chipRows[2], the first row of the third chip. A digit beyond
        // the chips moves nothing.
        const int n = key - Qt::Key_0;
        if (n <= view.chipRows.size())
            navigateWithin(view.rows, view.chipRows[n - 1]);
        return true;
    }

    const auto& shortcuts = m_session.environment().sectionShortcuts;
    const QList<std::pair<QString, QString>> table = shortcuts ? shortcuts() : QList<std::pair<QString, QString>>();
    if (table.isEmpty())
        return false;
    // Printable keys are their character; special keys (F5, Escape...) have longer names.
    const QString label = key > 0x20 && key <= 0x10FFFF
                              ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&key), 1).toLower()
                              : QKeySequence(key).toString().toLower();
    // Drops names such as "f5", and also characters that take two UTF-16 units.
    if (label.size() != 1)
        return false;
    for (const auto& [section, shortcut] : table) {
        // The pressed key was lowercased and the table entry is not, so an entry matches only if
        // it is lowercase itself.
        if (shortcut != label)
            continue;
        const QList<TunoraRouletteItem> rows = currentRows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // A prefix match, so a section "Verse" finds "Verse 1"; the first such row wins.
            if (rows[i].label.startsWith(section)) {
                navigateWithin(rows, int(i));
                break;
            }
        }
        // The first entry with this shortcut settles the matter: the key is taken even if the song
        // has no such section.
        return true;
    }
    return false;
}

// ---- server

void CompanionController::toggleServer()
{
    TunoraServer* tunora = server();
    if (!tunora)
        return;
    if (tunora->isRunning())
        tunora->stop();
    else
        tunora->start();
    emit changed();
}

} // namespace orbek
