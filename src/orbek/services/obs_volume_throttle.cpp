/*
 * Limits how often a volume change goes out for an input. set() sends through sendNow() once the
 * interval since the last send has passed. Otherwise it parks the value in the input's slot and
 * starts one timer, whose release() sends whatever is parked by then.
 */
#include "orbek/services/obs_volume_throttle.h"

#include "common/clock.h"

#include <algorithm>

namespace orbek {

ObsVolumeThrottle::ObsVolumeThrottle(Send send, Clock& clock, QObject* parent)
    : QObject(parent), m_send(std::move(send)), m_clock(clock)
{
}

void ObsVolumeThrottle::set(const QString& inputName, double volumeDb)
{
    Slot& slot = m_slots[inputName];
    const long long now = m_clock.nowMs();
    if (!slot.waiting && (!slot.sentOnce || now - slot.lastSentMs >= kMinIntervalMs)) {
        sendNow(inputName, slot, volumeDb);
        return;
    }
    slot.held = volumeDb;
    if (slot.waiting)
        return;
    slot.waiting = true;
    // Sent at 0 and called again at 20, this waits 50 - 20 = 30 ms, so the parked value leaves at
    // 50.
    const int wait = int(std::max<long long>(0, kMinIntervalMs - (now - slot.lastSentMs)));
    m_clock.singleShot(wait, this, [this, inputName] { release(inputName); });
}

std::optional<double> ObsVolumeThrottle::held(const QString& inputName) const
{
    const auto it = m_slots.constFind(inputName);
    return it == m_slots.constEnd() ? std::nullopt : it->held;
}

void ObsVolumeThrottle::sendNow(const QString& inputName, Slot& slot, double volumeDb)
{
    // The slot is settled before the callback and not used after it, so the callback may call
    // set().
    slot.sentOnce = true;
    slot.lastSentMs = m_clock.nowMs();
    slot.held.reset();
    if (m_send)
        m_send(inputName, volumeDb);
}

void ObsVolumeThrottle::release(const QString& inputName)
{
    const auto it = m_slots.find(inputName);
    if (it == m_slots.end())
        return;
    it->waiting = false;
    if (it->held)
        sendNow(inputName, *it, *it->held);
}

} // namespace orbek
