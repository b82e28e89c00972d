#pragma once

#include "orbek/models/keynotes_json.h"

#include <QObject>
#include <QString>

#include <vector>

namespace orbek {

class PresentationSession;
class ZpFileData;

// Adds the folders of a notes document or of a cloud note dropped onto the tab to the end of its
// keynote tree, with fresh ids, and saves. A failed import changes neither the tree nor the
// document.
class NotesImportController : public QObject
{
    Q_OBJECT
public:
    // The drop target's hook (50 ms after the drop): a "cloudnote:" text or a notes document path.
    void importDropped(const QString& payload);
    // Reads the document on a worker; its pictures are copied next to this document so they stay
    // with the imported slides.
    void importNotesFile(const QString& path);
    // "cloudnote:" + service id + ":" + note name (the name may hold ":").
    void importCloudNote(const QString& dragText);

    // The file's name without extension and without a further ".zp_notes" or ".zpn".
    static QString notesBaseName(const QString& path);
    // The folders an import adds: read with the import reader (empty folders skipped), then named
    // `base` when there is one, "base / name" when there are several.
    static std::vector<KeynoteFolder> foldersToAdd(const Json& keynotes, KeynoteSource source, const QString& base);
    // Points the imported slides' references to pictures embedded in `source` at copies extracted
    // into `folder` (blocking). Only the entries the slides use are extracted.
    static void extractPictures(std::vector<KeynoteFolder>& folders, const ZpFileData& source, const QString& folder);

signals:
    void imported(int folderCount);
    void importFailed(const QString& message);

private:
    friend class PresentationSession; // builds it
    explicit NotesImportController(PresentationSession& session);

    void addFolders(std::vector<KeynoteFolder> folders);

    PresentationSession& m_session;
};

} // namespace orbek
