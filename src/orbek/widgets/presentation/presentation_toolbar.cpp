#include "orbek/widgets/presentation/presentation_toolbar.h"

#include "orbek/services/media_panel_state.h"
#include "orbek/services/presentation/presentation_key_map.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/top_sheet_state.h"
#include "orbek/widgets/presentation/presentation_panels.h"

#include "orbek/widgets/style_flag.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <cmath>

namespace orbek {

namespace {

const char* kButtonStyle = "QToolButton { color: #A1A1AA; background: transparent; border: none; padding: 4px 8px; }"
                           "QToolButton:hover { color: #FAFAFA; background: #1A1A1A; border-radius: 4px; }"
                           "QToolButton[active=\"true\"] { color: #FAFAFA; background: #27272A; border-radius: 4px; }"
                           "QToolButton[live=\"true\"] { color: #22C55E; }";

QToolButton* makeButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip.isEmpty() ? text : tip);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

PresentationToolbar::PresentationToolbar(PresentationSession& session, ProjectorState* projector, QWidget* parent)
    : QWidget(parent), m_session(session), m_projector(projector)
{
    setStyleSheet(kButtonStyle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(4);
    row->addStretch(1);

    auto* prev = makeButton(QStringLiteral("‹ Prev"), {}, this);
    auto* next = makeButton(QStringLiteral("Next ›"), {}, this);
    connect(prev, &QToolButton::clicked, this, [this] {
        if (auto& navigate = PresentationPanels::instance().navigateSlide)
            navigate(m_session, -1);
    });
    connect(next, &QToolButton::clicked, this, [this] {
        if (auto& navigate = PresentationPanels::instance().navigateSlide)
            navigate(m_session, +1);
    });
    row->addWidget(prev);
    row->addWidget(next);

    m_fadeIcon = new QLabel(QStringLiteral("◐"), this);
    m_fade = new QSlider(Qt::Horizontal, this);
    m_fade->setRange(0, 1000);
    m_fade->setSingleStep(100);
    m_fade->setPageStep(100);
    m_fade->setTickInterval(100);
    m_fade->setFixedWidth(100);
    m_fade->setToolTip(QStringLiteral("Fade"));
    m_fadeLabel = new QLabel(this);
    m_fadeLabel->setMinimumWidth(32);
    connect(m_fade, &QSlider::valueChanged, this, [this](int value) {
        // The slider moves in steps of 100 ms.
        const int snapped = static_cast<int>(std::lround(value / 100.0)) * 100;
        if (snapped != value) {
            m_fade->setValue(snapped);
            return;
        }
        if (m_projector && m_projector->fadeDurationMs() != snapped)
            m_projector->setFadeDuration(snapped);
        refresh();
    });
    row->addWidget(m_fadeIcon);
    row->addWidget(m_fade);
    row->addWidget(m_fadeLabel);

    m_autoLive =
        makeButton(QStringLiteral("Auto Live"), QStringLiteral("Automatically show selected slide on projector"), this);
    connect(m_autoLive, &QToolButton::clicked, this, [this] { m_session.setAutoLive(!m_session.autoLive()); });
    row->addWidget(m_autoLive);

    auto* clear = makeButton(QStringLiteral("■ Clear Projector"), {}, this);
    connect(clear, &QToolButton::clicked, this, [this] {
        if (m_projector)
            m_projector->clearSlide();
    });
    row->addWidget(clear);

    m_visualizer = makeButton(QStringLiteral("Visualizer"), QStringLiteral("Visualizer (F12)"), this);
    connect(m_visualizer, &QToolButton::clicked, this, [] { TopSheetState::instance().toggle(); });
    row->addWidget(m_visualizer);

    m_media = makeButton(QStringLiteral("Media"), QStringLiteral("Media Library"), this);
    connect(m_media, &QToolButton::clicked, this, [] { MediaPanelState::instance().toggle(); });
    row->addWidget(m_media);

    connect(&TopSheetState::instance(), &TopSheetState::changed, this, &PresentationToolbar::refresh);
    connect(&MediaPanelState::instance(), &MediaPanelState::changed, this, &PresentationToolbar::refresh);
    connect(&m_session, &PresentationSession::changed, this, &PresentationToolbar::refresh);
    if (m_projector)
        connect(m_projector, &ProjectorState::changed, this, &PresentationToolbar::refresh);
    refresh();
}

void PresentationToolbar::refresh()
{
    const int fade = m_projector ? m_projector->fadeDurationMs() : 0;
    if (!m_fade->isSliderDown() && m_fade->value() != fade) {
        const QSignalBlocker block(m_fade);
        m_fade->setValue(std::clamp(fade, 0, 1000));
    }
    m_fadeLabel->setText(fadeLabel(fade));
    const QString fadeColour = fade >= 1 ? QStringLiteral("#FAFAFA") : QStringLiteral("#71717A");
    m_fadeLabel->setStyleSheet(QStringLiteral("color: %1;").arg(fadeColour));
    m_fadeIcon->setStyleSheet(QStringLiteral("color: %1;").arg(fadeColour));

    const bool live = m_session.autoLive();
    m_autoLive->setText(live ? QStringLiteral("👁 Auto Live") : QStringLiteral("⊘ Auto Live"));
    setStyleFlag(m_autoLive, "live", live);
    setStyleFlag(m_visualizer, "active", TopSheetState::instance().isOpen());
    setStyleFlag(m_media, "active", MediaPanelState::instance().isOpen());
}

} // namespace orbek
