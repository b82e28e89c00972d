#pragma once

#include <QString>
#include <QStringList>

namespace orbek {

// The media files of a folder: pictures and videos by extension, found in the folder and all its
// subfolders. Symbolic links to folders are not followed, so a link loop cannot trap the walk.
class MediaListing
{
public:
    // ".jpg", ".jpeg", ".png", ".bmp", ".gif", ".webp", compared in lower case.
    static bool isImage(const QString& path);
    // The pictures and ".mp4", ".avi", ".mov", ".mkv", ".webm".
    static bool isListed(const QString& path);

    struct Result
    {
        QStringList files;      // absolute paths, sorted by the whole path in lower case
        QStringList unreadable; // subfolders that could not be read (skipped)
    };

    // Blocking: run it on a worker thread. Throws DocumentError when the folder itself cannot be
    // read or does not exist.
    static Result list(const QString& folder);

    // The last segment of a path ("/" or "\" separated).
    static QString fileName(const QString& path);
};

} // namespace orbek
