/*
 * Holds the live picture as plain fields and tells its listeners about changes through signals.
 * The methods that change the picture store their fields first and emit last, so a directly
 * connected slot that calls slideUpdate() reads the complete new state. The order of the emits
 * matters too, as listeners on the later signals may rely on what the earlier ones triggered.
 */
#include "orbek/services/live_output.h"

#include <QtGlobal>

namespace orbek {

LiveOutput::LiveOutput(QObject* parent) : QObject(parent) {}

ProjectorSlideUpdate LiveOutput::slideUpdate() const
{
    ProjectorSlideUpdate out;
    out.content = m_currentContent;
    out.elements = m_currentElements;
    out.backgroundType = m_backgroundType;
    out.backgroundPath = m_backgroundPath;
    out.videoLooping = m_videoLooping;
    out.videoPlaying = m_videoPlaying;
    out.fadeDurationMs = m_fadeDurationMs;
    out.ahead = m_ahead;
    return out;
}

void LiveOutput::showSlide(const QString& content, const std::vector<Json>& elements, const QString& body,
                           const QString& title, const QString& type, const ShowSlideOptions& options)
{
    m_currentContent = content;
    m_currentElements = elements;
    m_currentType = type;
    m_currentTitle = title;
    m_currentBody = body;
    m_slideIndex = options.slideIndex;
    m_totalSlides = options.totalSlides;
    // An absent text keeps the old one, while a present but empty string replaces it. A caller on
    // the last slide must therefore pass an empty string to drop the old preview.
    if (options.nextContent)
        m_nextContent = *options.nextContent;
    if (options.nextTitle)
        m_nextTitle = *options.nextTitle;
    // Unlike the two texts above, these are overwritten on every call, so leaving them out of the
    // options empties them.
    m_upcomingContent = options.upcomingContent;
    m_ahead = options.ahead;

    emit changed();
    emit liveSlideChanged();
    emit obsBroadcastRequested();
    emit ndiFrameRequested();
}

void LiveOutput::clearSlide()
{
    m_currentContent.clear();
    m_currentElements.clear();
    m_currentType = QStringLiteral("slide");
    m_currentTitle.clear();
    m_currentBody.clear();

    emit changed();
    emit liveSlideChanged();
    emit obsBroadcastRequested();
    emit obsClearSceneRequested();
    emit ndiFrameRequested();
}

void LiveOutput::setBackground(const QString& type, const QString& path)
{
    // Another type than "video" leaves m_videoPlaying alone, so a pause outlasts a still
    // background until the next video or playVideo().
    m_backgroundType = type;
    m_backgroundPath = path;
    // A new video always starts playing, even after a pause.
    if (type == QLatin1String("video"))
        m_videoPlaying = true;
    emit changed();
    emit backgroundChanged();
}

void LiveOutput::playVideo()
{
    m_videoPlaying = true;
    emit changed();
    emit videoCommandIssued(VideoCommand::play);
}

void LiveOutput::pauseVideo()
{
    m_videoPlaying = false;
    emit changed();
    emit videoCommandIssued(VideoCommand::pause);
}

void LiveOutput::toggleVideoLoop()
{
    m_videoLooping = !m_videoLooping;
    emit changed();
    // The flag has already flipped, so the command names the new state: from the initial true, the
    // first call sends loopOff.
    emit videoCommandIssued(m_videoLooping ? VideoCommand::loopOn : VideoCommand::loopOff);
}

void LiveOutput::setFadeDuration(int milliseconds)
{
    // Clamped at zero: -200 is stored as 0, 300 stays 300.
    m_fadeDurationMs = qMax(0, milliseconds);
    emit changed();
}

} // namespace orbek
