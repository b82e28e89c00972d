#pragma once

#include "orbek/models/artboard_theme.h"
#include "orbek/models/keynote_item.h"
#include "orbek/render/artboard_painter.h"

#include <QString>

namespace orbek {

class ArtboardCanvas;
class QuickTextController;

// What the artboard, its commands and Quick Text need from the presentation tab. The presentation
// session implements it; tests use a small double.
class ArtboardHost
{
public:
    virtual ~ArtboardHost() = default;

    virtual ArtboardCanvas& canvas() = 0;
    virtual QuickTextController& quickText() = 0;

    // The open keynote item, or nullptr.
    virtual KeynoteItem* currentItem() = 0;
    // Whether a slide is selected in the slide grid (without one the artboard says "Select a slide above").
    virtual bool hasSelectedSlide() const = 0;
    // Makes the slide the only selected slide and the active one (Quick Text's new slide).
    virtual void selectOnlySlide(const QString& slideId) = 0;
    // Records the open item's slides for slide undo, before Quick Text adds a slide.
    virtual void saveSlideSnapshot() = 0;
    // Restarts the 2 s auto-save.
    virtual void triggerAutoSave() = 0;
    // Copies a picked image into the "images" folder beside the document; the path to use.
    virtual QString copyImageToLocal(const QString& path) = 0;

    virtual const ArtboardTheme& artboardTheme() const = 0;
    virtual int quickTextScale() const = 0;
    virtual QString defaultFont() const = 0;
    // Space is down (the tab's global key handler keeps it): the view acts as under the hand tool.
    virtual bool isSpaceHeld() const = 0;

    // The editor's media players (CanvasMediaService).
    virtual ArtboardMediaState mediaState(const QString& elementId) const = 0;
    virtual void ensureMediaPlayer(const QString& elementId, const QString& path, bool isVideo, bool loop,
                                   double volume) = 0;
};

} // namespace orbek
