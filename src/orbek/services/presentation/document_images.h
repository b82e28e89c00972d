#pragma once

#include <QString>

#include <optional>

namespace orbek::document_images {

// The copy's file name: the source's base name with every character but A-Z, a-z, 0-9, "_", "-"
// and "." turned into "_", then "_", the milliseconds and the extension in lower case.
QString localFileName(const QString& source, qint64 millis);

// Copies a picture the user adds into the "images" folder beside the document and gives the copy's
// path; a name that is taken gets a counter, so an earlier copy is never replaced. Without a
// document, or when the copy fails, the picture's own path. Nothing (with the reason in error)
// when the folder cannot be made.
std::optional<QString> copyBesideDocument(const std::optional<QString>& documentPath, const QString& picture,
                                          qint64 millis, QString* error = nullptr);

} // namespace orbek::document_images
