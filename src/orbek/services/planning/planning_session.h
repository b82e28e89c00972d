#pragma once

#include "models/song.h"
#include "orbek/services/planning/plan_fields.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace orbek {

class BackendClient;
class CloudState;
class LocalSetlistsState;
class LocalStorageState;
class RealtimeChannel;
class UiState;

// The state of one planning tab, without widgets: the plan being edited (title, schedule, items,
// roster), where it came from and goes back to (a new cloud service, a cloud service, or a service
// document), its loading, saving, auto-save and team notifications. The planning screen renders it
// and forwards the user's actions; tests drive it directly.
//
// A plan whose load failed (an unreadable document, a cloud service not loaded yet) is read-only
// with a message: it is never saved over the stored plan. A document's saves run through the
// document's queue, one at a time, each reading the document and writing it whole with only the
// plan keys changed.
class PlanningSession : public QObject
{
    Q_OBJECT
public:
    enum class Kind
    {
        newPlan,  // saved by creating a cloud service
        document, // a service document on disk
        cloud,    // the id of a cloud service
    };

    struct Environment
    {
        CloudState* cloud = nullptr;
        UiState* ui = nullptr;
        LocalSetlistsState* localSetlists = nullptr; // may be null: no local setlists
        LocalStorageState* storage = nullptr;        // may be null: no document tree to refresh
        BackendClient* client = nullptr;             // may be null: no realtime members, no notifications
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        int autoSaveIntervalMs = 3000;

        static Environment fromInstances();
    };

    static constexpr int kProgressDurationMs = 5000;

    PlanningSession(QString tabId, std::optional<QString> dataPath, Environment env, QObject* parent = nullptr);
    // A document's unsaved changes are saved (the save outlives the session).
    ~PlanningSession() override;

    // What the screen does once it is shown: loads the members and programs, loads the plan and
    // subscribes to member changes.
    void start();

    Kind kind() const { return m_kind; }
    static Kind kindOf(const std::optional<QString>& dataPath);
    const std::optional<QString>& dataPath() const { return m_dataPath; }
    const QString& tabId() const { return m_tabId; }
    // The key the save's progress is reported under: the hosting tab's id.
    const QString& progressKey() const { return m_tabId; }

    const PlanFields& fields() const { return m_fields; }
    const QList<ServiceItem>& items() const { return m_fields.items; }
    const QList<RosterItem>& roster() const { return m_fields.roster; }
    bool isLoading() const { return m_loading; }
    bool isReadOnly() const { return m_readOnlyMessage.has_value(); }
    const std::optional<QString>& readOnlyMessage() const { return m_readOnlyMessage; }
    bool isSaving() const { return m_isSaving; }
    double saveProgress() const { return m_saveProgress; }
    const std::optional<QString>& lastSnapshot() const { return m_lastSnapshot; }
    bool isAutoSaveArmed() const { return m_autoSaveTimer.isActive(); }
    bool hasUnsavedChanges() const;

    // The save button and Ctrl+S act only when this holds.
    bool canSave() const;
    QString saveButtonText() const;
    // "Notify Team" and "Send Reminder" are offered for a cloud plan only.
    bool offersTeamActions() const { return m_kind == Kind::cloud; }

    // ---- edits (ignored while read-only or while an explicit save runs)
    void setTitle(const QString& title);
    void addItem();
    void updateItem(const ServiceItem& item);
    void duplicateItem(const QString& id);
    // Removes the item, saves a document and tells the service listeners.
    QFuture<void> deleteItem(const QString& id);
    void moveItem(bool lineup, int oldIndex, int newIndex);
    void addRole();
    void updateRole(int index, const RosterItem& role);
    void deleteRole(int index);
    void moveRole(int oldIndex, int newIndex);
    // The member id of the roster's worship leader, when that user is a loaded member.
    std::optional<QString> worshipLeaderMemberId() const;
    // A song chosen and configured: a new lineup item assigned to the worship leader.
    void addSong(const models::Song& song, const QString& key, const QString& sequence);
    // The songs of a setlist, in order: one lineup item each.
    void addSongs(const QList<models::Song>& songs);
    // The songs of a chosen setlist (local ones in their cloud form); empty when it has none.
    QFuture<QList<models::Song>> setlistSongs(bool isLocal, const QString& setlistId) const;

    // ---- saving
    // The save button and Ctrl+S: a document is written and stays open; a new or cloud plan is
    // written to the backend and the tab closes, or "Save Failed" is reported and it stays.
    QFuture<void> save();
    // Writes the plan keys into the document (nothing for other kinds). isAutoSave: no progress.
    QFuture<void> saveDocument(bool isAutoSave = false);
    // One auto-save tick: saves a document whose plan changed since it was last loaded or saved.
    void autoSaveTick();
    // Starts the save of unsaved document changes at once (closing, quitting).
    void flush();

    // ---- team
    // The local start of the service: the date's day at the start time.
    QDateTime startMoment() const;
    QStringList reminderSuggestions() const;
    // The number of members reached; fails with the backend's error.
    QFuture<int> notifyTeam();
    QFuture<int> sendReminder(const QString& message);

signals:
    void changed();
    // An explicit or automatic save failed; the screen shows "Save Failed" with the text.
    void saveFailed(const QString& error);

private:
    void loadDocument();
    void loadCloudPlan();
    bool applyCloudPlan();
    void subscribeToMemberChanges();
    void setReadOnly(const QString& message);
    void armAutoSave();
    void beginExplicitSave();
    void endExplicitSave(bool success);
    bool editable() const { return !isReadOnly() && !m_isSaving && !m_loading; }
    void edited();

    QString m_tabId;
    std::optional<QString> m_dataPath;
    Kind m_kind;
    Environment m_env;
    PlanFields m_fields;
    bool m_loading = false;
    std::optional<QString> m_readOnlyMessage;
    bool m_isSaving = false;
    double m_saveProgress = 0;
    std::optional<QString> m_lastSnapshot;
    std::optional<QString> m_failedSnapshot; // an auto-save of this state failed: not retried
    bool m_autoSavePending = false;
    QTimer m_autoSaveTimer;
    QVariantAnimation* m_progress = nullptr;
    RealtimeChannel* m_membersChannel = nullptr;
    QMetaObject::Connection m_programsWatch;
};

} // namespace orbek
