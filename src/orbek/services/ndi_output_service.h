#pragma once

#include "orbek/models/ndi_output_config.h"
#include "orbek/render/ndi_frame.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QSize>

namespace orbek {

class NdiHost;
class Prefs;

// A manager of NDI senders: adds, starts, stops and removes outputs and hands every frame to all of
// its running senders. The program feeds use instance(); ProjectorState's NdiFeeds owns a second one
// for the stage feeds. Outputs live in memory only (the preference lists are read, never written). Every
// host call is made on the thread that owns the service (the UI thread). Running senders are
// destroyed when the application quits and when the service goes.
class NdiOutputService : public QObject
{
    Q_OBJECT
public:
    // host nullptr: NdiHost::instance(), taken at the first start.
    explicit NdiOutputService(NdiHost* host = nullptr, QObject* parent = nullptr);
    ~NdiOutputService() override;

    // The manager of the program feeds; created on first use, never destroyed.
    static NdiOutputService& instance();

    // The runtime is ready for this manager: ndi_init answered 1 once. A failed init is tried again
    // at the next start.
    bool initNdi();
    bool isInitialized() const { return m_initialized; }

    // A new stopped output ("ndi_" and the milliseconds), appended. No sender is made.
    NdiOutputConfig addOutput(const QString& name = QString::fromLatin1(NdiOutputConfig::defaultName), int width = 1920,
                              int height = 1080, int fps = 30);
    // Appends a stored output, stopped; an id already in the list gets a new one.
    NdiOutputConfig addStoredOutput(const NdiOutputConfig& stored);
    // Adds the stopped outputs of a preference list; returns how many. Problems are logged with
    // logPrefix ("Error loading NDI outputs: ").
    int loadOutputs(Prefs& prefs, const QString& key, const QString& logPrefix);

    // true when a sender was made now; false for an unknown id, a running output or a failure.
    bool startOutput(const QString& id);
    void stopOutput(const QString& id);
    void removeOutput(const QString& id);
    // Stops every running sender.
    void stopAll();

    // Copies of the outputs in the order they were added; handle shows whether each runs.
    const QList<NdiOutputConfig>& outputs() const { return m_outputs; }
    bool hasActiveOutputs() const;
    // The sizes of the running outputs in list order, each once: the first is the frame size.
    QList<QSize> activeFrameSizes() const;

    // Every running sender gets the frame of its own size from the set, or the set's first frame.
    void sendFrames(const orbek::NdiFrameSet& frames);
    // The same bytes (BGRA, width * height * 4) to every running sender.
    void sendFrameToAll(const QByteArray& bgra, int width, int height);
    // Converts the picture on a worker thread, then sends it as sendFrameToAll does (the outputs as
    // they are then). Nothing happens while no sender runs.
    void sendImageToAll(const QImage& image);

    int framesSent() const { return m_framesSent; }

signals:
    void changed();
    // A sender was made for the output: its feed needs a first frame.
    void outputStarted(const QString& id);

private:
    NdiHost& host();
    int indexOf(const QString& id) const;

    NdiHost* m_host;
    bool m_initialized = false;
    QList<NdiOutputConfig> m_outputs;
    int m_framesSent = 0;
    quint64 m_imagesStarted = 0;
    quint64 m_imagesSent = 0;
};

} // namespace orbek
