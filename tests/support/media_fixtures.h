#pragma once
// Media files the tests make for themselves.

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace orbek::test {

// A video clip made by ffmpeg in folder from a lavfi source (e.g.
// "color=c=red:size=320x240:rate=25:duration=2"), in yuv420p; its path, or empty when ffmpeg is not
// installed or fails.
inline QString makeTestClip(const QString& folder, const QString& name, const QString& source)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        return {};
    const QString out = QDir(folder).filePath(name);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-pix_fmt", "yuv420p", out});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return out;
}

} // namespace orbek::test
