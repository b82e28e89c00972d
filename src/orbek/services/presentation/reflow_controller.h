#pragma once

#include "orbek/services/presentation/reflow_model.h"

#include <QObject>
#include <QString>

#include <optional>

namespace orbek {

class PresentationSession;

// Applies a reflow to a song item of the tab: the item's slides are rebuilt from the editor's
// groups, and for a local song the slide starts are stored with the song (counted over its lyric
// lines), so the lineup cuts the song the same way when it builds it again.
class ReflowController : public QObject
{
    Q_OBJECT
public:
    // The editor's starting state for a song item; none for another item or one without lines.
    std::optional<ReflowModel> open(const QString& itemId);
    // Replaces the item's slides and auto-saves; stores the breaks of a local song. False when
    // nothing changed (no item, no line).
    bool apply(const QString& itemId, const ReflowModel& model);

signals:
    // The item's slides were replaced: the companion tab goes back to its first row.
    void reflowApplied(const QString& itemId);
    // The local song's breaks were written (or could not be).
    void songBreaksStored(const QString& songId, const QList<int>& breaks);
    void songBreaksFailed(const QString& songId, const QString& error);

private:
    friend class PresentationSession; // builds it
    explicit ReflowController(PresentationSession& session);

    PresentationSession& m_session;
};

} // namespace orbek
