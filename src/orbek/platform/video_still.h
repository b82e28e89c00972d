#pragma once

#include <QSize>
#include <QString>

namespace orbek {

// One still picture of a video, made by ffmpeg (run with an argument list, never a shell or a
// script) into a cache folder. The file is named by a hash of the video's absolute path, size and
// modification time, so a still is made once per version of a video and reused across runs, and an
// edited or replaced video gets a new one. Blocking: call it from a worker thread.
class VideoStill
{
public:
    struct Result
    {
        QString path;         // the still, empty when there is none
        QString error;        // why there is none (a missing video is not an error: both empty)
        bool madeNow = false; // ffmpeg ran for this call
    };

    // prefix + the hash in lower-case hex + ".jpg"; empty when the video is not an existing local file.
    static QString fileName(const QString& prefix, const QString& videoPath);

    // The still of videoPath in folder, made now when missing or empty: the first frame, scaled to fit
    // within maxSize keeping its aspect ratio (scaled up too). Written whole (a temporary name, then a
    // rename). Only existing local files are read.
    static Result ensure(const QString& videoPath, const QString& folder, const QString& prefix, const QSize& maxSize,
                         int timeoutMs = 20000);

    // The ffmpeg program: ORBEK_FFMPEG when set, else "ffmpeg" from PATH.
    static QString ffmpegProgram();
};

} // namespace orbek
