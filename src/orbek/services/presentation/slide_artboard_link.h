#pragma once

#include "orbek/models/slide_data.h"
#include "orbek/services/presentation/presentation_session.h"

#include <QObject>
#include <QString>

#include <optional>

namespace orbek {

// The artboard (the session's canvas) as the slide grid, the slide clipboard and the live send see
// it: which slide is open on it, writing it back into its slide and opening another slide on it,
// and a signal when the open slide changes.
class SlideArtboardLink : public QObject
{
    Q_OBJECT
public:
    explicit SlideArtboardLink(PresentationSession& session);

    ArtboardCanvas& canvas() const;

    // The slide open on the artboard.
    std::optional<QString> editingSlideId() const;
    // An element is in in-place editing (or crop mode): the grid leaves the keys alone then.
    bool isEditingElement() const;
    // Writes the artboard into its slide (_saveCanvasToSlide).
    void writeBack();
    // Saves write nothing until the next open (the artboard's slide was replaced from elsewhere).
    void detach();
    // Opens the slide on the artboard (_loadSlideToCanvas); the slide open before is written back first.
    void open(const SlideData& slide);

signals:
    // The slide open on the artboard changed (the grid's orange dot).
    void editingSlideChanged();
    // The artboard rewrote the text or elements of this slide (typing, a save of the canvas).
    void slideWritten(const QString& slideId);

private:
    void check();

    PresentationSession& m_session;
    std::optional<QString> m_lastEditing;
};

} // namespace orbek
