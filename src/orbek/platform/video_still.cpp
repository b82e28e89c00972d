/*
 * Makes a JPEG still from the first frame of a video with ffmpeg and keeps it in a folder as a
 * cache. The file name is derived from the video's path, size and modification time, so a changed
 * video gets a new still and an unchanged one is found again without running ffmpeg. ensure()
 * writes to a temporary file and renames it when complete, so several threads or processes may ask
 * for the same still at once.
 */
#include "orbek/platform/video_still.h"

#include "orbek/platform/mpv_player.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>

namespace orbek {

QString VideoStill::ffmpegProgram()
{
    const QString fromEnv = qEnvironmentVariable("ORBEK_FFMPEG");
    return fromEnv.isEmpty() ? QStringLiteral("ffmpeg") : fromEnv;
}

// An empty name means that the path was not accepted as a local video; ensure() relies on this.
QString VideoStill::fileName(const QString& prefix, const QString& videoPath)
{
    if (!MpvPlayer::isOpenableLocalFile(videoPath))
        return {};
    const QFileInfo info(videoPath);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(info.absoluteFilePath().toUtf8());
    // The line breaks keep the parts apart: without them path "/v1" with size 23 and path "/v"
    // with size 123 would both feed "/v123" into the hash.
    hash.addData(QByteArray("\n") + QByteArray::number(info.size()));
    hash.addData(QByteArray("\n") + QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    return prefix + QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".jpg");
}

// Blocks while ffmpeg runs. maxSize is not part of the file name, so an existing still is returned
// whatever size it was made for; stills of different sizes need their own prefix or folder.
VideoStill::Result VideoStill::ensure(const QString& videoPath, const QString& folder, const QString& prefix,
                                      const QSize& maxSize, int timeoutMs)
{
    Result result;
    const QString name = fileName(prefix, videoPath);
    if (name.isEmpty())
        return result; // no video, no still
    const QString target = QDir(folder).filePath(name);
    // A missing file has size 0 too, so this one test covers both a missing and an empty still.
    if (QFileInfo(target).size() > 0) {
        result.path = target;
        return result;
    }
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("Cannot create the folder ") + folder;
        return result;
    }
    // Each run writes its own temporary file, so two makers of the same still never share one.
    static std::atomic<quint64> counter{0};
    // Placed in the target's folder so that the final rename stays within one file system. The
    // process id separates programs, the counter separates runs within one.
    const QString temporary = QDir(folder).filePath(
        QStringLiteral(".%1.%2.%3.part").arg(name).arg(QCoreApplication::applicationPid()).arg(++counter));
    // A maxSize with either side at 0 or below selects the default.
    const QSize size = maxSize.isEmpty() ? QSize(1920, 1080) : maxSize;
    // The size is a box to fit into with the proportions kept: a 1000x2000 video in 1920x1080
    // becomes 540x1080.
    const QString scale =
        QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease").arg(size.width()).arg(size.height());
    // "file:" keeps the path a path: no protocol or device can be named through it.
    const QString input = QStringLiteral("file:") + QFileInfo(videoPath).absoluteFilePath();
    // The output format and codec are named explicitly because the temporary name ends in ".part",
    // from which ffmpeg could not tell that a JPEG is wanted.
    const QStringList arguments{QStringLiteral("-nostdin"),
                                QStringLiteral("-hide_banner"),
                                QStringLiteral("-loglevel"),
                                QStringLiteral("error"),
                                QStringLiteral("-y"),
                                QStringLiteral("-i"),
                                input,
                                QStringLiteral("-an"),
                                QStringLiteral("-frames:v"),
                                QStringLiteral("1"),
                                QStringLiteral("-vf"),
                                scale,
                                QStringLiteral("-q:v"),
                                QStringLiteral("3"),
                                QStringLiteral("-f"),
                                QStringLiteral("image2"),
                                QStringLiteral("-c:v"),
                                QStringLiteral("mjpeg"),
                                temporary};
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(ffmpegProgram(), arguments);
    // Set before the outcome is known: it says that ffmpeg was tried, and stays true when the run
    // fails.
    result.madeNow = true;
    if (!ffmpeg.waitForStarted(5000)) {
        result.error = QStringLiteral("Cannot start %1: %2").arg(ffmpegProgram(), ffmpeg.errorString());
        return result;
    }
    if (!ffmpeg.waitForFinished(timeoutMs)) {
        ffmpeg.kill();
        // Waits for the killed process to end first, so that it does not write to the file being
        // removed.
        ffmpeg.waitForFinished(2000);
        QFile::remove(temporary);
        result.error = QStringLiteral("ffmpeg did not finish within %1 ms").arg(timeoutMs);
        return result;
    }
    // The size is tested as well because ffmpeg can exit with code 0 without having written a
    // frame.
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0 || QFileInfo(temporary).size() <= 0) {
        QFile::remove(temporary);
        const QString output = QString::fromUtf8(ffmpeg.readAllStandardError()).trimmed();
        result.error = output.isEmpty() ? QStringLiteral("ffmpeg exited with code %1").arg(ffmpeg.exitCode()) : output;
        return result;
    }
    // An empty file under the name (left by a crash) is replaced; a complete one is never touched.
    if (QFileInfo::exists(target) && QFileInfo(target).size() <= 0)
        QFile::remove(target);
    // QFile::rename() does not overwrite an existing file. That is why an empty target is removed
    // first, and why a failure here can mean that a finished still is already in place.
    if (!QFile::rename(temporary, target)) {
        // Another maker was quicker: its still is as good as ours.
        QFile::remove(temporary);
        // Only a target that is still missing or empty makes the failed rename an error.
        if (QFileInfo(target).size() <= 0) {
            result.error = QStringLiteral("Cannot write ") + target;
            return result;
        }
    }
    result.path = target;
    return result;
}

} // namespace orbek
