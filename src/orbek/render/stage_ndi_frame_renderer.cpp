#include "orbek/render/stage_ndi_frame_renderer.h"

#include <QPainter>

namespace orbek {

StageNdiFrameRenderer::StageNdiFrameRenderer(QObject* parent)
    : NdiFrameScheduler("[Stage NDI] ", parent), m_painter(std::make_shared<StagePainter>())
{
}

NdiFrameScheduler::Draw StageNdiFrameRenderer::prepare()
{
    if (!m_source)
        return {};
    StageViewState state = m_source();
    return [state = std::move(state), painter = m_painter](QImage& target) {
        // The painter fills the whole frame with the opaque stage background first.
        QPainter p(&target);
        painter->paint(p, QSizeF(target.size()), state);
    };
}

} // namespace orbek
