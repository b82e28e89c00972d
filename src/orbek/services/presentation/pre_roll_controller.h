#pragma once

#include "orbek/models/slide_data.h"

#include <QList>
#include <QObject>

#include <optional>
#include <vector>

namespace orbek {

class Clock;
class PresentationSession;

// The pre-roll loop of a presentation tab: the document's own list of slides shown before the
// service, played one after another on every output at a fixed interval until the operator takes the
// output over. The slides live in the session's metadata and go live through the ordinary live send.
//
// The loop is Stopped or Playing. Start sends the first slide at once and then one slide per period;
// a tick that finds the list empty ends the loop, which then shows as Stopped.
class PreRollController : public QObject
{
    Q_OBJECT
public:
    static constexpr double defaultInterval = 5.0;
    static constexpr double minInterval = 1.0;

    // clock: where the ticks come from; nullptr for the real one.
    explicit PreRollController(PresentationSession& session, Clock* clock = nullptr);

    std::vector<SlideData>& slides();
    const std::vector<SlideData>& slides() const;

    // ---- interval
    // The menu's choices, in seconds.
    static const QList<int>& intervalChoices();
    double interval() const;
    // An interval that is a finite number of at least one second; anything else is refused.
    static std::optional<double> acceptedInterval(double seconds);
    // Takes the interval and saves the document's metadata at once; a refused value changes nothing
    // and returns false. A playing loop keeps its period until it is started again.
    bool setInterval(double seconds);
    // The period of a loop started now: the interval rounded to whole seconds (at least one).
    int periodMs() const;

    // ---- the loop
    bool isPlaying() const { return m_playing; }
    // Index of the slide played last.
    int playingIndex() const { return m_index; }
    // Starts from the first slide (restarts when playing); nothing happens with an empty list.
    void start();
    void stop();
    // The strip's play/stop button.
    void toggle();

    // ---- cards
    // A card's border, first matching rule: the slide playing now, the selected card, else plain.
    enum class CardState
    {
        plain,
        selected,
        playing,
    };
    CardState cardState(int index) const;
    int selectedIndex() const { return m_selectedIndex; }
    bool isSelected() const { return m_isSelected; }
    // A click on a card: selects it, opens it on the artboard and sends it live; a playing loop goes
    // on where it was.
    void clickCard(int index);
    // A copy right after the card, with a new id and copies of its elements.
    void duplicate(int index);
    void remove(int index);
    // Appends an empty slide "Pre-Roll N", selects it and opens it on the artboard; not sent live.
    void addSlide();
    // Another selection took over (a slide of the grid, or the list was replaced).
    void clearSelection();

    // Sends a pre-roll slide live; the artboard is written into it first when it is open there.
    void sendToProjector(SlideData& slide);

signals:
    void changed();

private:
    void scheduleTick(int generation);
    void tick(int generation);

    PresentationSession& m_session;
    Clock& m_clock;
    bool m_playing = false;
    int m_index = 0;
    int m_generation = 0; // a tick of an earlier start is stale
    int m_selectedIndex = -1;
    bool m_isSelected = false;
};

} // namespace orbek
