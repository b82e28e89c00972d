/*
 * Maps what is live to OBS scenes and asks the OBS client to switch. The constructor loads the
 * stored settings and then connects two hooks of the live output: a broadcast leads to
 * performAutoSceneSwitch, a clear to performClearSceneSwitch, and both pass canSwitchTo before a
 * request goes out. Custom triggers take a shorter way through fireCustomTrigger, which does not
 * look at the enabled flag. Setters change the members, emit changed() and write the preferences
 * in the same call, so members and stored values agree when a setter returns.
 */
#include "orbek/services/obs_auto_scene.h"

#include "common/log_categories.h"
#include "common/prefs.h"
#include "orbek/models/stored_list.h"
#include "orbek/services/live_output.h"
#include "orbek/services/obs_websocket_service.h"

#include <QDebug>

namespace orbek {

namespace {

const QString kEnabledKey = QStringLiteral("obs_auto_scene_enabled");
const QString kScriptureKey = QStringLiteral("obs_scene_scripture");
const QString kSongKey = QStringLiteral("obs_scene_song");
const QString kSlideKey = QStringLiteral("obs_scene_slide");
const QString kClearKey = QStringLiteral("obs_scene_clear");
const QString kTriggersKey = QStringLiteral("obs_custom_triggers");

} // namespace

ObsAutoScene::ObsAutoScene(Prefs& prefs, LiveOutput& live, ObsWebSocketService* obs, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_live(live), m_obs(obs)
{
    // Settings come before the connections, so the first broadcast already finds its scenes.
    load();
    // First of the broadcast's listeners: OBS switches before the overlays hear of the slide.
    connect(&m_live, &LiveOutput::obsBroadcastRequested, this, &ObsAutoScene::performAutoSceneSwitch);
    connect(&m_live, &LiveOutput::obsClearSceneRequested, this, &ObsAutoScene::performClearSceneSwitch);
}

void ObsAutoScene::load()
{
    m_enabled = m_prefs.getBool(kEnabledKey, false);
    m_sceneScripture = m_prefs.getString(kScriptureKey);
    m_sceneSong = m_prefs.getString(kSongKey);
    m_sceneSlide = m_prefs.getString(kSlideKey);
    m_sceneClear = m_prefs.getString(kClearKey);
    loadTriggers();
}

void ObsAutoScene::loadTriggers()
{
    m_triggers = stored_list::load<ObsCustomTrigger>(
        m_prefs, kTriggersKey, kTriggersKey + QStringLiteral("_backup"), QStringLiteral("[OBS Custom] "),
        [](const QString& text, QStringList* problems) {
            return stored_list::decode<ObsCustomTrigger>(
                text, problems, [](const Json& entry, size_t) { return ObsCustomTrigger::fromJson(entry); });
        });
}

// "clear" has no branch here, unlike in setObsScene: it would give the slide scene. The clear
// scene is read straight from m_sceneClear.
const QString& ObsAutoScene::sceneForType(const QString& slideType) const
{
    if (slideType == u"scriptural")
        return m_sceneScripture;
    if (slideType == u"song")
        return m_sceneSong;
    return m_sceneSlide;
}

void ObsAutoScene::setObsAutoSceneEnabled(bool enabled)
{
    m_enabled = enabled;
    // Listeners run before the value is stored: they should read obsAutoSceneEnabled(), not the
    // preference.
    emit changed();
    m_prefs.setBool(kEnabledKey, enabled);
    m_prefs.sync();
}

void ObsAutoScene::setObsScene(const QString& slideType, const QString& sceneName)
{
    if (slideType == u"scriptural")
        m_sceneScripture = sceneName;
    else if (slideType == u"song")
        m_sceneSong = sceneName;
    else if (slideType == u"clear")
        m_sceneClear = sceneName;
    else
        m_sceneSlide = sceneName;
    emit changed();
    // All four names are written whichever one changed; the other three go out with their present
    // value.
    m_prefs.setString(kScriptureKey, m_sceneScripture);
    m_prefs.setString(kSongKey, m_sceneSong);
    m_prefs.setString(kSlideKey, m_sceneSlide);
    m_prefs.setString(kClearKey, m_sceneClear);
    m_prefs.sync();
}

void ObsAutoScene::saveTriggers()
{
    m_prefs.setString(kTriggersKey, stored_list::encode(m_triggers));
    m_prefs.sync();
}

void ObsAutoScene::addCustomTrigger(const QString& label, const QString& scene)
{
    m_triggers.append(ObsCustomTrigger{label, scene});
    saveTriggers();
    emit changed();
}

void ObsAutoScene::updateCustomTrigger(int index, const QString& label, const QString& scene)
{
    // A stale index is dropped without a save or a signal.
    if (index < 0 || index >= m_triggers.size())
        return;
    m_triggers[index] = ObsCustomTrigger{label, scene};
    saveTriggers();
    emit changed();
}

void ObsAutoScene::removeCustomTrigger(int index)
{
    if (index < 0 || index >= m_triggers.size())
        return;
    // Later triggers move up one place: with three in the list, removing index 1 makes the old
    // index 2 the new 1, so callers must not keep indexes across changed().
    m_triggers.removeAt(index);
    saveTriggers();
    emit changed();
}

void ObsAutoScene::fireCustomTrigger(int index)
{
    if (index < 0 || index >= m_triggers.size())
        return;
    const ObsCustomTrigger& trigger = m_triggers[index];
    // A trigger fires whether or not automatic scenes are on, and even onto the current scene.
    if (trigger.scene.isEmpty() || !m_obs || !m_obs->isConnected())
        return;
    qCInfo(lcObs).noquote() << "[OBS Custom] Firing trigger" << trigger.label << "->" << trigger.scene;
    m_obs->switchScene(trigger.scene);
}

// An empty name means that no scene is mapped, and OBS then stays where it is. The null test comes
// before the calls on m_obs, as the client may be missing.
bool ObsAutoScene::canSwitchTo(const QString& scene) const
{
    // The program scene changes only when OBS answers, so a switch already on its way may be sent again.
    return m_enabled && m_obs && m_obs->isConnected() && !scene.isEmpty() && scene != m_obs->currentScene();
}

void ObsAutoScene::performAutoSceneSwitch()
{
    const QString type = m_live.currentType();
    const QString scene = sceneForType(type);
    if (!canSwitchTo(scene))
        return;
    qCInfo(lcObs).noquote() << "[OBS Auto] Switching to scene" << scene << "for" << type;
    m_obs->switchScene(scene);
}

void ObsAutoScene::performClearSceneSwitch()
{
    if (!canSwitchTo(m_sceneClear))
        return;
    qCInfo(lcObs).noquote() << QStringLiteral("[OBS Auto] Switching to clear scene \"%1\"").arg(m_sceneClear);
    m_obs->switchScene(m_sceneClear);
}

} // namespace orbek
