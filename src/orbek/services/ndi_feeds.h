#pragma once

#include <QObject>

namespace orbek {

class LiveOutput;
class NdiOutputService;
class NdiSlideFrameRenderer;
class Prefs;
class StageNdiFrameRenderer;
class StageScreen;

// The two NDI pipelines: the program feeds show the live slide and background the way the projector
// windows do, the stage feeds show the stage display. Each renderer draws a frame when its source
// asks for one (LiveOutput::ndiFrameRequested, StageScreen::ndiFrameRequested) and only while one
// of its senders runs; a burst of requests yields one frame. A feed that starts gets a frame at
// once, so it does not stay empty until the next change.
class NdiFeeds : public QObject
{
    Q_OBJECT
public:
    // Loads both output lists from prefs, stopped. programNdi: the manager of the program feeds
    // (the process-wide one in the program); nullptr gives this object one of its own.
    NdiFeeds(Prefs& prefs, const LiveOutput& live, const StageScreen& stage, NdiOutputService* programNdi = nullptr,
             QObject* parent = nullptr);

    NdiOutputService& programService() const { return *m_programService; }
    NdiOutputService& stageService() const { return *m_stageService; }
    NdiSlideFrameRenderer& programRenderer() const { return *m_programRenderer; }
    StageNdiFrameRenderer& stageRenderer() const { return *m_stageRenderer; }

private:
    NdiOutputService* m_programService = nullptr;
    NdiOutputService* m_stageService = nullptr; // a child of this object
    NdiSlideFrameRenderer* m_programRenderer = nullptr;
    StageNdiFrameRenderer* m_stageRenderer = nullptr;
};

} // namespace orbek
