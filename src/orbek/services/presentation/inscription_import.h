#pragma once

#include <QString>

#include <stdexcept>

namespace orbek {

// Why a file could not be read into the note; what() is the text shown after "Failed to import: ".
class InscriptionImportError : public std::runtime_error
{
public:
    explicit InscriptionImportError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The text of a file imported into the note: plain text and Markdown as they are (strict UTF-8),
// PowerPoint slides in slide order, Word paragraphs, PDF pages. Blocking (run it on a worker);
// failures throw InscriptionImportError. ZIP entries are inflated within bounds (at most 50 MiB
// each, whatever their headers say, and a deck's slides at most 64 MiB together); files read
// whole (text, Markdown, PDF) may hold at most 256 MiB.
namespace inscription_import {

inline constexpr qint64 maxEntryBytes = 50LL * 1024 * 1024;
inline constexpr qint64 maxSlidesBytes = 64LL * 1024 * 1024;
inline constexpr qint64 maxFileBytes = 256LL * 1024 * 1024;

// ".txt", ".md", ".pptx", ".pdf", ".docx" (lower-cased, from the last dot of the file name; a
// leading dot does not count); empty when there is none.
QString extensionOf(const QString& path);
// Dispatches on the extension; an unknown extension gives the empty text.
QString readText(const QString& path);

QString readUtf8File(const QString& path);
QString extractTextFromPptx(const QString& path);
QString extractTextFromDocx(const QString& path);
QString extractTextFromPdf(const QString& path);

} // namespace inscription_import
} // namespace orbek
