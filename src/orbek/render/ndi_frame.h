#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QThreadPool>

#include <functional>

namespace orbek {

// One NDI video frame: 8-bit B, G, R, A per pixel, rows top to bottom, stride width * 4.
struct NdiFrame
{
    QSize size;
    QByteArray bgra;
};

// What one render produced: one frame per size a running sender has, the first sender's size first,
// each drawn at its own size. sequence counts the renders of one renderer from 1.
struct NdiFrameSet
{
    quint64 sequence = 0;
    QList<NdiFrame> frames;
    // Wall time of drawing and of making the pixels BGRA, and the worker thread's CPU time for both.
    qint64 renderNs = 0;
    qint64 convertNs = 0;
    qint64 cpuNs = 0;

    bool isEmpty() const { return frames.isEmpty(); }
    // The frame of that size, else the first one; nullptr when there is none.
    const NdiFrame* frameFor(const QSize& size) const;
};

namespace ndi {

// The picture as packed BGRA with straight (not premultiplied) alpha.
QByteArray toBgra(const QImage& image);

// A frame painted straight into its own bytes: paint gets an ARGB32-premultiplied image of that size
// whose pixels are the frame's buffer (on little-endian machines that layout is BGRA already, so an
// opaque frame needs no conversion pass; any pixel left translucent is unpremultiplied in place).
NdiFrame paintFrame(const QSize& size, const std::function<void(QImage& target)>& paint);

// One frame per size in sizes (each once, in order, empty sizes left out), each painted at its own
// size: drawing again costs less than scaling a large frame and keeps text sharp. paintNs, when given,
// receives the time spent in paint.
NdiFrameSet paintFrameSet(const QList<QSize>& sizes, const std::function<void(QImage& target)>& paint,
                          qint64* paintNs = nullptr);

} // namespace ndi

// The scheduling both NDI frame renderers share. A request folds into one frame with whatever is
// requested until that frame starts; drawing and conversion run on a worker thread, one frame at a
// time, so frames arrive in the order they were started; while one is being drawn, at most one more
// waits. Nothing is drawn while no sender runs. frameReady() comes on the thread that owns this object.
class NdiFrameScheduler : public QObject
{
    Q_OBJECT
public:
    // The sizes of the running senders, in list order, without repeats; empty when none runs.
    using TargetSizes = std::function<QList<QSize>()>;
    // A drawing, prepared on the owning thread from the live state and run on the worker, once per
    // frame size: it paints the whole target (the frame's own pixels), an opaque fill first.
    using Draw = std::function<void(QImage& target)>;

    explicit NdiFrameScheduler(const char* logPrefix, QObject* parent = nullptr);
    ~NdiFrameScheduler() override;

    void setTargetSizes(TargetSizes sizes) { m_targetSizes = std::move(sizes); }

    // Asks for a frame of the live state as it is when the frame starts; returns at once.
    void requestFrame();

    // A start is queued or a frame is being drawn.
    bool isBusy() const { return m_scheduled || m_running; }
    bool isRendering() const { return m_running; }
    quint64 framesStarted() const { return m_sequence; }

    // Waits (event loop running) until no frame is queued or being drawn; for tests and shutdown.
    bool waitForIdle(int timeoutMs);

signals:
    void frameReady(const orbek::NdiFrameSet& frames);

protected:
    // Reads the live state (owning thread) and returns the drawing of it; an empty function draws nothing.
    virtual Draw prepare() = 0;
    // The sizes of the running senders (owning thread).
    QList<QSize> targetSizes() const { return m_targetSizes ? m_targetSizes() : QList<QSize>{}; }

private:
    void start();
    void finished();

    const char* m_logPrefix;
    TargetSizes m_targetSizes;
    QThreadPool m_pool;
    QFutureWatcher<NdiFrameSet> m_watcher;
    bool m_scheduled = false;
    bool m_running = false;
    bool m_pending = false;
    quint64 m_sequence = 0;
};

} // namespace orbek
