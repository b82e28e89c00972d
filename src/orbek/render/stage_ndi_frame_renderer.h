#pragma once

#include "orbek/render/ndi_frame.h"
#include "orbek/render/stage_painter.h"

#include <functional>
#include <memory>

namespace orbek {

// Stage NDI frames: the stage display as the stage window draws it (StagePainter), from the live
// state at the moment the frame starts (its clock included), at the size of the first running stage
// sender, on a worker thread.
class StageNdiFrameRenderer : public NdiFrameScheduler
{
    Q_OBJECT
public:
    // The stage's state, with now set to the time the clock shows.
    using Source = std::function<StageViewState()>;

    explicit StageNdiFrameRenderer(QObject* parent = nullptr);

    void setSource(Source source) { m_source = std::move(source); }

protected:
    Draw prepare() override;

private:
    Source m_source;
    // Used by one frame at a time (the frames are drawn one after the other); keeps its fitting cache.
    std::shared_ptr<StagePainter> m_painter;
};

} // namespace orbek
