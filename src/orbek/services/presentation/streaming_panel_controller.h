#pragma once

#include <nlohmann/json.hpp> // the value classes copy through their map form

#include "orbek/models/custom_overlay.h"
#include "orbek/models/obs_theme.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

class ObsAutoScene;
class ObsVolumeThrottle;
class ObsWebSocketService;
class PresentationSession;
class ProjectorState;
struct ObsCustomTrigger;

// The streaming side of a presentation tab's controller panel: OBS's scenes, sources, audio,
// transitions and outputs, the automatic scenes and custom triggers, and the OBS connection
// settings. It holds no OBS state: everything is read from the OBS client and ProjectorState, and
// every action calls them. The rules the panel shows (labels, bar widths, row counts, URLs, the
// checks of the dialogs) are static so they can be tested apart from any window.
class StreamingPanelController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultObsPort = 4455;

    explicit StreamingPanelController(PresentationSession& session);
    ~StreamingPanelController() override;

    ObsWebSocketService* obs() const;
    ProjectorState* projector() const;
    bool isConnected() const;

    // ---- scenes and sources
    // One row per scene and per source of the program scene: the longer list decides.
    static int sceneRowCount(int scenes, int sources);
    int sceneRowCount() const;
    // A scene: the preview scene in studio mode, else the program scene.
    void tapScene(const QString& sceneName);
    // Source row i: shows it when hidden, hides it when shown.
    void tapSource(int index);

    // ---- audio
    // The volume strip's share of the bar: (dB + 100) / 100 within 0..1.
    static double volumeFraction(double volumeDb);
    // The volume at pointer x over a bar of the given width: -100 dB at the left end, 0 dB at the right.
    static double volumeDbAt(double x, double width);
    // A level above 0.8 draws red.
    static bool levelIsHot(double level);
    // A press or drag on an input's bar; coalesced to at most 20 requests a second per input.
    void dragVolume(const QString& inputName, double x, double width);
    void toggleMute(const QString& inputName);
    ObsVolumeThrottle& volumeThrottle() const { return *m_volume; }

    // ---- transitions
    // "Cut" for 0, else the milliseconds followed by "ms".
    static QString durationLabel(int milliseconds);
    static const QList<int>& durationChoices();

    // ---- automatic scenes and triggers
    // The label of a trigger chip: its own, or "Trigger".
    static QString triggerText(const ObsCustomTrigger& trigger);
    // Whether a scene picker row shows its scene (set and listed by OBS).
    static bool sceneAssigned(const QString& configured, const QStringList& scenes);
    // The trigger dialog's check: an empty text when label (trimmed) and scene are both given.
    static QString triggerProblem(const QString& label, const QString& scene);
    // Adds (no index) or updates a trigger after the dialog's check; false when the check failed
    // or the index names no trigger.
    bool saveTrigger(std::optional<int> index, const QString& label, const QString& scene);

    // ---- overlays
    // "MM:SS" with at least two digits for the minutes.
    static QString countdownText(int seconds);
    // The theme chosen for a slide type ("scriptural", "song", "slide"), by id; nothing when none is.
    std::optional<QString> themeIdFor(const QString& typeKey) const;
    int overlayPort() const;
    void setOutputEnabled(bool enabled);

    // The overlay row's "Edit": the theme to edit for a type. A type without its own theme (one whose id
    // holds the type key) gets a copy of its chosen theme (or of the first, or a default one) named
    // after the row, added to the list and chosen for that type only.
    struct TypeThemeEdit
    {
        QList<ObsTheme> themes; // the list with the added theme, or as it was
        ObsTheme theme;         // the theme to edit
        bool added = false;
    };
    static TypeThemeEdit prepareTypeTheme(const QList<ObsTheme>& themes, const std::optional<QString>& chosenId,
                                          const QString& typeKey, const QString& label, const QString& newId);
    // The list with the edited theme in place of the first theme of its id; unchanged when none has it.
    static QList<ObsTheme> withTheme(QList<ObsTheme> themes, const ObsTheme& edited, bool appendWhenMissing = false);
    // Runs the first half of "Edit" against ProjectorState and returns the theme to open.
    std::optional<ObsTheme> beginTypeThemeEdit(const QString& label, const QString& typeKey);
    // "Save" of the editor: the theme replaces its namesake in the list current now.
    void finishTypeThemeEdit(const ObsTheme& edited);

    // The custom overlay dialog: a working copy of the overlay (a new one when overlayId is empty or
    // names none) and the theme kept for it (its stored theme, or a new default one under that id).
    struct CustomOverlayEdit
    {
        CustomOverlay overlay;
        ObsTheme theme;
        bool editing = false; // an existing overlay
    };
    CustomOverlayEdit beginCustomOverlayEdit(const QString& overlayId) const;
    // "Save": stores the theme (replaced or appended) and the overlay (its edited fields into the
    // stored one, or added). Nothing is stored for an overlay deleted while the editor was open.
    void finishCustomOverlayEdit(const CustomOverlayEdit& edit, const CustomOverlayEditResult& result);
    void activateOverlay(const QString& id);
    void stopOverlay();
    void removeOverlay(const QString& id);

    // ---- connection settings
    // An empty text when the host is a valid host name or IPv4/IPv6 address, else why not.
    static QString hostProblem(const QString& host);
    // The port typed: empty gives 4455; otherwise 1..65535 or nothing.
    static std::optional<int> parsePort(const QString& text);
    // The dialog's "Connect": checks host and port (returns the problem without storing anything),
    // stores the settings with auto-connect on and connects unless connected. An empty password
    // keeps the saved one unless forgetPassword.
    QString connectWith(const QString& host, const QString& portText, const QString& password, bool forgetPassword);
    // The dialog's "Disconnect": cancels a pending reconnect, turns auto-connect off, drops the socket.
    void disconnectObs();

signals:
    // The panel must be drawn again (OBS or ProjectorState changed).
    void changed();

private:
    PresentationSession& m_session;
    ObsVolumeThrottle* m_volume;
};

} // namespace orbek
