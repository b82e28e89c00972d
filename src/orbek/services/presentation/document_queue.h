#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace orbek {

// The reads and writes of one document (a file, or a cloud service record), run one at a time in
// the order asked. Every tab on the same document shares its queue, so a tab opened again waits
// for the final save of the tab that was closed, and two saves never interleave their
// read-change-write. A queue lives while a tab holds it or a job is waiting or running.
class DocumentQueue : public QObject, public std::enable_shared_from_this<DocumentQueue>
{
    Q_OBJECT
public:
    // A job starts its work and returns a future; the next job starts when that future is finished
    // (a failed job counts as finished). A job runs on the UI thread; its future may run elsewhere.
    using Job = std::function<QFuture<void>()>;

    // The queue of the document with this key (an absolute file path or "cloud:" and an id).
    static std::shared_ptr<DocumentQueue> forKey(const QString& key);
    // Waits, running the event loop, until no queue has work; used when the program quits so no
    // save is cut off. Returns false when timeoutMs passed first.
    static bool waitForAll(int timeoutMs = 30000);
    // True while any queue of the process has work.
    static bool anyBusy();

    ~DocumentQueue() override;

    const QString& key() const { return m_key; }
    // After the document was renamed: the queue answers to the new key from now on.
    void rekey(const QString& newKey);

    void enqueue(Job job);
    bool isBusy() const { return m_running || !m_jobs.empty(); }

signals:
    void idle();

private:
    explicit DocumentQueue(QString key);
    void startNext();

    QString m_key;
    std::vector<Job> m_jobs;
    bool m_running = false;
    // Keeps the queue alive while work is waiting or running, even when no tab holds it.
    std::shared_ptr<DocumentQueue> m_selfWhileBusy;

    static QHash<QString, std::weak_ptr<DocumentQueue>>& registry();
    static int& busyCount();
};

} // namespace orbek
