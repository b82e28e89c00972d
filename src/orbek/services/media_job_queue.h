#pragma once

#include <QObject>

#include <deque>
#include <functional>

namespace orbek {

// Runs asynchronous jobs (probes, thumbnails) with at most a few at once; the rest wait their turn
// in the order they came. A job is started with the function it must call when it has finished.
class MediaJobQueue : public QObject
{
    Q_OBJECT
public:
    using Finished = std::function<void()>;
    using Job = std::function<void(Finished finished)>;

    explicit MediaJobQueue(int maxRunning = 4, QObject* parent = nullptr);

    void enqueue(Job job);
    int running() const { return m_running; }
    int waiting() const { return int(m_waiting.size()); }
    // The most jobs that ran at the same time.
    int peakRunning() const { return m_peak; }

private:
    void startNext();

    int m_maxRunning;
    int m_running = 0;
    int m_peak = 0;
    std::deque<Job> m_waiting;
};

} // namespace orbek
