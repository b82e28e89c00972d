#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orbek {

class Clock;

// Coalesces the volume changes of a drag: per input, the first value goes at once, and while values
// keep coming at most one is sent every kMinIntervalMs; the last value of a drag is always sent.
class ObsVolumeThrottle : public QObject
{
    Q_OBJECT
public:
    using Send = std::function<void(const QString& inputName, double volumeDb)>;

    // At most 20 volume requests a second per input.
    static constexpr int kMinIntervalMs = 50;

    ObsVolumeThrottle(Send send, Clock& clock, QObject* parent = nullptr);

    void set(const QString& inputName, double volumeDb);
    // The value waiting for an input, if any.
    std::optional<double> held(const QString& inputName) const;

private:
    struct Slot
    {
        long long lastSentMs = 0;
        bool sentOnce = false;
        bool waiting = false;
        std::optional<double> held;
    };

    void sendNow(const QString& inputName, Slot& slot, double volumeDb);
    void release(const QString& inputName);

    Send m_send;
    Clock& m_clock;
    QHash<QString, Slot> m_slots;
};

} // namespace orbek
