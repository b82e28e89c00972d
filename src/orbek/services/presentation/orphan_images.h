#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace orbek {

class PresentationSession;

// Removes the picture copies of a document that no longer has a use for them, after one of its
// items was deleted. Only copies in the document's own folders ("images" and ".zp_temp" beside
// it) are candidates, and never one that this document or another document of the same folder
// still refers to: those folders are shared by every document kept there.
class OrphanImages
{
public:
    // After the item is out of the tree: takes the document's in-use set now and deletes, on a
    // worker and after the document's pending saves, the candidates that nothing uses. Nothing
    // for a session without a document file.
    static void cleanup(PresentationSession& session, const QSet<QString>& candidates);

    // The blocking part (run it on a worker): the candidates that lie in the document's own
    // folders, are not in inUse (compared by canonical path) and that no other document of the
    // folder refers to are deleted. Returns the deleted paths. When another document of the
    // folder cannot be read, nothing is deleted: its references are unknown.
    static QStringList deleteUnused(const QString& documentPath, const QSet<QString>& candidates,
                                    const QSet<QString>& inUse);
};

} // namespace orbek
