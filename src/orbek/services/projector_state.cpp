#include "orbek/services/projector_state.h"

#include "common/clock.h"
#include "common/prefs.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/ndi_feeds.h"
#include "orbek/services/ndi_output_service.h"
#include "orbek/services/obs_websocket_service.h"

namespace orbek {

ProjectorState::ProjectorState(Prefs& prefs, QObject* parent, NdiOutputService* programNdi, ObsWebSocketService* obs)
    : QObject(parent)
{
    m_live = new LiveOutput(this);
    // OBS switches scenes on the broadcast hook before anything else that listens to it.
    m_obsAutoScene = new ObsAutoScene(prefs, *m_live, obs, this);
    connect(m_obsAutoScene, &ObsAutoScene::changed, this, &ProjectorState::changed);
    // The overlay pages hear of a slide after OBS has been asked to switch scenes.
    m_obsOverlay = new ObsOverlay(prefs, *m_live, obs, Clock::system(), this);
    connect(m_obsOverlay, &ObsOverlay::changed, this, &ProjectorState::changed);
    // Connected before the windows and the stage follow the live output, so listeners here hear of
    // a new slide before the windows are sent it.
    connect(m_live, &LiveOutput::changed, this, &ProjectorState::changed);
    connect(m_live, &LiveOutput::liveSlideChanged, this, &ProjectorState::liveSlideChanged);
    connect(m_live, &LiveOutput::obsBroadcastRequested, this, &ProjectorState::obsBroadcastRequested);
    connect(m_live, &LiveOutput::obsClearSceneRequested, this, &ProjectorState::obsClearSceneRequested);
    connect(m_live, &LiveOutput::ndiFrameRequested, this, &ProjectorState::ndiFrameRequested);

    // The projector windows get a new slide before the stage does.
    m_windows = new OutputWindows(prefs, *m_live, this);
    connect(m_windows, &OutputWindows::changed, this, &ProjectorState::changed);
    connect(m_windows, &OutputWindows::outputEvent, this, &ProjectorState::outputEvent);

    m_stage = new StageScreen(prefs, *m_live, *m_windows, this);
    connect(m_stage, &StageScreen::changed, this, &ProjectorState::changed);
    connect(m_stage, &StageScreen::timerChanged, this, &ProjectorState::stageTimerChanged);
    connect(m_stage, &StageScreen::windowEvent, this, &ProjectorState::stageEvent);
    connect(m_stage, &StageScreen::ndiFrameRequested, this, &ProjectorState::stageNdiFrameRequested);

    m_ndi = new NdiFeeds(prefs, *m_live, *m_stage, programNdi, this);
}

ProjectorState::~ProjectorState()
{
    // Each part holds references to the ones made before it.
    delete m_ndi;
    delete m_stage;
    delete m_windows;
    delete m_obsOverlay;
    delete m_obsAutoScene;
    delete m_live;
}

ProjectorState& ProjectorState::instance()
{
    static ProjectorState* state =
        new ProjectorState(Prefs::instance(), nullptr, &NdiOutputService::instance(), &ObsWebSocketService::instance());
    static const bool fontsWired = [] {
        CustomFontService& fonts = CustomFontService::instance();
        state->obsOverlay().setFontSource(
            {[&fonts] { return fonts.loadedFamilies(); }, CustomFontService::defaultFontsDir()});
        return true;
    }();
    Q_UNUSED(fontsWired);
    return *state;
}

NdiOutputService& ProjectorState::ndiService() const
{
    return m_ndi->programService();
}

NdiOutputService& ProjectorState::stageNdiService() const
{
    return m_ndi->stageService();
}

NdiSlideFrameRenderer& ProjectorState::ndiRenderer() const
{
    return m_ndi->programRenderer();
}

StageNdiFrameRenderer& ProjectorState::stageNdiRenderer() const
{
    return m_ndi->stageRenderer();
}

} // namespace orbek
