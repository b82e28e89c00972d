/*
 * Routes NDI calls either to six functions resolved from a backend library or to an in-memory
 * sink, the choice being fixed by whether the backend path is empty at construction. Each call
 * that would reach the backend first checks m_loaded, since the function pointers stay null after
 * a failed load; callers then get 0 or no effect. Sink senders live in a hash guarded by
 * m_sinkMutex, which the query methods lock as well. The free functions at the end forward to the
 * one process-wide host.
 */
#include "orbek/platform/ndi_host.h"

#include "common/log_categories.h"
#include "common/prefs.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

namespace orbek {

NdiHost::NdiHost(const QString& backendPath) : m_backendPath(backendPath)
{
    if (usesSink()) {
        m_loaded = true;
        qCDebug(lcNdi).noquote() << "[NDI] No backend library set: frames go to the in-process sink";
        return;
    }
    loadBackend();
}

NdiHost::~NdiHost()
{
    // The library stays mapped: a backend may keep threads of its own running until the process ends.
}

NdiHost& NdiHost::instance()
{
    // Allocated once and kept for the life of the process, so a later change of the preference or
    // the environment variable has no effect until a restart.
    static NdiHost* host = new NdiHost(configuredBackend(Prefs::instance()));
    return *host;
}

QString NdiHost::configuredBackend(const Prefs& prefs)
{
    // An environment value is taken as it is, while the preference is trimmed, so a preference of
    // only spaces selects the sink.
    const QString fromEnv = qEnvironmentVariable(envVariable);
    if (!fromEnv.isEmpty())
        return fromEnv;
    return prefs.getString(prefsKey).trimmed();
}

void NdiHost::loadBackend()
{
    m_library = std::make_unique<QLibrary>(m_backendPath);
    // Symbols of the backend stay its own; resolve every one now so a broken backend shows at once.
    m_library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!m_library->load()) {
        m_loadError = m_library->errorString();
        qCWarning(lcNdi).noquote() << "[NDI] Failed to load the backend library: " + m_loadError;
        return;
    }
    struct Symbol
    {
        const char* name;
        QFunctionPointer* slot;
    };
    // Each entry pairs an exported name with the pointer it fills. Resolving checks the name only,
    // so the backend's signatures must match those in Bindings.
    const Symbol symbols[] = {
        {"ndi_init", reinterpret_cast<QFunctionPointer*>(&m_bindings.init)},
        {"ndi_shutdown", reinterpret_cast<QFunctionPointer*>(&m_bindings.shutdown)},
        {"ndi_create_sender", reinterpret_cast<QFunctionPointer*>(&m_bindings.createSender)},
        {"ndi_send_frame", reinterpret_cast<QFunctionPointer*>(&m_bindings.sendFrame)},
        {"ndi_destroy_sender", reinterpret_cast<QFunctionPointer*>(&m_bindings.destroySender)},
        {"ndi_get_num_connections", reinterpret_cast<QFunctionPointer*>(&m_bindings.getNumConnections)},
    };
    for (const Symbol& s : symbols) {
        *s.slot = m_library->resolve(s.name);
        if (!*s.slot) {
            // The first missing function ends the binding: NDI stays unavailable for this run.
            m_loadError = QStringLiteral("%1 not found in %2").arg(QString::fromLatin1(s.name), m_backendPath);
            // Drops the pointers already found, so the table is either complete or empty. If
            // ndi_send_frame is missing, for example, init, shutdown and createSender had been set
            // and become null again.
            m_bindings = Bindings{};
            qCWarning(lcNdi).noquote() << "[NDI] Failed to load the backend library: " + m_loadError;
            return;
        }
    }
    m_loaded = true;
    qCDebug(lcNdi).noquote() << "[NDI] Backend library loaded: " + m_backendPath;
}

int NdiHost::init()
{
    if (!m_loaded)
        return 0;
    if (usesSink())
        return 1;
    return m_bindings.init();
}

void NdiHost::shutdown()
{
    if (m_loaded && !usesSink())
        m_bindings.shutdown();
}

int NdiHost::createSender(const QString& name, int width, int height, int fps)
{
    if (!m_loaded)
        return 0;
    if (usesSink()) {
        if (width < 1 || height < 1 || fps < 1)
            return 0;
        QMutexLocker lock(&m_sinkMutex);
        // Handles count up from 1 and are not reused: after creating 1 and 2 and destroying 1, the
        // next is 3. That keeps 0 free to mean failure and a stale handle unknown.
        const int handle = m_nextSinkHandle++;
        m_sink.insert(handle, SinkSender{name, QSize(width, height), fps, {}, {}, 0});
        return handle;
    }
    // The backend gets its own copy of the name, valid for the call only.
    const QByteArray utf8 = name.toUtf8();
    return m_bindings.createSender(utf8.constData(), width, height, fps);
}

int NdiHost::sendFrame(int handle, const QByteArray& bgra, int width, int height)
{
    // Widened before multiplying, so the product is not computed in int. A 1920 x 1080 frame needs
    // 8,294,400 bytes; a longer buffer is accepted.
    if (width < 1 || height < 1 || bgra.size() < qsizetype(width) * height * 4)
        return 0;
    if (!m_loaded)
        return 0;
    if (usesSink()) {
        QMutexLocker lock(&m_sinkMutex);
        const auto it = m_sink.find(handle);
        if (it == m_sink.end())
            return 0;
        it->lastFrame = bgra; // shared, not copied: the caller does not change it afterwards
        it->lastFrameSize = QSize(width, height);
        ++it->framesReceived;
        return 1;
    }
    return m_bindings.sendFrame(handle, reinterpret_cast<const unsigned char*>(bgra.constData()), width, height);
}

int NdiHost::sendFrame(int handle, const unsigned char* bgra, int width, int height)
{
    if (!bgra || width < 1 || height < 1)
        return 0;
    if (usesSink()) {
        // The sink keeps the frame after this call returns, so it needs its own copy of the
        // caller's bytes. The caller must supply width * height * 4 of them, as a bare pointer
        // carries no length to check.
        const QByteArray copy(reinterpret_cast<const char*>(bgra), qsizetype(width) * height * 4);
        return sendFrame(handle, copy, width, height);
    }
    if (!m_loaded)
        return 0;
    return m_bindings.sendFrame(handle, bgra, width, height);
}

void NdiHost::destroySender(int handle)
{
    if (!m_loaded)
        return;
    if (usesSink()) {
        QMutexLocker lock(&m_sinkMutex);
        m_sink.remove(handle);
        return;
    }
    m_bindings.destroySender(handle);
}

int NdiHost::getNumConnections(int handle)
{
    if (!m_loaded)
        return 0;
    if (usesSink())
        return 0;
    return m_bindings.getNumConnections(handle);
}

std::optional<NdiHost::SinkSender> NdiHost::sinkSender(int handle) const
{
    QMutexLocker lock(&m_sinkMutex);
    const auto it = m_sink.constFind(handle);
    if (it == m_sink.constEnd())
        return std::nullopt;
    // Copied while the lock is held, so a later frame or the sender's removal does not alter what
    // the caller got.
    return *it;
}

QList<int> NdiHost::sinkHandles() const
{
    QMutexLocker lock(&m_sinkMutex);
    QList<int> out = m_sink.keys();
    // QHash gives its keys in no particular order; sorted, they follow the order of creation.
    std::sort(out.begin(), out.end());
    return out;
}

// --- the host functions under their own names ---

int ndi_init()
{
    return NdiHost::instance().init();
}

void ndi_shutdown()
{
    NdiHost::instance().shutdown();
}

int ndi_create_sender(const char* nameUtf8, int width, int height, int fps)
{
    return NdiHost::instance().createSender(QString::fromUtf8(nameUtf8 ? nameUtf8 : ""), width, height, fps);
}

int ndi_send_frame(int handle, const unsigned char* bgra, int width, int height)
{
    return NdiHost::instance().sendFrame(handle, bgra, width, height);
}

void ndi_destroy_sender(int handle)
{
    NdiHost::instance().destroySender(handle);
}

int ndi_get_num_connections(int handle)
{
    return NdiHost::instance().getNumConnections(handle);
}

} // namespace orbek
