#pragma once

// The NDI host functions. The program talks to the NDI runtime through six functions; they are
// provided by a backend shared library whose path is a setting (preference "ndi_backend_library",
// overridden by the environment variable ORBEK_NDI_BACKEND), which must export these C symbols:
//
//   int  ndi_init(void);                                   1: the runtime is ready; may be called again
//   void ndi_shutdown(void);
//   int  ndi_create_sender(const char* nameUtf8, int width, int height, int fps);  handle >= 1, else failure
//   int  ndi_send_frame(int handle, const unsigned char* bgra, int width, int height);
//   void ndi_destroy_sender(int handle);
//   int  ndi_get_num_connections(int handle);
//
// The name is only valid during the call; the frame bytes (8-bit B, G, R, A per pixel, rows top to
// bottom, stride width * 4) must be taken over before ndi_send_frame returns.
//
// With no backend set, an in-process sink stands in: it accepts every call and keeps the last frame
// of each sender, so the outputs can be exercised and inspected without any NDI runtime. A backend
// that is set but cannot be loaded leaves NDI unavailable (every start fails); it never falls back to
// the sink, so an operator never sees a feed "running" that goes nowhere.
//
// All calls are made on the UI thread; the sink is nonetheless safe to query from any thread.

#include <QByteArray>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace orbek {

class Prefs;

class NdiHost
{
public:
    static constexpr const char* prefsKey = "ndi_backend_library";
    static constexpr const char* envVariable = "ORBEK_NDI_BACKEND";

    // The six functions as exported by a backend, each set once found.
    struct Bindings
    {
        int (*init)() = nullptr;
        void (*shutdown)() = nullptr;
        int (*createSender)(const char*, int, int, int) = nullptr;
        int (*sendFrame)(int, const unsigned char*, int, int) = nullptr;
        void (*destroySender)(int) = nullptr;
        int (*getNumConnections)(int) = nullptr;
    };

    // A sender of the sink and the last frame it was given.
    struct SinkSender
    {
        QString name;
        QSize size;
        int fps = 0;
        QByteArray lastFrame; // BGRA, stride width * 4
        QSize lastFrameSize;
        int framesReceived = 0;
    };

    // backendPath empty: the in-process sink. Otherwise the library is loaded at once; isLoaded()
    // tells whether all six functions were found.
    explicit NdiHost(const QString& backendPath = {});
    ~NdiHost();
    NdiHost(const NdiHost&) = delete;
    NdiHost& operator=(const NdiHost&) = delete;

    // The process-wide host, over the environment variable or else the preference of Prefs::instance(),
    // read once on first use. Never destroyed.
    static NdiHost& instance();
    // The backend path the settings name (environment first), empty for the sink.
    static QString configuredBackend(const Prefs& prefs);

    bool usesSink() const { return m_backendPath.isEmpty(); }
    QString backendPath() const { return m_backendPath; }
    // The functions are available (always for the sink).
    bool isLoaded() const { return m_loaded; }
    // Why loading failed; empty when it did not.
    QString loadError() const { return m_loadError; }

    int init();
    void shutdown();
    int createSender(const QString& name, int width, int height, int fps);
    // The bytes must hold width * height * 4 bytes; a shorter buffer is refused (result 0).
    int sendFrame(int handle, const QByteArray& bgra, int width, int height);
    int sendFrame(int handle, const unsigned char* bgra, int width, int height);
    void destroySender(int handle);
    int getNumConnections(int handle);

    // The sink's senders that exist now; std::nullopt for an unknown handle or with a backend.
    std::optional<SinkSender> sinkSender(int handle) const;
    QList<int> sinkHandles() const;

private:
    void loadBackend();

    QString m_backendPath;
    std::unique_ptr<QLibrary> m_library;
    Bindings m_bindings;
    bool m_loaded = false;
    QString m_loadError;

    mutable QMutex m_sinkMutex;
    QHash<int, SinkSender> m_sink;
    int m_nextSinkHandle = 1;
};

// The host functions under their own names, over NdiHost::instance().
int ndi_init();
void ndi_shutdown();
int ndi_create_sender(const char* nameUtf8, int width, int height, int fps);
int ndi_send_frame(int handle, const unsigned char* bgra, int width, int height);
void ndi_destroy_sender(int handle);
int ndi_get_num_connections(int handle);

} // namespace orbek
