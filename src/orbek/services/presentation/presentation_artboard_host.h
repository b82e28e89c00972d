#pragma once

#include "orbek/services/presentation/artboard_host.h"
#include "orbek/services/presentation/quick_text_controller.h"

#include <QObject>

namespace orbek {

class CanvasMediaService;
class PresentationSession;

// The artboard's view of a presentation tab: the session's canvas, keynote tree and auto-save,
// the slide grid's selection and history, and the editor's media players. Built by the session (its
// child), so the Quick Text panel's state lives as long as the tab's.
class PresentationArtboardHost : public QObject, public ArtboardHost
{
    Q_OBJECT
public:
    explicit PresentationArtboardHost(PresentationSession& session);

    ArtboardCanvas& canvas() override;
    QuickTextController& quickText() override { return m_quickText; }
    KeynoteItem* currentItem() override;
    bool hasSelectedSlide() const override;
    void selectOnlySlide(const QString& slideId) override;
    void saveSlideSnapshot() override;
    void triggerAutoSave() override;
    QString copyImageToLocal(const QString& path) override;
    const ArtboardTheme& artboardTheme() const override;
    int quickTextScale() const override;
    QString defaultFont() const override;
    bool isSpaceHeld() const override;
    ArtboardMediaState mediaState(const QString& elementId) const override;
    void ensureMediaPlayer(const QString& elementId, const QString& path, bool isVideo, bool loop,
                           double volume) override;

private:
    PresentationSession& m_session;
    CanvasMediaService* m_media;
    QuickTextController m_quickText;
};

} // namespace orbek
