#pragma once

#include <QSize>
#include <QString>

namespace orbek {

// The frame size of a video, read by ffprobe (run with an argument list, never a shell or a script)
// as JSON. A video recorded turned by 90° reports the size it is shown at. Blocking: call it from a
// worker thread.
class VideoProbe
{
public:
    struct Result
    {
        QSize size;    // empty when it could not be read
        QString error; // why not
    };

    static Result frameSize(const QString& videoPath, int timeoutMs = 20000);

    // The size in ffprobe's JSON answer (first video stream; width and height swapped for a
    // rotation of ±90°); an empty size when the answer holds none.
    static QSize parseFrameSize(const QByteArray& json);

    // The ffprobe program: ORBEK_FFPROBE when set, else "ffprobe" from PATH.
    static QString ffprobeProgram();
};

} // namespace orbek
