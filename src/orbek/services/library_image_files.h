#pragma once

#include <QFuture>
#include <QString>

namespace orbek {

// Pictures chosen in the local album and artist editors are copied into the store's own folder
// under a new name, so the record does not depend on where the user keeps the original.
namespace library_image_files {

// The extension a copy keeps: the source's QFileInfo::suffix() when it is 1 to 8 ASCII letters or
// digits (case kept: "PNG" stays "PNG"), else none. Nothing of the source's folder or name is used.
QString safeSuffix(const QString& sourcePath);

// "<folder>/<prefix><new UUID>[.<safe suffix>]".
QString targetPath(const QString& folder, const QString& prefix, const QString& sourcePath);

// Copies the file to targetPath(folder, prefix, source), written whole, on a worker thread; the
// future gives the target path or fails with DocumentError (an empty folder, an unreadable source,
// a failed write). Sources larger than maxBytes are refused.
QFuture<QString> copyInto(const QString& sourcePath, const QString& folder, const QString& prefix = {});

inline constexpr qint64 maxBytes = 64LL * 1024 * 1024;

} // namespace library_image_files

} // namespace orbek
