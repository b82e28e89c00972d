#pragma once

#include "models/setlist.h"
#include "models/song.h"
#include "orbek/services/planning/planning_session.h"
#include "orbek/widgets/dialogs/setlist_picker_dialog.h"

#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace orbek {

class CloudState;
class LocalSongsState;
class PlanRowList;
class TabScreenFactory;
class UsersPanel;

// The planning tab: the members to assign on the left, then the "Plans", "Roster" and "Lineup"
// columns of one service plan, and its save button. Renders a PlanningSession and forwards the
// user's actions to it.
class NewProgramTab : public QWidget
{
    Q_OBJECT
public:
    // The modal steps of adding songs; tests put their own answers in.
    struct Dialogs
    {
        std::function<std::optional<models::Song>(QWidget*)> pickSong;
        std::function<std::optional<QMap<QString, QString>>(const models::Song&, const std::optional<QString>&,
                                                            QWidget*)>
            configureSong;
        std::function<std::optional<SetlistPickerDialog::Choice>(QWidget*)> pickSetlist;
        std::function<std::optional<QString>(const QStringList&, QWidget*)> askReminder;
    };

    NewProgramTab(const QString& tabId, const std::optional<QString>& dataPath, PlanningSession::Environment env,
                  LocalSongsState* localSongs, QWidget* parent = nullptr);
    ~NewProgramTab() override;

    static void registerWith(TabScreenFactory& factory);

    PlanningSession& session() { return *m_session; }
    Dialogs& dialogs() { return m_dialogs; }
    UsersPanel* usersPanel() const { return m_users; }
    PlanRowList* plansList() const { return m_plans; }
    PlanRowList* rosterList() const { return m_roster; }
    PlanRowList* lineupList() const { return m_lineup; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* readOnlyBanner() const { return m_banner; }
    bool showsTeamActions() const;
    bool isCovered() const;

    // The actions of the buttons, as the user runs them.
    void addSong();
    void addSetlist();
    void notifyTeam();
    void showReminderDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* column(const QString& title, QWidget* content);
    void refresh();
    void syncPlans();
    void syncRoster();
    void syncLineup();
    void toast(bool ok, const QString& title, const QString& detail = {});

    std::unique_ptr<PlanningSession> m_session;
    CloudState* m_cloud;
    LocalSongsState* m_localSongs;
    Dialogs m_dialogs;
    UsersPanel* m_users;
    QPushButton* m_save;
    QLabel* m_banner;
    PlanRowList* m_plans;
    PlanRowList* m_roster;
    PlanRowList* m_lineup;
    QToolButton* m_notify;
    QToolButton* m_remind;
    QWidget* m_overlay;
};

} // namespace orbek
