/*
 * Paints NDI frames and schedules that work on one worker thread. A request queues start() on the
 * owning thread, which collects sizes and a drawing from prepare() and hands both to the worker;
 * the worker runs paintFrameSet, and finished() emits the result back on the owning thread. The
 * three flags m_scheduled, m_running and m_pending are touched on the owning thread alone, so they
 * need no lock.
 */
#include "orbek/render/ndi_frame.h"

#include "common/log_categories.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace orbek {

namespace {

// The clock belongs to the calling thread, so two readings can be subtracted only when both come
// from the same thread.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

} // namespace

const NdiFrame* NdiFrameSet::frameFor(const QSize& size) const
{
    for (const NdiFrame& f : frames) {
        if (f.size == size)
            return &f;
    }
    // The pointer leads into this set's list and is valid only while the set lives and its frames
    // stay unchanged.
    return frames.isEmpty() ? nullptr : &frames.first();
}

QByteArray ndi::toBgra(const QImage& source)
{
    if (source.isNull())
        return {};
    QImage image = source;
    // These three formats can be read as one QRgb per pixel; others are converted so the loop
    // below can do the same.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage::Format format = image.format();
    const int w = image.width();
    const int h = image.height();
    QByteArray out(qsizetype(w) * h * 4, Qt::Uninitialized);
    auto* dst = reinterpret_cast<uchar*>(out.data());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* row = dst + qsizetype(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            QRgb p = line[x];
            // The top byte of an RGB32 pixel is not dependable as alpha, so it is forced to 255.
            if (format == QImage::Format_RGB32)
                p |= 0xFF000000u;
            else if (format == QImage::Format_ARGB32_Premultiplied && qAlpha(p) != 255)
                p = qUnpremultiply(p);
            if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
                // 0xAARRGGBB lies in memory as B, G, R, A already.
                std::memcpy(row + x * 4, &p, 4);
            } else {
                row[x * 4] = uchar(qBlue(p));
                row[x * 4 + 1] = uchar(qGreen(p));
                row[x * 4 + 2] = uchar(qRed(p));
                row[x * 4 + 3] = uchar(qAlpha(p));
            }
        }
    }
    return out;
}

NdiFrame ndi::paintFrame(const QSize& size, const std::function<void(QImage& target)>& paint)
{
    if (size.isEmpty())
        return {};
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        // The bytes start undefined, so paint must cover the whole target.
        QByteArray bytes(qsizetype(size.width()) * size.height() * 4, Qt::Uninitialized);
        {
            // The image borrows the buffer without owning it, and its scope ends before the bytes
            // are read. The explicit stride keeps rows packed.
            QImage target(reinterpret_cast<uchar*>(bytes.data()), size.width(), size.height(), size.width() * 4,
                          QImage::Format_ARGB32_Premultiplied);
            paint(target);
        }
        // Opaque pixels are BGRA as they stand; only translucent ones need their alpha taken out.
        auto* pixels = reinterpret_cast<QRgb*>(bytes.data());
        const qsizetype count = qsizetype(size.width()) * size.height();
        // ANDing all pixels leaves the top byte at FF only if every alpha is 255; a single 0x80
        // clears bits and triggers the second pass.
        quint32 allAlpha = 0xFF000000u;
        for (qsizetype i = 0; i < count; ++i)
            allAlpha &= pixels[i];
        if (allAlpha != 0xFF000000u) {
            for (qsizetype i = 0; i < count; ++i) {
                if (qAlpha(pixels[i]) != 255)
                    pixels[i] = qUnpremultiply(pixels[i]);
            }
        }
        return NdiFrame{size, bytes};
    } else {
        QImage target(size, QImage::Format_ARGB32_Premultiplied);
        paint(target);
        return NdiFrame{size, toBgra(target)};
    }
}

NdiFrameSet ndi::paintFrameSet(const QList<QSize>& sizes, const std::function<void(QImage& target)>& paint,
                               qint64* paintNs)
{
    NdiFrameSet set;
    QElapsedTimer clock;
    qint64 painting = 0;
    for (const QSize& size : sizes) {
        if (size.isEmpty() ||
            std::any_of(set.frames.cbegin(), set.frames.cend(), [&](const NdiFrame& f) { return f.size == size; }))
            continue;
        // The clock runs inside the wrapped paint, so allocation and unpremultiplying stay out of
        // the sum.
        set.frames.append(paintFrame(size, [&](QImage& target) {
            clock.start();
            paint(target);
            painting += clock.nsecsElapsed();
        }));
    }
    if (paintNs)
        *paintNs = painting;
    return set;
}

// ---------------------------------------------------------------------------------------------

NdiFrameScheduler::NdiFrameScheduler(const char* logPrefix, QObject* parent) : QObject(parent), m_logPrefix(logPrefix)
{
    // One worker: frames are drawn one after the other, never two at once.
    m_pool.setMaxThreadCount(1);
    // The watcher lives on the owning thread, so finished() runs there and not on the worker.
    connect(&m_watcher, &QFutureWatcher<NdiFrameSet>::finished, this, &NdiFrameScheduler::finished);
}

NdiFrameScheduler::~NdiFrameScheduler()
{
    // A frame being drawn finishes on its own (it holds everything it needs) and is dropped.
    m_watcher.disconnect(this);
    m_pool.waitForDone();
}

void NdiFrameScheduler::requestFrame()
{
    if (m_scheduled)
        return; // the queued start reads the state as it will be then
    if (m_running) {
        // A flag and not a counter: ten requests during one drawing lead to one further frame.
        m_pending = true;
        return;
    }
    if (!m_targetSizes || m_targetSizes().isEmpty())
        return;
    m_scheduled = true;
    // After the current handler, so a burst of changes gives one frame of the last state.
    QMetaObject::invokeMethod(this, &NdiFrameScheduler::start, Qt::QueuedConnection);
}

void NdiFrameScheduler::start()
{
    // Cleared before the early returns below; left set, it would block all later requests.
    m_scheduled = false;
    // Asked again because senders may have stopped or changed since the request.
    const QList<QSize> sizes = m_targetSizes ? m_targetSizes() : QList<QSize>{};
    if (sizes.isEmpty())
        return;
    Draw draw;
    try {
        draw = prepare();
    } catch (const std::exception& e) {
        qCWarning(lcNdi).noquote() << QString::fromUtf8(m_logPrefix) +
                                          "Frame render error: " + QString::fromUtf8(e.what());
        return;
    }
    if (!draw)
        return;
    m_running = true;
    const quint64 sequence = ++m_sequence;
    const QString prefix = QString::fromUtf8(m_logPrefix);
    // The lambda captures values and not this, so the worker does not touch the scheduler's
    // members.
    m_watcher.setFuture(QtConcurrent::run(&m_pool, [draw = std::move(draw), sizes, sequence, prefix]() {
        NdiFrameSet set;
        try {
            const qint64 cpu0 = threadCpuNs();
            QElapsedTimer clock;
            clock.start();
            qint64 drawn = 0;
            set = ndi::paintFrameSet(sizes, draw, &drawn);
            set.renderNs = drawn;
            // What is left after painting: 12 ms in total with 9 ms drawn gives 3 ms.
            set.convertNs = clock.nsecsElapsed() - drawn;
            set.cpuNs = threadCpuNs() - cpu0;
        } catch (const std::exception& e) {
            qCWarning(lcNdi).noquote() << prefix + "Frame render error: " + QString::fromUtf8(e.what());
            // An empty set still reaches finished(), which frees the scheduler but emits nothing;
            // the sequence number is used up, leaving a gap for receivers.
            set = NdiFrameSet{};
        }
        set.sequence = sequence;
        return set;
    }));
}

void NdiFrameScheduler::finished()
{
    // Cleared before the signal, so a slot that requests a frame can queue one; the pending
    // request below then folds into it.
    m_running = false;
    const NdiFrameSet set = m_watcher.result();
    if (!set.isEmpty())
        emit frameReady(set);
    if (m_pending) {
        m_pending = false;
        requestFrame();
    }
}

bool NdiFrameScheduler::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Sleeps between events; the timer wakes the loop to look at the deadline.
    QTimer wake;
    // Without this timer WaitForMoreEvents could sleep past the deadline when no other event
    // arrives.
    wake.start(10);
    while (isBusy() || m_pending) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace orbek
