#pragma once

#include "orbek/services/output_windows.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace orbek {

class NdiOutputService;
class PresentationSession;
class ProjectorState;
struct NdiOutputConfig;

// The controller panel of a presentation tab in projector mode: the outputs and the stage screen
// with their displays and windows, the stage message and count-down length, the NDI feeds, the live
// text overrides and the background. What lives in ProjectorState stays there; this class keeps
// only what the panel alone needs (mode, preview tab, field texts) and is never saved.
class ControllerPanelController : public QObject
{
    Q_OBJECT
public:
    static inline const QString streamingMode = QStringLiteral("streaming");
    static inline const QString projectorMode = QStringLiteral("projector");
    static inline const QString projectorPreview = QStringLiteral("projector");
    static inline const QString stagePreview = QStringLiteral("stage");
    // The count-down may be set up to a day long.
    static constexpr int maxTimerMinutes = 24 * 60;

    explicit ControllerPanelController(PresentationSession& session);

    ProjectorState* projector() const;

    // ---- frame
    const QString& mode() const { return m_mode; }
    void setMode(const QString& mode);
    const QString& previewTab() const { return m_previewTab; }
    void setPreviewTab(const QString& tab);

    // ---- output rows
    // One row per output, at least one (the stage cell sits in the first).
    int displayRowCount() const;
    // "Auto" for an index outside the list; else the display's name (or "Display N") and its size.
    static QString displayLabel(const QList<DisplayDescription>& displays, int index);
    // The index a chooser shows: -1 for one outside the list (the stored value is kept).
    static int shownDisplayIndex(const QList<DisplayDescription>& displays, int index);
    // Reads the displays attached now, for a chooser's menu.
    void refreshDisplays();
    void chooseOutputDisplay(const QString& outputId, int displayIndex);
    void chooseStageDisplay(int displayIndex);
    // Opens the output's window when it is closed, else closes it. A press while the window of an
    // earlier press is still opening or closing is ignored.
    void toggleOutputWindow(const QString& outputId);
    void toggleStageWindow();
    bool isOutputBusy(const QString& outputId) const { return m_busyOutputs.contains(outputId); }
    bool isStageBusy() const { return m_stageBusy; }
    void addOutput();
    void removeOutput(const QString& outputId);

    // ---- stage message
    void sendStageMessage(const QString& text);
    void clearStageMessage();

    // ---- count-down length (minutes field)
    // The field starts from the length ProjectorState holds.
    const QString& timerText() const { return m_timerText; }
    // Why the field's text was not taken; empty when it was (or the field is empty).
    const QString& timerError() const { return m_timerError; }
    // Every edit of the field: whole minutes, 0 to a day, set the length at once; anything else is
    // refused with a message and leaves the length as it was.
    void editTimerText(const QString& text);
    // A chip ("5m", "10m", "15m").
    void chooseTimerMinutes(int minutes);
    void startTimer();
    void resetTimer();
    static QString minutesText(int seconds);

    // ---- NDI
    int ndiRowCount() const;
    void addProgramFeed();
    void addStageFeed();
    // The state pill: running feeds read "ON"; stopped ones "OFF" (program) or "START" (stage).
    static QString ndiPillText(bool running, bool stageFeed);
    static QString ndiFormat(const NdiOutputConfig& feed);
    void toggleFeed(NdiOutputService& service, const QString& id);

    // ---- overrides and background
    QString textColorOverride() const;
    void setTextColorOverride(const QString& mode);
    bool uppercaseOutput() const;
    void setUppercaseOutput(bool on);
    // The background chip shown selected ("black", "white", "off"), none for a picture or video.
    std::optional<QString> selectedBackgroundChip() const;
    void setBackground(const QString& type);

    // ---- preview
    // The live slide's text, or "(blank)".
    QString previewText() const;
    bool previewIsWhite() const;

signals:
    // The panel must be drawn again (its own fields, or a change in ProjectorState or NDI).
    void changed();

private:
    PresentationSession& m_session;
    QString m_mode = streamingMode;
    QString m_previewTab = projectorPreview;
    QString m_timerText;
    QString m_timerError;
    QSet<QString> m_busyOutputs;
    bool m_stageBusy = false;
};

} // namespace orbek
