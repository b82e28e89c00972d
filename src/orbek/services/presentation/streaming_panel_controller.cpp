/*
 * Connects the streaming panel to the OBS client and ProjectorState, both of which may be absent,
 * so methods look them up through the session and do nothing or return a fallback on null. Taps
 * and drags become calls on those two objects, and their changed signals are passed on as this
 * class's own. The static helpers compute labels, checks and theme lists without touching any
 * state. Theme and overlay editing runs in two halves: a begin method hands out the data to edit,
 * and the matching finish method merges the result into the lists as they are at that moment.
 */
#include "orbek/services/presentation/streaming_panel_controller.h"

#include "common/clock.h"
#include "common/unique_id.h"
#include "orbek/models/obs_custom_trigger.h"
#include "orbek/services/obs_overlay.h"
#include "orbek/services/obs_volume_throttle.h"
#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace orbek {

StreamingPanelController::StreamingPanelController(PresentationSession& session) : QObject(&session), m_session(session)
{
    // A clock supplied by the environment takes precedence over the system clock, so the
    // throttle's timing can be controlled from outside.
    Clock& clock = session.environment().clock ? *session.environment().clock : Clock::system();
    // The callback looks the client up for each request instead of capturing a pointer, and drops
    // the request when there is none. The throttle is a child of this object, which owns it.
    m_volume = new ObsVolumeThrottle(
        [this](const QString& inputName, double volumeDb) {
            if (ObsWebSocketService* client = obs())
                client->setInputVolume(inputName, volumeDb);
        },
        clock, this);
    if (ObsWebSocketService* client = obs())
        connect(client, &ObsWebSocketService::changed, this, &StreamingPanelController::changed);
    if (ProjectorState* state = projector())
        connect(state, &ProjectorState::changed, this, &StreamingPanelController::changed);
}

StreamingPanelController::~StreamingPanelController() = default;

ObsWebSocketService* StreamingPanelController::obs() const
{
    return m_session.environment().obs;
}

ProjectorState* StreamingPanelController::projector() const
{
    return m_session.environment().projector;
}

bool StreamingPanelController::isConnected() const
{
    const ObsWebSocketService* client = obs();
    return client && client->isConnected();
}

// ---- scenes and sources -----------------------------------------------------------------------

int StreamingPanelController::sceneRowCount(int scenes, int sources)
{
    // The outer max keeps the count from going negative whatever is passed in.
    return std::max(0, std::max(scenes, sources));
}

int StreamingPanelController::sceneRowCount() const
{
    // Also guards the calls below: isConnected() is true only with a client, so obs() is not null
    // after this line.
    if (!isConnected())
        return 0;
    return sceneRowCount(int(obs()->scenes().size()), int(obs()->sceneItems().size()));
}

void StreamingPanelController::tapScene(const QString& sceneName)
{
    ObsWebSocketService* client = obs();
    if (!client || sceneName.isEmpty())
        return;
    if (client->studioModeEnabled())
        client->switchPreviewScene(sceneName);
    else
        client->switchScene(sceneName);
}

void StreamingPanelController::tapSource(int index)
{
    ObsWebSocketService* client = obs();
    if (!client || index < 0 || index >= int(client->sceneItems().size()))
        return;
    // The row index only locates the item; OBS is addressed by the scene item id. The new state is
    // the opposite of the one last held by the client.
    const ObsSceneItem& item = client->sceneItems().at(index);
    client->toggleSourceVisibility(item.sceneItemId, !item.sceneItemEnabled);
}

// ---- audio ------------------------------------------------------------------------------------

double StreamingPanelController::volumeFraction(double volumeDb)
{
    // NaN has to be caught first because clamping does not remove it. Otherwise -25 dB gives 0.75,
    // and +6 dB is cut to 1.
    if (std::isnan(volumeDb))
        return 0.0;
    return std::clamp((volumeDb + 100.0) / 100.0, 0.0, 1.0);
}

double StreamingPanelController::volumeDbAt(double x, double width)
{
    // Written as a negation so that a NaN width is caught along with zero and negative ones,
    // before the division.
    if (!(width > 0) || std::isnan(x))
        return -100.0;
    const double f = std::clamp(x / width, 0.0, 1.0);
    // The inverse of volumeFraction() within the bar: x = 150 on a width of 200 gives 0.75 and so
    // -25 dB. A pointer dragged past either end stays at -100 or 0 dB.
    return f * 100.0 - 100.0;
}

bool StreamingPanelController::levelIsHot(double level)
{
    return level > 0.8;
}

void StreamingPanelController::dragVolume(const QString& inputName, double x, double width)
{
    if (!isConnected())
        return;
    // Sent through the throttle because a drag produces many positions in a short time;
    // toggleMute() is a single action and calls the client directly.
    m_volume->set(inputName, volumeDbAt(x, width));
}

void StreamingPanelController::toggleMute(const QString& inputName)
{
    if (ObsWebSocketService* client = obs())
        client->toggleInputMute(inputName);
}

// ---- transitions ------------------------------------------------------------------------------

QString StreamingPanelController::durationLabel(int milliseconds)
{
    return milliseconds == 0 ? QStringLiteral("Cut") : QStringLiteral("%1ms").arg(milliseconds);
}

const QList<int>& StreamingPanelController::durationChoices()
{
    // In milliseconds; 0 is the entry that durationLabel() shows as "Cut". The list is static, so
    // the returned reference stays valid.
    static const QList<int> choices = {0, 100, 200, 300, 500, 750, 1000, 1500, 2000};
    return choices;
}

// ---- automatic scenes and triggers -------------------------------------------------------------

QString StreamingPanelController::triggerText(const ObsCustomTrigger& trigger)
{
    return trigger.label.isEmpty() ? QStringLiteral("Trigger") : trigger.label;
}

bool StreamingPanelController::sceneAssigned(const QString& configured, const QStringList& scenes)
{
    // The name must match exactly, so a configured scene that was renamed or removed in OBS counts
    // as not assigned.
    return !configured.isEmpty() && scenes.contains(configured);
}

QString StreamingPanelController::triggerProblem(const QString& label, const QString& scene)
{
    // The label is checked first, so with both fields blank only the label message appears. The
    // scene is not trimmed, as its name has to match the one in OBS.
    if (label.trimmed().isEmpty())
        return QStringLiteral("Enter a label.");
    if (scene.isEmpty())
        return QStringLiteral("Choose an OBS scene.");
    return {};
}

bool StreamingPanelController::saveTrigger(std::optional<int> index, const QString& label, const QString& scene)
{
    ProjectorState* state = projector();
    // Runs the dialog's check again, so an incomplete trigger is not stored even if the caller
    // skipped it.
    if (!state || !triggerProblem(label, scene).isEmpty())
        return false;
    const QString trimmed = label.trimmed();
    if (index) {
        // Compared with the list as it is now, which may have become shorter since the index was
        // taken.
        if (*index < 0 || *index >= int(state->customTriggers().size()))
            return false;
        state->updateCustomTrigger(*index, trimmed, scene);
    } else {
        state->addCustomTrigger(trimmed, scene);
    }
    return true;
}

// ---- overlays ---------------------------------------------------------------------------------

QString StreamingPanelController::countdownText(int seconds)
{
    // A countdown that has run past zero shows "00:00".
    const int s = std::max(0, seconds);
    // The width of 2 is a minimum, not a limit: 75 seconds gives "01:15" and 6000 seconds gives
    // "100:00".
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> StreamingPanelController::themeIdFor(const QString& typeKey) const
{
    const ProjectorState* state = projector();
    if (!state)
        return std::nullopt;
    const ObsOverlay& overlay = state->obsOverlay();
    if (typeKey == u"scriptural")
        return overlay.obsThemeIdScriptural();
    if (typeKey == u"song")
        return overlay.obsThemeIdSong();
    // Any key other than the two above, not just "slide", ends up here.
    return overlay.obsThemeIdSlide();
}

int StreamingPanelController::overlayPort() const
{
    const ProjectorState* state = projector();
    return state ? state->obsPort() : 8686;
}

void StreamingPanelController::setOutputEnabled(bool enabled)
{
    if (ProjectorState* state = projector())
        state->setObsOutputEnabled(enabled);
}

StreamingPanelController::TypeThemeEdit
StreamingPanelController::prepareTypeTheme(const QList<ObsTheme>& themes, const std::optional<QString>& chosenId,
                                           const QString& typeKey, const QString& label, const QString& newId)
{
    // Points into the caller's list, which stays unchanged throughout; the new theme is appended
    // to a copy.
    const ObsTheme* chosen = nullptr;
    if (chosenId) {
        for (const ObsTheme& theme : themes) {
            if (theme.id == *chosenId) {
                chosen = &theme;
                break;
            }
        }
    }
    // Whether a theme belongs to the type is judged by its id alone, which works because
    // beginTypeThemeEdit() builds new ids from the type key. For "song", a chosen "obs_song_17" is
    // edited as it is, while a chosen "default" is copied first.
    if (chosen && chosen->id.contains(typeKey))
        return {themes, *chosen, false};
    // A chosen id that no longer names a theme is treated like no choice: the first theme serves
    // as the base, and with an empty list the plain theme built below is used.
    const ObsTheme* base = chosen ? chosen : (themes.isEmpty() ? nullptr : &themes.first());
    const QString name = label + QStringLiteral(" Theme");
    ObsTheme theme(newId, name);
    if (base) {
        // Through the map form, so the base itself is never changed.
        Json map = base->toJson();
        // Id and name are replaced before the theme is rebuilt; with the base's id left in, two
        // themes in the list would share it and withTheme() would only find the first.
        map["id"] = json::toStd(newId);
        map["name"] = json::toStd(name);
        theme = ObsTheme::fromJson(map);
    }
    QList<ObsTheme> list = themes;
    list.append(theme);
    return {list, theme, true};
}

QList<ObsTheme> StreamingPanelController::withTheme(QList<ObsTheme> themes, const ObsTheme& edited,
                                                    bool appendWhenMissing)
{
    // The list is taken by value, so the caller's own list is not altered. Only the first theme
    // with the id is replaced.
    for (ObsTheme& theme : themes) {
        if (theme.id == edited.id) {
            theme = edited;
            return themes;
        }
    }
    if (appendWhenMissing)
        themes.append(edited);
    return themes;
}

std::optional<ObsTheme> StreamingPanelController::beginTypeThemeEdit(const QString& label, const QString& typeKey)
{
    ProjectorState* state = projector();
    if (!state)
        return std::nullopt;
    const TypeThemeEdit edit = prepareTypeTheme(state->obsThemes(), themeIdFor(typeKey), typeKey, label,
                                                UniqueId::make(QStringLiteral("obs_") + typeKey + QLatin1Char('_')));
    if (edit.added) {
        // The list goes in before the choice, so the id set on the next line already names a
        // listed theme. When the type has its own theme, neither is written.
        state->updateObsThemes(edit.themes);
        state->setObsThemeId(typeKey, edit.theme.id);
    }
    return edit.theme;
}

void StreamingPanelController::finishTypeThemeEdit(const ObsTheme& edited)
{
    // Merges into the current list rather than one remembered from the start of the edit, so other
    // themes changed meanwhile are kept. A theme deleted during the edit is not brought back,
    // because appending is off by default.
    if (ProjectorState* state = projector())
        state->updateObsThemes(withTheme(state->obsThemes(), edited));
}

StreamingPanelController::CustomOverlayEdit
StreamingPanelController::beginCustomOverlayEdit(const QString& overlayId) const
{
    CustomOverlayEdit edit{CustomOverlay{}, ObsTheme(QString(), QString()), false};
    const ProjectorState* state = projector();
    if (state && !overlayId.isEmpty()) {
        for (const CustomOverlay& overlay : state->customOverlays()) {
            if (overlay.id == overlayId) {
                edit.overlay = overlay.copy();
                edit.editing = true;
                break;
            }
        }
    }
    // Reached for an empty id, an unknown id or a missing ProjectorState. The new overlay exists
    // only in the returned value until finishCustomOverlayEdit() adds it.
    if (!edit.editing) {
        edit.overlay = CustomOverlay{};
        edit.overlay.id = UniqueId::make(QStringLiteral("custom_overlay_"));
        edit.overlay.name.clear();
        // Five minutes, which countdownText() shows as "05:00".
        edit.overlay.countdownSeconds = 300;
        edit.overlay.autoTriggerScene.clear();
        edit.overlay.themeId.reset();
        edit.overlay.elements.clear();
    }
    // An overlay without a theme id gets one derived from its own id, so each edit asks for the
    // same theme. The fallback keeps this form because a different one would no longer find themes
    // stored under it.
    const QString themeId = edit.overlay.themeId.value_or(QStringLiteral("custom_overlay_") + edit.overlay.id);
    edit.theme = ObsTheme(themeId, QStringLiteral("Custom Overlay Theme"));
    if (state) {
        // A stored theme under that id replaces the default built above.
        for (const ObsTheme& theme : state->obsThemes()) {
            if (theme.id == themeId) {
                edit.theme = theme;
                break;
            }
        }
    }
    return edit;
}

void StreamingPanelController::finishCustomOverlayEdit(const CustomOverlayEdit& edit,
                                                       const CustomOverlayEditResult& result)
{
    ProjectorState* state = projector();
    if (!state)
        return;
    if (edit.editing) {
        const CustomOverlay* stored = nullptr;
        for (const CustomOverlay& overlay : state->customOverlays()) {
            if (overlay.id == edit.overlay.id)
                stored = &overlay;
        }
        // Checked before the theme is written, so an overlay deleted during the edit does not
        // leave a theme behind that belongs to nothing.
        if (!stored)
            return;
        state->updateObsThemes(withTheme(state->obsThemes(), result.theme, true));
        // Starts from the stored overlay and takes over only the five edited fields; everything
        // else, the id included, keeps its stored value instead of the one from the dialog.
        CustomOverlay updated = *stored;
        updated.name = result.overlay.name;
        updated.countdownSeconds = result.overlay.countdownSeconds;
        updated.autoTriggerScene = result.overlay.autoTriggerScene;
        updated.themeId = result.overlay.themeId;
        updated.elements = result.overlay.elements;
        state->updateCustomOverlay(updated);
        return;
    }
    // The theme is stored first so that it is already in the list when the overlay is added.
    state->updateObsThemes(withTheme(state->obsThemes(), result.theme, true));
    state->addCustomOverlay(result.overlay);
}

void StreamingPanelController::activateOverlay(const QString& id)
{
    if (ProjectorState* state = projector())
        state->activateCustomOverlay(id);
}

void StreamingPanelController::stopOverlay()
{
    if (ProjectorState* state = projector())
        state->stopCustomOverlay();
}

void StreamingPanelController::removeOverlay(const QString& id)
{
    if (ProjectorState* state = projector())
        state->removeCustomOverlay(id);
}

// ---- connection settings ----------------------------------------------------------------------

QString StreamingPanelController::hostProblem(const QString& host)
{
    static const QString message = QStringLiteral("Enter a host name or an IP address.");
    if (host.isEmpty())
        return message;
    QHostAddress address;
    // Address literals are accepted first because the name rules below would refuse them: an IPv6
    // address has colons, and dotted IPv4 text is all numeric.
    if (address.setAddress(host))
        return {};
    // A DNS name: dot-separated labels of letters, digits and inner hyphens, at most 253 characters.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    // One trailing dot is legal in a fully qualified name, so "studio.local." is checked as
    // "studio.local". A lone "." becomes empty and is refused below.
    QString name = host;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return message;
    // Empty parts are kept by the split, so "a..b" yields an empty label that fails the pattern.
    // The pattern allows 1 + 61 + 1 = 63 characters per label.
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString& part : labels) {
        if (!label.match(part).hasMatch())
            return message;
    }
    // All-numeric dotted text that is not an IPv4 address ("300.1.1.1") is not a name either.
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    if (numeric.match(name).hasMatch())
        return message;
    return {};
}

std::optional<int> StreamingPanelController::parsePort(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return kDefaultObsPort;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // Accepts digits only, so signs and inner spaces are refused, and five digits cannot overflow
    // an int. "99999" passes here and is stopped by the range check.
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    const int port = trimmed.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

QString StreamingPanelController::connectWith(const QString& host, const QString& portText, const QString& password,
                                              bool forgetPassword)
{
    ObsWebSocketService* client = obs();
    if (!client)
        return QStringLiteral("OBS is not available.");
    // hostProblem() does not trim, so surrounding spaces are removed here, and the trimmed name is
    // also what gets stored.
    const QString name = host.trimmed();
    if (QString problem = hostProblem(name); !problem.isEmpty())
        return problem;
    const std::optional<int> port = parsePort(portText);
    if (!port)
        return QStringLiteral("The port must be a number from 1 to 65535.");
    // A typed password wins even when forgetPassword is set; that flag matters only for an empty
    // field, where it stores an empty password instead of the saved one.
    const QString secret = !password.isEmpty() ? password : (forgetPassword ? QString() : client->password());
    // connect() takes no arguments, so the client must have the new settings before it is called.
    client->updateSettings(name, secret, *port);
    if (!client->isConnected())
        client->connect();
    return {};
}

void StreamingPanelController::disconnectObs()
{
    if (ObsWebSocketService* client = obs())
        client->disconnect();
}

} // namespace orbek
