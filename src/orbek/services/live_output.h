#pragma once

#include "common/json_read.h"
#include "orbek/models/projector_message.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace orbek {

// The optional parts of showSlide(); a next text that is not given keeps the previous one.
struct ShowSlideOptions
{
    std::optional<QString> nextContent = std::nullopt;
    std::optional<QString> nextTitle = std::nullopt;
    // The slide after the next one: outputs may draw it ahead of time. Not given: none.
    QString upcomingContent;
    // The neighbours of the slide (the next one first): the projector windows and the NDI feed draw
    // them ahead, so stepping to one of them shows a finished picture.
    std::vector<ProjectorSlideAhead> ahead;
    int slideIndex = 0;
    int totalSlides = 0;
};

// What is live: the slide (with the next one's texts and the position), the background, the video
// state and the fade. Everything that shows or relays the live picture listens here: the projector
// windows, the stage, the NDI feeds, and the OBS service through the hooks below. Every change
// emits changed() first, then the specific signal.
//
// Hooks (with nothing connected they do nothing):
// - obsBroadcastRequested(): on showSlide and clearSlide, after liveSlideChanged(). The OBS service
//   performs the automatic scene switch for currentType() first, then, while its output is enabled,
//   sends the live fields to its overlay clients.
// - obsClearSceneRequested(): clearSlide, after the broadcast: switch OBS to the clear scene when
//   automatic switching is on, connected, and that scene is set and not already on program.
// - ndiFrameRequested(): last step of showSlide and clearSlide.
class LiveOutput : public QObject
{
    Q_OBJECT
public:
    explicit LiveOutput(QObject* parent = nullptr);

    // --- live slide ---
    const QString& currentContent() const { return m_currentContent; }
    const std::vector<Json>& currentElements() const { return m_currentElements; }
    const QString& currentTitle() const { return m_currentTitle; }
    const QString& currentBody() const { return m_currentBody; }
    const QString& currentType() const { return m_currentType; }
    const QString& nextContent() const { return m_nextContent; }
    const QString& nextTitle() const { return m_nextTitle; }
    const QString& upcomingContent() const { return m_upcomingContent; }
    const std::vector<ProjectorSlideAhead>& ahead() const { return m_ahead; }
    int slideIndex() const { return m_slideIndex; }
    int totalSlides() const { return m_totalSlides; }

    // --- background, video, fade ---
    const QString& backgroundType() const { return m_backgroundType; }
    const QString& backgroundPath() const { return m_backgroundPath; }
    bool videoLooping() const { return m_videoLooping; }
    bool videoPlaying() const { return m_videoPlaying; }
    int fadeDurationMs() const { return m_fadeDurationMs; }

    // The update_slide message of the projector windows, from the fields at the moment of the call.
    ProjectorSlideUpdate slideUpdate() const;

    void showSlide(const QString& content, const std::vector<Json>& elements, const QString& body, const QString& title,
                   const QString& type, const ShowSlideOptions& options = {});
    // Empties the slide; the next texts and the position stay.
    void clearSlide();
    void setBackground(const QString& type, const QString& path);
    void playVideo();
    void pauseVideo();
    void toggleVideoLoop();
    // Travels with the next slide update; a negative duration means no fade.
    void setFadeDuration(int milliseconds);

signals:
    void changed();
    // showSlide, clearSlide.
    void liveSlideChanged();
    // setBackground.
    void backgroundChanged();
    // playVideo, pauseVideo, toggleVideoLoop: what the playing background videos do now.
    void videoCommandIssued(VideoCommand command);

    void obsBroadcastRequested();
    void obsClearSceneRequested();
    void ndiFrameRequested();

private:
    QString m_currentContent;
    std::vector<Json> m_currentElements;
    QString m_currentTitle;
    QString m_currentBody;
    QString m_currentType = QStringLiteral("slide");
    QString m_nextContent;
    QString m_nextTitle;
    QString m_upcomingContent;
    std::vector<ProjectorSlideAhead> m_ahead;
    int m_slideIndex = 0;
    int m_totalSlides = 0;

    QString m_backgroundType = QStringLiteral("black");
    QString m_backgroundPath;
    bool m_videoLooping = true;
    bool m_videoPlaying = true;
    int m_fadeDurationMs = 500;
};

} // namespace orbek
