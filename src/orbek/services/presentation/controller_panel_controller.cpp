/*
 * Sits between a control panel and the objects that do the work: ProjectorState, its two NDI
 * services and LiveSlideController. Commands are passed on to them, and their change signals are
 * joined into the one changed signal that tells the panel to read everything again. The controller
 * itself keeps only the mode, the preview tab, the timer text with its error, and the marks for
 * windows that are opening or closing. The projector may be null; commands to it then do nothing
 * and getters return a default.
 */
#include "orbek/services/presentation/controller_panel_controller.h"

#include "orbek/models/ndi_output_config.h"
#include "orbek/services/ndi_output_service.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace orbek {

ControllerPanelController::ControllerPanelController(PresentationSession& session)
    : QObject(&session), m_session(session)
{
    ProjectorState* state = projector();
    m_timerText = state ? minutesText(state->stageTimerTotal()) : QStringLiteral("5");
    // Connected before the null test, so override changes reach the panel even without a
    // projector.
    connect(&session.controller<LiveSlideController>(), &LiveSlideController::overridesChanged, this,
            &ControllerPanelController::changed);
    if (!state)
        return;
    // All sources feed the same signal without saying what changed, so a listener has to read
    // again whatever it shows.
    connect(state, &ProjectorState::changed, this, &ControllerPanelController::changed);
    connect(&state->ndiService(), &NdiOutputService::changed, this, &ControllerPanelController::changed);
    connect(&state->stageNdiService(), &NdiOutputService::changed, this, &ControllerPanelController::changed);
}

// Read from the environment on each call and not cached; each caller tests the result for null.
ProjectorState* ControllerPanelController::projector() const
{
    return m_session.environment().projector;
}

void ControllerPanelController::setMode(const QString& mode)
{
    // An unknown mode is ignored and the current one kept. A known mode emits changed even when it
    // is already set.
    if (mode != streamingMode && mode != projectorMode)
        return;
    m_mode = mode;
    emit changed();
}

void ControllerPanelController::setPreviewTab(const QString& tab)
{
    if (tab != projectorPreview && tab != stagePreview)
        return;
    m_previewTab = tab;
    emit changed();
}

// ---- output rows ------------------------------------------------------------------------------

int ControllerPanelController::displayRowCount() const
{
    const ProjectorState* state = projector();
    // At least one row is shown, also without a projector or with no output screens.
    return std::max(1, state ? int(state->outputScreens().size()) : 0);
}

// Turns an index outside the list, such as that of a display since unplugged, into -1, which
// displayLabel shows as "Auto".
int ControllerPanelController::shownDisplayIndex(const QList<DisplayDescription>& displays, int index)
{
    return index >= 0 && index < int(displays.size()) ? index : -1;
}

QString ControllerPanelController::displayLabel(const QList<DisplayDescription>& displays, int index)
{
    if (shownDisplayIndex(displays, index) < 0)
        return QStringLiteral("Auto");
    const DisplayDescription& display = displays.at(index);
    // Counted from one for the reader: index 0 without an id gives "Display 1".
    const QString name = display.id.isEmpty() ? QStringLiteral("Display %1").arg(index + 1) : display.id;
    return QStringLiteral("%1 (%2×%3)").arg(name).arg(display.size.width()).arg(display.size.height());
}

void ControllerPanelController::refreshDisplays()
{
    if (ProjectorState* state = projector())
        state->refreshDisplays();
}

void ControllerPanelController::chooseOutputDisplay(const QString& outputId, int displayIndex)
{
    if (ProjectorState* state = projector())
        state->setOutputDisplayForScreen(outputId, displayIndex < 0 ? -1 : displayIndex);
}

void ControllerPanelController::chooseStageDisplay(int displayIndex)
{
    if (ProjectorState* state = projector())
        state->setStageDisplay(displayIndex < 0 ? -1 : displayIndex);
}

// An output id stays in m_busyOutputs from the request until done runs, and further toggles of
// that output are ignored meanwhile. Other outputs can still be toggled.
void ControllerPanelController::toggleOutputWindow(const QString& outputId)
{
    ProjectorState* state = projector();
    if (!state || m_busyOutputs.contains(outputId))
        return;
    const auto& outputs = state->outputScreens();
    const auto it =
        std::find_if(outputs.begin(), outputs.end(), [&](const OutputScreen& o) { return o.id == outputId; });
    if (it == outputs.end())
        return;
    // Marked before the open or close call, so done clears the mark correctly even if it is called
    // at once.
    m_busyOutputs.insert(outputId);
    emit changed();
    QPointer<ControllerPanelController> self(this);
    // The projector may call this after the controller is gone, hence the QPointer. If it is never
    // called, the output stays busy.
    auto done = [self, outputId] {
        if (!self)
            return;
        self->m_busyOutputs.remove(outputId);
        emit self->changed();
    };
    if (it->isOpen)
        state->closeOutputWindow(outputId, done);
    else
        state->openOutputWindow(outputId, done);
}

// Follows the same pattern as toggleOutputWindow, with a single flag because there is one stage
// window.
void ControllerPanelController::toggleStageWindow()
{
    ProjectorState* state = projector();
    if (!state || m_stageBusy)
        return;
    m_stageBusy = true;
    emit changed();
    QPointer<ControllerPanelController> self(this);
    auto done = [self] {
        if (!self)
            return;
        self->m_stageBusy = false;
        emit self->changed();
    };
    if (state->stageWindowOpen())
        state->closeStageScreen(done);
    else
        state->openStageScreen(done);
}

void ControllerPanelController::addOutput()
{
    if (ProjectorState* state = projector())
        state->addOutput();
}

void ControllerPanelController::removeOutput(const QString& outputId)
{
    if (ProjectorState* state = projector())
        state->removeOutput(outputId);
}

// ---- stage message and count-down ---------------------------------------------------------------

void ControllerPanelController::sendStageMessage(const QString& text)
{
    if (ProjectorState* state = projector())
        state->sendStageMessage(text);
}

void ControllerPanelController::clearStageMessage()
{
    if (ProjectorState* state = projector())
        state->clearStageMessage();
}

// Whole minutes are shown without a decimal and others rounded to one: 300 gives "5", 90 gives
// "1.5" and 100 gives "1.7".
QString ControllerPanelController::minutesText(int seconds)
{
    if (seconds % 60 == 0)
        return QString::number(seconds / 60);
    return QString::number(seconds / 60.0, 'f', 1);
}

// The text is stored as typed even when it is wrong, so the field keeps what the user entered
// beside the error. The timer's duration changes only on a valid number; otherwise the last valid
// one stays in force.
void ControllerPanelController::editTimerText(const QString& text)
{
    m_timerText = text;
    const QString trimmed = text.trimmed();
    // Allows a sign and the digits 0 to 9 only, so "1.5" or "5 min" gets the whole-number message.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    // An empty field is not an error, since the user may be about to type; the duration is left
    // alone.
    if (trimmed.isEmpty()) {
        m_timerError.clear();
    } else if (!wholeNumber.match(trimmed).hasMatch()) {
        m_timerError = QStringLiteral("Enter the minutes as a whole number.");
    } else {
        bool ok = false;
        const qlonglong minutes = trimmed.toLongLong(&ok);
        if (ok && minutes < 0) {
            // Tested before the upper limit so that a negative number gets its own message.
            m_timerError = QStringLiteral("The minutes can't be negative.");
        } else if (!ok || minutes > maxTimerMinutes) {
            // The pattern has already matched, so ok is false only for a number too large for
            // qlonglong, which also counts as over the limit.
            m_timerError = QStringLiteral("The timer can be at most %1 minutes.").arg(maxTimerMinutes);
        } else {
            m_timerError.clear();
            if (ProjectorState* state = projector())
                state->setStageTimerDuration(int(minutes) * 60);
        }
    }
    emit changed();
}

void ControllerPanelController::chooseTimerMinutes(int minutes)
{
    // Takes the same path as typing, so a preset also replaces the text, clears an old error and
    // respects the limit.
    editTimerText(QString::number(minutes));
}

void ControllerPanelController::startTimer()
{
    if (ProjectorState* state = projector())
        state->startStageTimer();
}

void ControllerPanelController::resetTimer()
{
    if (ProjectorState* state = projector())
        state->resetStageTimer();
}

// ---- NDI ----------------------------------------------------------------------------------------

int ControllerPanelController::ndiRowCount() const
{
    const ProjectorState* state = projector();
    if (!state)
        return 0;
    // Program and stage feeds share rows, so the longer list decides: 2 program and 3 stage feeds
    // give 3 rows.
    return int(std::max(state->ndiService().outputs().size(), state->stageNdiService().outputs().size()));
}

void ControllerPanelController::addProgramFeed()
{
    if (ProjectorState* state = projector())
        state->ndiService().addOutput();
}

void ControllerPanelController::addStageFeed()
{
    if (ProjectorState* state = projector())
        state->stageNdiService().addOutput(QStringLiteral("Orbek Stage NDI"));
}

QString ControllerPanelController::ndiPillText(bool running, bool stageFeed)
{
    if (running)
        return QStringLiteral("ON");
    // A stopped stage feed names the action, a stopped program feed its state.
    return stageFeed ? QStringLiteral("START") : QStringLiteral("OFF");
}

QString ControllerPanelController::ndiFormat(const NdiOutputConfig& feed)
{
    return QStringLiteral("%1×%2 @ %3fps").arg(feed.width).arg(feed.height).arg(feed.fps);
}

// Works for either NDI service, which the caller passes in; an id the service doesn't have is
// ignored. Nothing is emitted here, since the panel hears of it through the service's changed
// signal connected in the constructor.
void ControllerPanelController::toggleFeed(NdiOutputService& service, const QString& id)
{
    const auto& outputs = service.outputs();
    const auto it = std::find_if(outputs.begin(), outputs.end(), [&](const NdiOutputConfig& o) { return o.id == id; });
    if (it == outputs.end())
        return;
    if (it->isRunning())
        service.stopOutput(id);
    else
        service.startOutput(id);
}

// ---- overrides, background, preview -------------------------------------------------------------

QString ControllerPanelController::textColorOverride() const
{
    return m_session.controller<LiveSlideController>().overrides().textColor;
}

void ControllerPanelController::setTextColorOverride(const QString& mode)
{
    // The override lives in LiveSlideController, not here. The panel is refreshed through
    // overridesChanged, so no signal is emitted at this point.
    m_session.controller<LiveSlideController>().setTextColorOverride(mode);
}

bool ControllerPanelController::uppercaseOutput() const
{
    return m_session.controller<LiveSlideController>().overrides().uppercase;
}

void ControllerPanelController::setUppercaseOutput(bool on)
{
    m_session.controller<LiveSlideController>().setUppercaseOutput(on);
}

// Gives a value only for the three plain types; any other background leaves no chip selected.
// Without a projector "black" is selected.
std::optional<QString> ControllerPanelController::selectedBackgroundChip() const
{
    const ProjectorState* state = projector();
    const QString type = state ? state->backgroundType() : QStringLiteral("black");
    if (type == QLatin1String("black") || type == QLatin1String("white") || type == QLatin1String("off"))
        return type;
    return std::nullopt;
}

void ControllerPanelController::setBackground(const QString& type)
{
    if (ProjectorState* state = projector())
        state->setBackground(type, QString());
}

QString ControllerPanelController::previewText() const
{
    const ProjectorState* state = projector();
    const QString content = state ? state->currentContent() : QString();
    // No projector and an empty slide look the same here: both show "(blank)".
    return content.isEmpty() ? QStringLiteral("(blank)") : content;
}

bool ControllerPanelController::previewIsWhite() const
{
    const ProjectorState* state = projector();
    return state && state->backgroundType() == QLatin1String("white");
}

} // namespace orbek
