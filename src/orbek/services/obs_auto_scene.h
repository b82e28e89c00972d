#pragma once

#include "orbek/models/obs_custom_trigger.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace orbek {

class LiveOutput;
class ObsWebSocketService;
class Prefs;

// OBS follows the live slide: with automatic scenes on, each slide that goes live switches OBS to the
// scene mapped to its type (scripture, song, any other slide), and a clear to the clear scene. Custom
// triggers switch to their scene when fired by hand. Listens to the live output's OBS hooks; switches
// only while the OBS client is connected, and never queues one for later. Settings are stored at once.
class ObsAutoScene : public QObject
{
    Q_OBJECT
public:
    // obs may be null: nothing is then ever switched.
    ObsAutoScene(Prefs& prefs, LiveOutput& live, ObsWebSocketService* obs, QObject* parent = nullptr);

    bool obsAutoSceneEnabled() const { return m_enabled; }
    const QString& obsSceneScripture() const { return m_sceneScripture; }
    const QString& obsSceneSong() const { return m_sceneSong; }
    const QString& obsSceneSlide() const { return m_sceneSlide; }
    const QString& obsSceneClear() const { return m_sceneClear; }
    const QList<ObsCustomTrigger>& customTriggers() const { return m_triggers; }
    // The scene mapped to a slide type: "scriptural", "song", anything else the slide scene.
    const QString& sceneForType(const QString& slideType) const;

    void setObsAutoSceneEnabled(bool enabled);
    // slideType "scriptural", "song", "clear", or anything else for the slide scene.
    void setObsScene(const QString& slideType, const QString& sceneName);

    void addCustomTrigger(const QString& label, const QString& scene);
    void updateCustomTrigger(int index, const QString& label, const QString& scene);
    void removeCustomTrigger(int index);
    void fireCustomTrigger(int index);

    // The live slide's switch (on every broadcast) and the clear switch (after a clear's broadcast).
    void performAutoSceneSwitch();
    void performClearSceneSwitch();

signals:
    void changed();

private:
    void load();
    void loadTriggers();
    void saveTriggers();
    bool canSwitchTo(const QString& scene) const;

    Prefs& m_prefs;
    LiveOutput& m_live;
    QPointer<ObsWebSocketService> m_obs;
    bool m_enabled = false;
    QString m_sceneScripture;
    QString m_sceneSong;
    QString m_sceneSlide;
    QString m_sceneClear;
    QList<ObsCustomTrigger> m_triggers;
};

} // namespace orbek
