/*
 * Finds the displayed frame size of a video by running ffprobe and reading its JSON answer.
 * frameSize() checks the file, runs the program under time limits and passes the output to
 * parseFrameSize(), which needs no process and can be used alone. A result holds either a usable
 * size or an error text, not both.
 */
#include "orbek/platform/video_probe.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>

namespace orbek {

QString VideoProbe::ffprobeProgram()
{
    // Read on each call, so a change of the variable takes effect with the next probe.
    const QString fromEnv = qEnvironmentVariable("ORBEK_FFPROBE");
    return fromEnv.isEmpty() ? QStringLiteral("ffprobe") : fromEnv;
}

// Malformed JSON needs no check of its own: it gives an empty stream list and so an empty size.
QSize VideoProbe::parseFrameSize(const QByteArray& json)
{
    const QJsonArray streams = QJsonDocument::fromJson(json).object().value(QStringLiteral("streams")).toArray();
    for (const QJsonValue& value : streams) {
        const QJsonObject stream = value.toObject();
        const int width = stream.value(QStringLiteral("width")).toInt();
        const int height = stream.value(QStringLiteral("height")).toInt();
        // A missing or non-numeric field reads as 0, so such a stream is passed over.
        if (width <= 0 || height <= 0)
            continue;
        // The rotation can come as a text tag or as a number in the side data. The side data is
        // read second and wins; with neither, the rotation is 0.
        double rotation =
            stream.value(QStringLiteral("tags")).toObject().value(QStringLiteral("rotate")).toString().toDouble();
        for (const QJsonValue& side : stream.value(QStringLiteral("side_data_list")).toArray()) {
            if (side.toObject().contains(QStringLiteral("rotation")))
                rotation = side.toObject().value(QStringLiteral("rotation")).toDouble();
        }
        // Sign and full half-turns drop out: -90 gives 90 and 270 % 180 is 90, so both swap the
        // sides and 1920x1080 becomes 1080x1920, while 180 gives 0 and keeps them. Rounding lets
        // 89.98 count as 90.
        const bool turned = std::lround(std::abs(rotation)) % 180 == 90;
        return turned ? QSize(height, width) : QSize(width, height);
    }
    return {};
}

// Can block for longer than timeoutMs: up to 5 s for the start come before it and up to 2 s after
// a kill follow it.
VideoProbe::Result VideoProbe::frameSize(const QString& videoPath, int timeoutMs)
{
    Result result;
    const QFileInfo info(videoPath);
    if (!info.isFile()) {
        result.error = QStringLiteral("No such file");
        return result;
    }
    // "file:" keeps the path a path: no protocol or device can be named through it.
    const QStringList arguments{QStringLiteral("-v"),
                                QStringLiteral("error"),
                                QStringLiteral("-select_streams"),
                                QStringLiteral("v:0"),
                                QStringLiteral("-show_entries"),
                                QStringLiteral("stream=width,height:stream_tags=rotate:stream_side_data=rotation"),
                                QStringLiteral("-of"),
                                QStringLiteral("json"),
                                QStringLiteral("file:") + info.absoluteFilePath()};
    QProcess ffprobe;
    // Error text must stay out of the JSON, and it is needed separately below as the message.
    ffprobe.setProcessChannelMode(QProcess::SeparateChannels);
    ffprobe.setStandardInputFile(QProcess::nullDevice());
    ffprobe.start(ffprobeProgram(), arguments);
    if (!ffprobe.waitForStarted(5000)) {
        result.error = QStringLiteral("Cannot start %1: %2").arg(ffprobeProgram(), ffprobe.errorString());
        return result;
    }
    if (!ffprobe.waitForFinished(timeoutMs)) {
        ffprobe.kill();
        // Lets the killed process be reaped before the QProcess goes out of scope.
        ffprobe.waitForFinished(2000);
        result.error = QStringLiteral("ffprobe did not finish within %1 ms").arg(timeoutMs);
        return result;
    }
    const QByteArray output = ffprobe.readAllStandardOutput();
    if (ffprobe.exitStatus() != QProcess::NormalExit || ffprobe.exitCode() != 0) {
        const QString error = QString::fromUtf8(ffprobe.readAllStandardError()).trimmed();
        result.error = error.isEmpty() ? QStringLiteral("ffprobe exited with code %1").arg(ffprobe.exitCode()) : error;
        return result;
    }
    result.size = parseFrameSize(output);
    // Covers output that is not JSON as well as a file with no stream that has both sides.
    if (result.size.isEmpty())
        result.error = QStringLiteral("No video stream with a frame size");
    return result;
}

} // namespace orbek
