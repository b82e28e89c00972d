#include "orbek/services/presentation/document_queue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFutureWatcher>

namespace orbek {

QHash<QString, std::weak_ptr<DocumentQueue>>& DocumentQueue::registry()
{
    static QHash<QString, std::weak_ptr<DocumentQueue>> queues;
    return queues;
}

int& DocumentQueue::busyCount()
{
    static int count = 0;
    return count;
}

DocumentQueue::DocumentQueue(QString key) : m_key(std::move(key)) {}

DocumentQueue::~DocumentQueue()
{
    auto& queues = registry();
    const auto found = queues.find(m_key);
    if (found != queues.end() && found->expired())
        queues.erase(found);
}

std::shared_ptr<DocumentQueue> DocumentQueue::forKey(const QString& key)
{
    auto& queues = registry();
    if (auto existing = queues.value(key).lock())
        return existing;
    std::shared_ptr<DocumentQueue> queue(new DocumentQueue(key));
    queues.insert(key, queue);
    return queue;
}

void DocumentQueue::rekey(const QString& newKey)
{
    if (newKey == m_key)
        return;
    auto& queues = registry();
    if (queues.value(m_key).lock().get() == this)
        queues.remove(m_key);
    m_key = newKey;
    queues.insert(m_key, weak_from_this());
}

bool DocumentQueue::anyBusy()
{
    return busyCount() > 0;
}

bool DocumentQueue::waitForAll(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (anyBusy()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

void DocumentQueue::enqueue(Job job)
{
    m_jobs.push_back(std::move(job));
    if (!m_running)
        startNext();
}

void DocumentQueue::startNext()
{
    if (m_jobs.empty()) {
        if (m_selfWhileBusy) {
            --busyCount();
            emit idle();
            // This may be the last reference: let it go on the next turn of the event loop, not
            // while one of our own watchers is still emitting.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self = std::move(m_selfWhileBusy)] {}, Qt::QueuedConnection);
        }
        return;
    }
    if (!m_selfWhileBusy) {
        m_selfWhileBusy = shared_from_this();
        ++busyCount();
    }
    Job job = std::move(m_jobs.front());
    m_jobs.erase(m_jobs.begin());
    m_running = true;
    QFuture<void> future;
    try {
        future = job();
    } catch (...) {
        future = QFuture<void>(); // a job that failed to start counts as done
    }
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        // A finished watcher no longer belongs to the queue: if the queue's last reference goes
        // while the application tears down its pending events, deleting a child watcher there
        // would wait on the event lock that teardown holds.
        watcher->setParent(nullptr);
        watcher->deleteLater();
        m_running = false;
        startNext();
    });
    // An already finished future (also the empty one of a job that failed to start) is reported by
    // the watcher too, on the next turn of the event loop.
    watcher->setFuture(future);
}

} // namespace orbek
