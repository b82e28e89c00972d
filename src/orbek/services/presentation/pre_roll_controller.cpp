/*
 * Plays the session's pre-roll slides in a loop and handles the clicks and edits on their cards.
 * The loop is a chain of single-shot timers: start sends the first slide, and each tick advances,
 * sends and schedules its successor. A generation number, raised by start and stop, cuts off a
 * timer that is still pending from an earlier run. The playing index and the selected index are
 * separate, so a click on a card sends its slide without moving the loop.
 */
#include "orbek/services/presentation/pre_roll_controller.h"

#include "common/clock.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_artboard_link.h"
#include "orbek/services/presentation/slide_ids.h"

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

SlideData preRollSlide(QString id, QString content, QString label, std::vector<Json> elements = {})
{
    return SlideData(std::move(id), std::move(content), std::move(label), SlideData::defaultColor,
                     SlideData::defaultSlideType, 0, QString(), std::move(elements));
}

} // namespace

PreRollController::PreRollController(PresentationSession& session, Clock* clock)
    : QObject(&session), m_session(session), m_clock(clock ? *clock : Clock::system())
{
}

std::vector<SlideData>& PreRollController::slides()
{
    return m_session.metadata().preRollSlides;
}

const std::vector<SlideData>& PreRollController::slides() const
{
    return m_session.metadata().preRollSlides;
}

const QList<int>& PreRollController::intervalChoices()
{
    static const QList<int> choices = {3, 5, 10, 15, 30};
    return choices;
}

double PreRollController::interval() const
{
    // Documents written elsewhere may hold any number; the loop never runs faster than once a second.
    return acceptedInterval(m_session.metadata().preRollInterval).value_or(defaultInterval);
}

std::optional<double> PreRollController::acceptedInterval(double seconds)
{
    // NaN needs the finite test, because its comparison with the minimum is false and would let it
    // through.
    if (!std::isfinite(seconds) || seconds < minInterval)
        return std::nullopt;
    return seconds;
}

bool PreRollController::setInterval(double seconds)
{
    const std::optional<double> accepted = acceptedInterval(seconds);
    if (!accepted)
        return false;
    m_session.metadata().preRollInterval = *accepted;
    emit changed();
    m_session.saveServiceMetadata();
    return true;
}

int PreRollController::periodMs() const
{
    // An interval of 7.4 gives 7000 ms and 2.5 gives 3000 ms. The cap of one day, 86,400,000 ms,
    // keeps the product within an int.
    const long seconds = std::max(1L, std::lround(interval()));
    return int(std::min(seconds, 24L * 3600L)) * 1000;
}

void PreRollController::start()
{
    if (slides().empty())
        return;
    // Makes a tick pending from the previous run stale; a restart would otherwise leave two chains
    // advancing the same index.
    ++m_generation;
    m_playing = true;
    m_index = 0;
    emit changed();
    sendToProjector(slides().front());
    scheduleTick(m_generation);
}

void PreRollController::stop()
{
    ++m_generation;
    if (!m_playing)
        return;
    m_playing = false;
    emit changed();
}

void PreRollController::toggle()
{
    if (m_playing)
        stop();
    else
        start();
}

void PreRollController::scheduleTick(int generation)
{
    // The period is read anew for each tick, so an interval set during play applies from the next
    // tick scheduled, while the pending one keeps its time.
    m_clock.singleShot(periodMs(), this, [this, generation] { tick(generation); });
}

void PreRollController::tick(int generation)
{
    if (generation != m_generation || !m_playing)
        return;
    if (m_session.isDisposed() || slides().empty()) {
        // Nothing left to play: the loop has ended and shows as stopped.
        stop();
        return;
    }
    // Taken modulo the current count, so slides added or deleted meanwhile are picked up here.
    m_index = (m_index + 1) % int(slides().size());
    emit changed();
    sendToProjector(slides()[std::size_t(m_index)]);
    // The signal or the send may have led to stop or start; the old chain must not continue then.
    if (generation == m_generation && m_playing)
        scheduleTick(generation);
}

void PreRollController::sendToProjector(SlideData& slide)
{
    SlideArtboardLink& artboard = m_session.controller<SlideArtboardLink>();
    // Unsaved edits on the artboard are written into the slide first, so the output shows what the
    // operator sees there.
    if (artboard.editingSlideId() == slide.id)
        artboard.writeBack();
    m_session.controller<LiveSlideController>().sendSlideToProjector(slide);
}

PreRollController::CardState PreRollController::cardState(int index) const
{
    if (m_playing && index == m_index)
        return CardState::playing;
    if (m_isSelected && index == m_selectedIndex)
        return CardState::selected;
    return CardState::plain;
}

void PreRollController::clickCard(int index)
{
    if (index < 0 || index >= int(slides().size()))
        return;
    SlideArtboardLink& artboard = m_session.controller<SlideArtboardLink>();
    // Saves the slide that is still open before another one replaces it on the artboard.
    artboard.writeBack();
    // A copy of the id, not a reference into the list, so it stays valid if the list is rewritten
    // below.
    const QString id = slides()[std::size_t(index)].id;
    m_selectedIndex = index;
    m_isSelected = true;
    m_session.setSlideSelection({}, id);
    artboard.open(slides()[std::size_t(index)]);
    m_session.notifySelectionChanged();
    emit changed();
    // The list may have been rewritten by the artboard's save: find the card's slide again.
    if (SlideData* slide = m_session.findSlide(id))
        sendToProjector(*slide);
}

void PreRollController::duplicate(int index)
{
    if (index < 0 || index >= int(slides().size()))
        return;
    const SlideData& source = slides()[std::size_t(index)];
    // The copy is complete before the insert, which may move the list's storage and invalidate the
    // source reference.
    SlideData copy = preRollSlide(slide_ids::make(m_session, QStringLiteral("preroll_")), source.content, source.label,
                                  source.elements);
    slides().insert(slides().begin() + index + 1, std::move(copy));
    emit changed();
    m_session.triggerAutoSave();
}

void PreRollController::remove(int index)
{
    if (index < 0 || index >= int(slides().size()))
        return;
    slides().erase(slides().begin() + index);
    const int left = int(slides().size());
    // Keeps the index inside the list: with three cards and the last one selected, removing it
    // leaves two and selects index 1.
    if (m_selectedIndex >= left)
        m_selectedIndex = left - 1;
    if (left == 0) {
        m_isSelected = false;
        m_selectedIndex = -1;
    }
    emit changed();
    m_session.triggerAutoSave();
}

void PreRollController::addSlide()
{
    const int count = int(slides().size());
    slides().push_back(preRollSlide(slide_ids::make(m_session, QStringLiteral("preroll_")), QString(),
                                    QStringLiteral("Pre-Roll %1").arg(count + 1)));
    // The old count is the index of the slide just appended.
    m_selectedIndex = count;
    m_isSelected = true;
    emit changed();
    m_session.controller<SlideArtboardLink>().open(slides().back());
    m_session.triggerAutoSave();
}

void PreRollController::clearSelection()
{
    // Returns without a signal when nothing is selected, so repeated calls cause no needless
    // refresh.
    if (!m_isSelected && m_selectedIndex < 0)
        return;
    m_isSelected = false;
    m_selectedIndex = -1;
    emit changed();
}

} // namespace orbek
