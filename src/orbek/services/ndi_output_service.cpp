/*
 * Keeps a list of NDI outputs, opens and closes a sender for each through the host, and passes
 * frames to those that run. Starting an output stores the host's handle in its entry, and stopping
 * it resets the handle to 0. The backend is initialized by the first start at the latest, and
 * until that has worked nothing is sent. Frames arrive either drawn per size, or as one picture
 * that is converted on a worker thread and then goes to each running output.
 */
#include "orbek/services/ndi_output_service.h"

#include "common/log_categories.h"
#include "common/unique_id.h"
#include "orbek/platform/ndi_host.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace orbek {

NdiOutputService::NdiOutputService(NdiHost* host, QObject* parent) : QObject(parent), m_host(host)
{
    // Receivers must not keep showing a sender that no longer has a program behind it.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &NdiOutputService::stopAll);
}

NdiOutputService::~NdiOutputService()
{
    stopAll();
}

NdiOutputService& NdiOutputService::instance()
{
    // Allocated once and not deleted, so its senders are stopped by the application's quit signal
    // and not by the destructor. The application object must therefore exist at the first use, or
    // the constructor makes no such connection.
    static NdiOutputService* service = new NdiOutputService();
    return *service;
}

NdiHost& NdiOutputService::host()
{
    if (!m_host)
        m_host = &NdiHost::instance();
    return *m_host;
}

int NdiOutputService::indexOf(const QString& id) const
{
    for (int i = 0; i < m_outputs.size(); ++i) {
        if (m_outputs.at(i).id == id)
            return i;
    }
    return -1;
}

bool NdiOutputService::initNdi()
{
    if (m_initialized)
        return true;
    NdiHost& h = host();
    if (!h.isLoaded()) {
        qCWarning(lcNdi).noquote() << "[NDI] Backend not available: " + h.loadError();
        return false;
    }
    // Only a return of 1 counts as success. A failure is not remembered, so the next start tries
    // again.
    m_initialized = h.init() == 1;
    qCDebug(lcNdi).noquote() << QStringLiteral("[NDI] Initialize: ") + (m_initialized ? "true" : "false");
    return m_initialized;
}

NdiOutputConfig NdiOutputService::addOutput(const QString& name, int width, int height, int fps)
{
    const NdiOutputConfig output = NdiOutputConfig::makeNew(name, width, height, fps);
    m_outputs.append(output);
    emit changed();
    return output;
}

NdiOutputConfig NdiOutputService::addStoredOutput(const NdiOutputConfig& stored)
{
    NdiOutputConfig output = stored;
    // A handle from an earlier run means nothing in this one, so the copy starts stopped. An empty
    // or already used id is replaced, because indexOf finds only the first match and a second
    // entry with that id could not be started or stopped.
    output.handle = 0;
    output.enabled = true;
    if (output.id.isEmpty() || indexOf(output.id) >= 0)
        output.id = UniqueId::make(QStringLiteral("ndi_"));
    m_outputs.append(output);
    emit changed();
    return output;
}

// Appends to the list and does not replace it: loading the same key twice gives each entry twice,
// the second time under a new id.
int NdiOutputService::loadOutputs(Prefs& prefs, const QString& key, const QString& logPrefix)
{
    const QList<NdiOutputConfig> stored = NdiOutputConfig::load(prefs, key, logPrefix);
    for (const NdiOutputConfig& o : stored)
        addStoredOutput(o);
    return int(stored.size());
}

bool NdiOutputService::startOutput(const QString& id)
{
    if (!m_initialized && !initNdi())
        return false;
    const int i = indexOf(id);
    if (i < 0 || m_outputs.at(i).isRunning())
        return false;
    NdiOutputConfig& o = m_outputs[i];
    const int handle = host().createSender(o.name, o.width, o.height, o.fps);
    if (handle < 1) {
        qCWarning(lcNdi).noquote() << QStringLiteral("[NDI] Failed to create sender \"%1\"").arg(o.name);
        return false;
    }
    o.handle = handle;
    qCDebug(lcNdi).noquote() << QStringLiteral("[NDI] Started sender \"%1\" (handle=%2, %3x%4@%5fps)")
                                    .arg(o.name)
                                    .arg(handle)
                                    .arg(o.width)
                                    .arg(o.height)
                                    .arg(o.fps);
    // The handle is stored before either signal goes out, since a listener that answers
    // outputStarted by asking for the active sizes must already find this output.
    emit changed();
    emit outputStarted(id);
    return true;
}

void NdiOutputService::stopOutput(const QString& id)
{
    const int i = indexOf(id);
    if (i < 0 || !m_outputs.at(i).isRunning())
        return;
    NdiOutputConfig& o = m_outputs[i];
    const int handle = o.handle;
    host().destroySender(handle);
    o.handle = 0;
    qCDebug(lcNdi).noquote() << QStringLiteral("[NDI] Stopped sender \"%1\" (handle=%2)").arg(o.name).arg(handle);
    emit changed();
}

void NdiOutputService::removeOutput(const QString& id)
{
    if (indexOf(id) < 0)
        return;
    // Stopped while the entry still exists, because the entry holds the handle needed to destroy
    // the sender.
    stopOutput(id);
    m_outputs.removeIf([&](const NdiOutputConfig& o) { return o.id == id; });
    emit changed();
}

void NdiOutputService::stopAll()
{
    // stopOutput changes entries and notifies listeners, which may alter the list, so the loop
    // walks a copy.
    for (const NdiOutputConfig& o : QList<NdiOutputConfig>(m_outputs)) {
        if (o.isRunning())
            stopOutput(o.id);
    }
}

bool NdiOutputService::hasActiveOutputs() const
{
    return std::any_of(m_outputs.cbegin(), m_outputs.cend(), [](const NdiOutputConfig& o) { return o.isRunning(); });
}

QList<QSize> NdiOutputService::activeFrameSizes() const
{
    QList<QSize> sizes;
    for (const NdiOutputConfig& o : m_outputs) {
        const QSize size(o.width, o.height);
        // Each size is listed once: two running outputs of 1920x1080 and one of 1280x720 give two
        // sizes, not three.
        if (o.isRunning() && !sizes.contains(size))
            sizes.append(size);
    }
    return sizes;
}

void NdiOutputService::sendFrames(const NdiFrameSet& frames)
{
    if (!m_initialized || frames.isEmpty())
        return;
    // The outputs as they are now: one stopped while the frame was drawn gets nothing.
    for (const NdiOutputConfig& o : QList<NdiOutputConfig>(m_outputs)) {
        if (!o.isRunning())
            continue;
        const NdiFrame* frame = frames.frameFor(QSize(o.width, o.height));
        host().sendFrame(o.handle, frame->bgra, frame->size.width(), frame->size.height());
        ++m_framesSent;
    }
}

void NdiOutputService::sendFrameToAll(const QByteArray& bgra, int width, int height)
{
    // A pixel takes four bytes, so 1920x1080 needs at least 8294400 bytes; a shorter buffer is
    // ignored. The product is computed in qsizetype to keep large sizes from overflowing an int.
    if (!m_initialized || width < 1 || height < 1 || bgra.size() < qsizetype(width) * height * 4)
        return;
    for (const NdiOutputConfig& o : QList<NdiOutputConfig>(m_outputs)) {
        if (!o.isRunning())
            continue;
        host().sendFrame(o.handle, bgra, width, height);
        ++m_framesSent;
    }
}

void NdiOutputService::sendImageToAll(const QImage& image)
{
    if (!m_initialized || !hasActiveOutputs() || image.isNull())
        return;
    auto* watcher = new QFutureWatcher<QByteArray>(this);
    const QSize size = image.size();
    // Numbers the pictures in the order they were handed in, as conversions may finish in another.
    // If picture 2 is ready before picture 1, m_imagesSent becomes 2, and picture 1 is dropped
    // because 1 < 2.
    const quint64 sequence = ++m_imagesStarted;
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, size, sequence] {
        const QByteArray bgra = watcher->result();
        watcher->deleteLater();
        // A picture converted after a newer one was sent would show older content: it is dropped.
        if (bgra.isEmpty() || sequence < m_imagesSent)
            return;
        m_imagesSent = sequence;
        sendFrameToAll(bgra, size.width(), size.height());
    });
    watcher->setFuture(QtConcurrent::run([image] { return ndi::toBgra(image); }));
}

} // namespace orbek
