#pragma once

#include "orbek/models/slide_data.h"
#include "orbek/services/presentation/slide_artboard_link.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <vector>

namespace orbek {

// Undo and redo of the open item's slide list: per keynote item an undo and a redo stack of
// whole-list snapshots, at most 30 steps. Not saved.
//
// A snapshot holds whole copies of the slides (keys this program does not know included), so an
// undo gives back exactly what was there.
//
// History steps: reordering, deleting, cut, paste, duplicate, the menu's delete, Quick Text's new
// slide and new Bible slides; each calls saveSlideSnapshot() just before its change.
class SlideHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDepth = 30;
    using Snapshot = std::vector<SlideData>;

    explicit SlideHistory(PresentationSession& session);

    // With an open item: writes the artboard back, pushes the item's slides, drops the oldest step
    // beyond 30 and empties the redo stack.
    void saveSlideSnapshot();
    // One step back or forward in the open item; false when its stack is empty.
    bool undoSlides();
    bool redoSlides();
    // Puts the snapshot into the open item: the active slide, when it is still there, is opened on
    // the artboard; otherwise the first slide is opened, made active and the only selected one.
    void restoreSlidesFromSnapshot(Snapshot snapshot);

    int undoDepth(const QString& itemId) const;
    int redoDepth(const QString& itemId) const;

private:
    struct Stacks
    {
        std::vector<Snapshot> undo;
        std::vector<Snapshot> redo;
    };
    QString currentKey() const;
    static void pushCapped(std::vector<Snapshot>& stack, Snapshot snapshot);

    PresentationSession& m_session;
    QHash<QString, Stacks> m_stacks; // by item id; never removed while the tab lives
};

} // namespace orbek
