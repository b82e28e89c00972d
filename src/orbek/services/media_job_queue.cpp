/*
 * Keeps jobs running up to a limit: adding a job and finishing one both lead into the same loop,
 * which starts waiting jobs until the limit is reached or the queue is empty.
 */
#include "orbek/services/media_job_queue.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace orbek {

MediaJobQueue::MediaJobQueue(int maxRunning, QObject* parent) : QObject(parent), m_maxRunning(std::max(1, maxRunning))
{
}

void MediaJobQueue::enqueue(Job job)
{
    m_waiting.push_back(std::move(job));
    startNext();
}

void MediaJobQueue::startNext()
{
    while (m_running < m_maxRunning && !m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Counted before the job is called, because a job may finish inside that very call and
        // take the count down again.
        ++m_running;
        m_peak = std::max(m_peak, m_running);
        QPointer<MediaJobQueue> self(this);
        auto done = std::make_shared<bool>(false);
        job([self, done] {
            // Each job frees its place once, however often it reports.
            if (*done || !self)
                return;
            *done = true;
            --self->m_running;
            self->startNext();
        });
    }
}

} // namespace orbek
