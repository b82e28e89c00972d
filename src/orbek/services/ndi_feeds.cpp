/*
 * Wires two separate pipelines, each made of a renderer and the service that sends its frames. A
 * renderer gets the sizes to draw and a snapshot of the state to show through callbacks, and hands
 * finished frames to its service by signal. Requests for a frame come from the live output or the
 * stage screen, and from a service whose output has just started. The callbacks hold references to
 * the live output and the stage screen, so both must outlive the renderers' use of them.
 */
#include "orbek/services/ndi_feeds.h"

#include "common/app_paths.h"
#include "common/log_categories.h"
#include "common/prefs.h"
#include "orbek/models/ndi_output_config.h"
#include "orbek/platform/video_still.h"
#include "orbek/render/ndi_slide_frame_renderer.h"
#include "orbek/render/stage_ndi_frame_renderer.h"
#include "orbek/services/live_output.h"
#include "orbek/services/ndi_output_service.h"
#include "orbek/services/stage_screen.h"

#include <QDebug>
#include <QPointer>
#include <QTime>

namespace orbek {

NdiFeeds::NdiFeeds(Prefs& prefs, const LiveOutput& live, const StageScreen& stage, NdiOutputService* programNdi,
                   QObject* parent)
    : QObject(parent)
{
    // A service passed in keeps its owner; one made here is a child of this object and goes with
    // it. The null host makes a service look up the shared one when it first needs it.
    m_programService = programNdi ? programNdi : new NdiOutputService(nullptr, this);
    m_stageService = new NdiOutputService(nullptr, this);
    // Both lists start stopped in every run.
    m_programService->loadOutputs(prefs, QString::fromLatin1(NdiOutputConfig::programPrefsKey),
                                  QStringLiteral("Error loading NDI outputs: "));
    m_stageService->loadOutputs(prefs, QString::fromLatin1(NdiOutputConfig::stagePrefsKey),
                                QStringLiteral("Error loading stage NDI outputs: "));

    m_programRenderer = new NdiSlideFrameRenderer(this);
    // The program service may belong to someone else and go away before this object, so the
    // pointer is guarded; without a service there are no sizes to draw.
    m_programRenderer->setTargetSizes([service = QPointer<NdiOutputService>(m_programService)] {
        return service ? service->activeFrameSizes() : QList<QSize>{};
    });
    m_programRenderer->setSource([&live] {
        NdiSlideFrameInput input;
        input.slide.content = live.currentContent();
        input.slide.elements = Json::array();
        for (const Json& e : live.currentElements())
            input.slide.elements.push_back(e);
        input.backgroundType = live.backgroundType();
        input.backgroundPath = live.backgroundPath();
        for (const ProjectorSlideAhead& slide : live.ahead()) {
            SlideContent ahead;
            ahead.content = slide.content;
            for (const Json& e : slide.elements)
                ahead.elements.push_back(e);
            input.ahead.push_back(std::move(ahead));
        }
        return input;
    });
    // Stills of background videos are made once per version of the video, in the cache folder.
    m_programRenderer->setVideoStillProvider([folder = AppPaths::cacheDir()](const QString& video) {
        // The still is asked for at 1920x1080 whatever the sizes of the feeds. An error is only
        // logged, and the path is returned as it came.
        const VideoStill::Result still =
            VideoStill::ensure(video, folder, QStringLiteral("ndi_vbg_"), QSize(1920, 1080));
        if (!still.error.isEmpty())
            qCWarning(lcNdi).noquote() << "[NDI] Video thumb error: " + still.error;
        return still.path;
    });
    connect(&live, &LiveOutput::ndiFrameRequested, m_programRenderer, &NdiFrameScheduler::requestFrame);
    connect(m_programService, &NdiOutputService::outputStarted, m_programRenderer, &NdiFrameScheduler::requestFrame);
    connect(m_programRenderer, &NdiFrameScheduler::frameReady, m_programService, &NdiOutputService::sendFrames);

    m_stageRenderer = new StageNdiFrameRenderer(this);
    m_stageRenderer->setTargetSizes([service = m_stageService] { return service->activeFrameSizes(); });
    // Slide texts come from the live output; message, timer and layout come from the stage screen.
    // Both are read in the same call, so one frame shows them as they stood together.
    m_stageRenderer->setSource([&live, &stage] {
        StageViewState state;
        state.currentContent = live.currentContent();
        state.currentTitle = live.currentTitle();
        state.currentBody = live.currentBody();
        state.nextContent = live.nextContent();
        state.nextTitle = live.nextTitle();
        state.slideIndex = live.slideIndex();
        state.totalSlides = live.totalSlides();
        state.stageMessage = stage.message();
        state.timerTotal = stage.timerTotal();
        state.timerRemaining = stage.timerRemaining();
        state.timerRunning = stage.timerRunning();
        state.blocks = stage.layout().blocks;
        state.use24Hour = stage.layout().use24Hour;
        // Read while the state is built, so the clock shows the time of this snapshot, not of the
        // request.
        state.now = QTime::currentTime();
        return state;
    });
    connect(&stage, &StageScreen::ndiFrameRequested, m_stageRenderer, &NdiFrameScheduler::requestFrame);
    connect(m_stageService, &NdiOutputService::outputStarted, m_stageRenderer, &NdiFrameScheduler::requestFrame);
    connect(m_stageRenderer, &NdiFrameScheduler::frameReady, m_stageService, &NdiOutputService::sendFrames);
}

} // namespace orbek
