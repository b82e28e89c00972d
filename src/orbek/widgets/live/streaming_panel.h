#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
#include <QLabel>
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace orbek {

class PresentationSession;
class StreamingPanelController;

// The controller panel's "Streaming" mode: OBS's preview and program pictures, the scene and source
// grid, the automatic scenes and custom triggers, the overlay server switch, the overlay rows and
// custom overlays, the control bar (stream, record, studio mode, transitions) and the audio strip.
// It draws the session's StreamingPanelController, the OBS client and ProjectorState, and forwards
// clicks. OBS screenshots are asked for only while this view is shown.
class StreamingPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StreamingPanel(PresentationSession& session, QWidget* parent = nullptr);
    ~StreamingPanel() override;

    // Parts by name for tests: cells "scene:i" and "source:i", buttons of the control bar by label,
    // trigger chips "trigger:i", volume bars "volume:NAME", mute icons "mute:NAME", pickers
    // "transitionPicker" and "durationPicker", scene pickers "scenePicker:KEY".
    QWidget* part(const QString& name) const;
    QToolButton* button(const QString& text) const;
    QWidget* previewBox() const { return m_previewBox; }
    QWidget* programBox() const { return m_programBox; }
    QWidget* audioStrip() const { return m_audioStrip; }

    // The menus, filled as they open (tests call these directly).
    void fillTransitionMenu(QMenu& menu);
    void fillDurationMenu(QMenu& menu);
    void fillTriggerMenu(QMenu& menu, int index);
    void fillScenePickerMenu(QMenu& menu, const QString& slideTypeKey, const QString& configured);
    void fillCustomOverlayMenu(QMenu& menu, const QString& overlayId);

    // The dialogs of the mode; each opens window-modal and returns at once.
    void showObsConfigDialog();
    void showCustomTriggerDialog(std::optional<int> index = std::nullopt);
    void showCustomOverlayDialog(const QString& overlayId = {});
    void editOverlayType(const QString& label, const QString& typeKey);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void rebuildScenes();
    void rebuildSettings();
    void rebuildControlBar();
    void rebuildAudio();
    QWidget* buildAutoScenePicker(const QString& icon, const QString& label, const QString& slideTypeKey,
                                  const QString& configured, QWidget* parent);
    QWidget* buildOverlaySections(QWidget* parent);
    QString scenesSignature() const;
    QString settingsSignature() const;
    QString controlSignature() const;
    QString audioSignature() const;
    QStringList customFontFamilies() const;
    // The state a switch was last built in (none the first time), and remembers the new one.
    std::optional<bool> shownSwitchState(const QString& name, bool now);

    PresentationSession& m_session;
    StreamingPanelController& m_panel;
    QWidget* m_previewBox = nullptr;
    QWidget* m_programBox = nullptr;
    QLabel* m_liveBadge = nullptr;
    QPointer<QLabel> m_countdownBadge;
    QWidget* m_sceneRows = nullptr;
    QVBoxLayout* m_sceneLayout = nullptr;
    QWidget* m_settings = nullptr;
    QVBoxLayout* m_settingsLayout = nullptr;
    QWidget* m_controlBar = nullptr;
    QHBoxLayout* m_controlLayout = nullptr;
    QWidget* m_audioStrip = nullptr;
    QHBoxLayout* m_audioLayout = nullptr;
    QString m_scenesShown;
    QString m_settingsShown;
    QString m_controlShown;
    QString m_audioShown;
    bool m_viewing = false;
    QHash<QString, bool> m_switchesShown;
};

} // namespace orbek
