#pragma once

#include "orbek/models/keynote_item.h"

#include <QObject>
#include <QString>

namespace orbek {

class PresentationSession;

// Imports an outside file as a new note of the tree: a text file, a PowerPoint file, or a picture
// whose text the OCR program (ocr_helper, beside the running program) reads. The note goes into
// the Notes folder and opens. Files are read on a worker and the OCR program runs in its own
// process with a time-out, so the tab stays usable; several imports may overlap.
class KeynoteImportController : public QObject
{
    Q_OBJECT
public:
    // ".pptx" (any case) is read as a presentation, anything else as UTF-8 text.
    void importFile(const QString& path);
    void importPicture(const QString& imagePath);

    // OCR runs still going.
    int runningRecognitions() const { return m_running; }

    // The lower-cased text after the path's last ".".
    static QString extensionOf(const QString& path);

signals:
    void imported(const QString& itemId);
    void importFailed(const QString& message);

private:
    friend class PresentationSession; // builds it
    explicit KeynoteImportController(PresentationSession& session);

    void addItem(KeynoteItem item);
    void finishRecognition(const QString& imagePath, const QString& text);
    void fail(const QString& logLine, const QString& message);

    PresentationSession& m_session;
    int m_noteIdCounter = 0; // "note_<n>" of picture notes
    int m_running = 0;
};

} // namespace orbek
