/*
 * Reads and changes the canvas settings straight on the session, so the values live in its view
 * state, theme and metadata and no copy is kept here. Background, grid and snapping go to the view
 * state, whose own changed signal is passed on. Theme, scale and font edits write the session's
 * data first and then call notifyChanged(). A theme is saved with the local keynotes, while scale
 * and font share saveMetadata(): the font calls it directly, the scale by way of a timer.
 */
#include "orbek/services/presentation/canvas_settings_controller.h"

#include "orbek/models/default_font.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/presentation/presentation_session.h"

#include <algorithm>
#include <cmath>

namespace orbek {

CanvasSettingsController::CanvasSettingsController(PresentationSession& session)
    : QObject(&session), m_session(session), m_fonts(session.environment().fonts)
{
    // Starting a running timer begins its interval again, so a drag whose steps come less than
    // kSettleMs apart leads to a single save after the last step.
    m_scaleTimer.setSingleShot(true);
    m_scaleTimer.setInterval(kSettleMs);
    connect(&m_scaleTimer, &QTimer::timeout, this, &CanvasSettingsController::saveMetadata);
    connect(&session.canvas().viewState(), &ArtboardViewState::changed, this, &CanvasSettingsController::changed);
    connect(&session, &PresentationSession::changed, this, &CanvasSettingsController::changed);
}

// A pending scale needs no save here: leaving the tab writes the whole document, metadata included.
CanvasSettingsController::~CanvasSettingsController() = default;

const std::array<quint32, 20>& CanvasSettingsController::palette()
{
    // Static storage keeps the returned reference valid for the life of the program. The entries
    // are alpha, red, green and blue from the high byte down, all fully opaque.
    static constexpr std::array<quint32, 20> colors = {
        0xFFFFFFFF, 0xFFF5F5F5, 0xFFE0E0E0, 0xFFBDBDBD, 0xFF9E9E9E, 0xFF757575, 0xFF424242,
        0xFF212121, 0xFF000000, 0xFF1A1A2E, 0xFF16213E, 0xFF0F3460, 0xFFFFF8E1, 0xFFFCE4EC,
        0xFFE8F5E9, 0xFFE3F2FD, 0xFFF3E5F5, 0xFFFFF3E0, 0xFFE0F7FA, 0xFFFBE9E7,
    };
    return colors;
}

quint32 CanvasSettingsController::backgroundColor() const
{
    return m_session.canvas().viewState().canvasBackgroundColor();
}

void CanvasSettingsController::setBackgroundColor(quint32 argb)
{
    m_session.canvas().viewState().setCanvasBackgroundColor(argb);
}

bool CanvasSettingsController::showGrid() const
{
    return m_session.canvas().viewState().showGrid();
}

bool CanvasSettingsController::snapToGrid() const
{
    return m_session.canvas().viewState().snapToGrid();
}

void CanvasSettingsController::toggleShowGrid()
{
    ArtboardViewState& view = m_session.canvas().viewState();
    view.setShowGrid(!view.showGrid());
}

void CanvasSettingsController::toggleSnapToGrid()
{
    ArtboardViewState& view = m_session.canvas().viewState();
    const bool snap = !view.snapToGrid();
    view.setSnapToGrid(snap);
    if (snap && !view.showGrid())
        view.setShowGrid(true);
}

int CanvasSettingsController::themeImageCount() const
{
    return int(m_session.theme().artboardTheme.elements.size());
}

QString CanvasSettingsController::themeSummary(int imageCount)
{
    if (imageCount <= 0)
        return QStringLiteral("No artboard theme");
    return QString::number(imageCount) + QStringLiteral(" overlay image") +
           (imageCount == 1 ? QString() : QStringLiteral("s"));
}

void CanvasSettingsController::showArtboardThemeDialog(const ThemeEditor& editor)
{
    if (!editor)
        return;
    // The editor works on its own copy; the session's theme is untouched until it returns one.
    const ArtboardTheme current = m_session.theme().artboardTheme;
    // A cancelled editor returns nothing, which ends in no change, no notification and no save.
    applyEditedTheme(editor(current, m_session.filePath()));
}

void CanvasSettingsController::applyEditedTheme(const std::optional<ArtboardTheme>& theme)
{
    if (!theme)
        return;
    // Assigned before the notification, so a listener that reads the theme in response finds the
    // new one.
    m_session.theme().artboardTheme = *theme;
    m_session.notifyChanged();
    m_session.saveLocalKeynotes();
}

double CanvasSettingsController::quickTextScale() const
{
    return m_session.metadata().quickTextScale;
}

double CanvasSettingsController::snapScale(double value)
{
    // NaN compares false with both limits, so it would pass through the clamp and the rounding. It
    // also never equals itself, so setQuickTextScale() would take each repeat of it as a change.
    if (std::isnan(value))
        return kMinScale;
    // Both limits are multiples of the step, so rounding after the clamp can't leave the range:
    // 104 gives 100, 105 gives 110 and 1000 gives 400.
    const double held = std::clamp(value, kMinScale, kMaxScale);
    return std::round(held / kScaleStep) * kScaleStep;
}

void CanvasSettingsController::setQuickTextScale(double value)
{
    const double scale = snapScale(value);
    // The snapped values are compared, so moving from 141 to 144 stays at 140 and neither notifies
    // nor restarts the timer.
    if (scale == m_session.metadata().quickTextScale)
        return;
    m_session.metadata().quickTextScale = scale;
    m_session.notifyChanged();
    m_scaleTimer.start();
}

void CanvasSettingsController::settleQuickTextScale()
{
    // A release after the timer has fired, or without any change, has nothing left to write.
    if (!m_scaleTimer.isActive())
        return;
    m_scaleTimer.stop();
    saveMetadata();
}

void CanvasSettingsController::saveMetadata()
{
    // The timer can still fire between the session's disposal and the destruction of this child.
    if (m_session.isDisposed())
        return;
    m_session.saveServiceMetadata();
}

QString CanvasSettingsController::defaultFont() const
{
    // A tab made without the font service has no font of its own yet: the program's default stands.
    const QString& family = m_session.metadata().defaultFont;
    return family.isEmpty() ? DefaultFont::family() : family;
}

QStringList CanvasSettingsController::defaultFontFamilies() const
{
    // The pointer is null when the environment had no font service or the service has since been
    // destroyed. The built-in list is then made unique and sorted here.
    if (m_fonts)
        return m_fonts->availableFontFamilies();
    QStringList families = CustomFontService::builtInFamilies();
    families.removeDuplicates();
    families.sort(Qt::CaseSensitive);
    return families;
}

void CanvasSettingsController::chooseDefaultFont(const QString& family)
{
    // Blank names are refused, but an accepted name is stored as given, without trimming.
    if (family.trimmed().isEmpty())
        return;
    m_session.metadata().defaultFont = family;
    m_session.notifyChanged();
    // The service then notifies the session, which finds its font already equal and saves nothing.
    if (m_fonts)
        m_fonts->setDefaultFont(family);
    // A scale change still waiting goes with this save.
    m_scaleTimer.stop();
    saveMetadata();
}

} // namespace orbek
