/*
 * Shows one plan as three drag-and-drop columns and passes each edit on to the PlanningSession
 * that owns the data. Data flows one way: a card or button calls the session, the session emits
 * changed, and refresh() then redraws the buttons, banner, overlay and rows from it. Plans and
 * lineup are two filtered views of the session's one item list, while the roster is a list of its
 * own. Dialogs and background requests can outlast the tab, so their continuations check a
 * QPointer before touching it.
 */
#include "orbek/widgets/planning/new_program_tab.h"

#include "common/log_categories.h"
#include "core/backend_error.h"
#include "core/repositories/service_repository.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_setlists_state.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/services/planning/plan_edits.h"
#include "orbek/services/planning/reminder_text.h"
#include "orbek/services/quit_gate.h"
#include "orbek/services/ui_state.h"
#include "orbek/widgets/dialogs/song_configuration_dialog.h"
#include "orbek/widgets/dialogs/song_picker_dialog.h"
#include "orbek/widgets/planning/plan_row_list.h"
#include "orbek/widgets/planning/planning_style.h"
#include "orbek/widgets/planning/reminder_dialog.h"
#include "orbek/widgets/planning/roster_item_card.h"
#include "orbek/widgets/planning/service_item_card.h"
#include "orbek/widgets/planning/users_panel.h"
#include "orbek/widgets/shell/shell_icons.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

// A song of the "Lineup" column.
class LineupRow : public QFrame
{
public:
    // Set by the tab after construction. The class has no Q_OBJECT, so it cannot declare a signal,
    // and a plain function takes that role; left empty, a click on the delete button does nothing.
    std::function<void()> onDelete;

    LineupRow(const ServiceItem& item, int index, QWidget* parent) : QFrame(parent)
    {
        setObjectName(planning_style::kCardName);
        setStyleSheet(planning_style::cardStyle(false));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 6, 10, 6);
        auto* first = new QHBoxLayout;
        auto* note = new QLabel(this);
        note->setObjectName(QStringLiteral("lineupNote"));
        note->setPixmap(shellPixmap(ShellIcon::music, QColor(0xFFA1A1AA), 16));
        note->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
        first->addWidget(note);
        m_title = new QLabel(this);
        m_title->setStyleSheet(QStringLiteral("font-weight: bold; border: none;"));
        first->addWidget(m_title, 1);
        m_key = new QLabel(this);
        m_key->setStyleSheet(QStringLiteral("background: rgba(38,98,217,0.25); color: #93C5FD; border: none;"
                                            "border-radius: 4px; padding: 1px 6px; font-size: 11px;"));
        first->addWidget(m_key);
        auto* remove = planning_style::iconButton(planning_style::PlanIcon::close, QStringLiteral("Delete"), this);
        connect(remove, &QToolButton::clicked, this, [this] {
            if (onDelete)
                onDelete();
        });
        first->addWidget(remove);
        m_handle = new RowDragHandle(QStringLiteral("lineup"), this);
        first->addWidget(m_handle);
        column->addLayout(first);
        m_description = new QLabel(this);
        m_description->setStyleSheet(QStringLiteral("color: #A1A1AA; border: none;"));
        column->addWidget(m_description);
        m_sequence = new QLabel(this);
        m_sequence->setStyleSheet(QStringLiteral("color: #A1A1AA; border: none; font-family: monospace;"));
        column->addWidget(m_sequence);
        // Must stay last: setItem() writes to the labels and the drag handle, so they all have to
        // exist by now.
        setItem(item, index);
    }

    // Fills the row both at construction and when syncLineup() reuses it for a later state. It
    // therefore sets every text and visibility each time, so nothing of the previous item remains.
    void setItem(const ServiceItem& item, int index)
    {
        // The handle carries the row's place in the column, so it has to follow every reorder: a
        // row that goes from place 3 to place 1 gets index 1 here.
        m_handle->setIndex(index);
        m_title->setText(item.title);
        m_key->setText(item.key.value_or(QString()));
        // An absent key and an empty one are treated alike: the badge is hidden rather than drawn
        // as an empty blue patch. Description and sequence follow the same rule.
        m_key->setVisible(item.key && !item.key->isEmpty());
        m_description->setText(item.description.value_or(QString()));
        m_description->setVisible(item.description && !item.description->isEmpty());
        // The prefix is added even when there is no sequence, which is why visibility is decided
        // from the item and not from the label's text. A sequence "V1 C1" reads "Seq: V1 C1".
        m_sequence->setText(QStringLiteral("Seq: ") + item.sequence.value_or(QString()));
        m_sequence->setVisible(item.sequence && !item.sequence->isEmpty());
    }

private:
    // The labels and the handle are children of the row, so Qt deletes them with it.
    QLabel* m_title;
    QLabel* m_key;
    QLabel* m_description;
    QLabel* m_sequence;
    RowDragHandle* m_handle;
};

// Gives the role's position in the list, or -1 when no role has that id. Callers have to test for
// -1 before they index with the result.
int indexOfRole(const QList<RosterItem>& roster, const QString& id)
{
    for (int i = 0; i < roster.size(); ++i) {
        if (roster.at(i).id == id)
            return i;
    }
    return -1;
}

// Lists the ids in display order. The sync functions hand them to a PlanRowList, so position i
// here must match position i of the item list that the row callbacks read.
QStringList idsOf(const QList<ServiceItem>& items)
{
    QStringList ids;
    for (const ServiceItem& item : items)
        ids << item.id;
    return ids;
}

} // namespace

// Needs a non-null env.cloud, which is dereferenced below, whereas localSongs and
// env.localSetlists may be null. The widgets are built first, then the signals are connected, then
// refresh() fills everything in.
NewProgramTab::NewProgramTab(const QString& tabId, const std::optional<QString>& dataPath,
                             PlanningSession::Environment env, LocalSongsState* localSongs, QWidget* parent)
    : QWidget(parent), m_session(std::make_unique<PlanningSession>(tabId, dataPath, env)), m_cloud(env.cloud),
      m_localSongs(localSongs)
{
    // The dialog functions capture these plain pointers by value, because env is a parameter and
    // is gone once the constructor returns. The song and setlist lists are read when a dialog
    // opens, not here.
    CloudState* cloud = env.cloud;
    m_dialogs.pickSong = [cloud, localSongs](QWidget* parent) {
        qCDebug(lcCloud).noquote() << "DEBUG: Opening Song Picker";
        return SongPickerDialog::pick(cloud->songs(), localSongs ? localSongs->songs() : QList<LocalSong>{}, parent);
    };
    m_dialogs.configureSong = [cloud](const models::Song& song, const std::optional<QString>& leader, QWidget* parent) {
        return SongConfigurationDialog::configure(song, leader, &cloud->serviceRepository(), parent);
    };
    LocalSetlistsState* localSetlists = env.localSetlists;
    m_dialogs.pickSetlist = [cloud, localSetlists](QWidget* parent) {
        // Read at each opening, so a change of user is picked up. With nobody signed in, the
        // picker gets no id at all.
        const std::optional<QString> me =
            cloud->currentUser() ? std::optional<QString>(cloud->currentUser()->userId) : std::nullopt;
        return SetlistPickerDialog::pick(cloud->setlists(),
                                         localSetlists ? localSetlists->setlists() : QList<LocalSetlist>{}, me, parent);
    };
    m_dialogs.askReminder = [](const QStringList& suggestions, QWidget* parent) {
        return ReminderDialog::ask(suggestions, parent);
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    m_banner = new QLabel(this);
    m_banner->setWordWrap(true);
    m_banner->setStyleSheet(QStringLiteral("background: #3F1D1D; color: #FCA5A5; border-radius: 6px; padding: 8px;"));
    outer->addWidget(m_banner);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    outer->addLayout(row, 1);

    auto* left = new QVBoxLayout;
    m_users = new UsersPanel(*cloud, this);
    left->addWidget(m_users, 1);
    // Created without a label: refresh() supplies the text and the enabled state from the session.
    m_save = new QPushButton(this);
    m_save->setMinimumHeight(36);
    connect(m_save, &QPushButton::clicked, this, [this] { m_session->save(); });
    left->addWidget(m_save);
    row->addLayout(left);
    row->addSpacing(8);

    // Plans
    auto* plansBox = new QWidget(this);
    auto* plansColumn = new QVBoxLayout(plansBox);
    auto* addItem = new QPushButton(QStringLiteral("Add Item"), plansBox);
    connect(addItem, &QPushButton::clicked, this, [this] { m_session->addItem(); });
    plansColumn->addWidget(addItem);
    m_plans = new PlanRowList(QStringLiteral("plans"), QStringLiteral("No items"), plansBox);
    // The flag names the column that from and to count in: false for plans, true for the lineup
    // further down. Both columns share one item list, so the positions mean nothing without it.
    connect(m_plans, &PlanRowList::moved, this, [this](int from, int to) { m_session->moveItem(false, from, to); });
    plansColumn->addWidget(m_plans, 1);
    row->addWidget(column(QStringLiteral("Plans"), plansBox), 1);

    // Roster
    auto* rosterBox = new QWidget(this);
    auto* rosterColumn = new QVBoxLayout(rosterBox);
    auto* rosterHeader = new QHBoxLayout;
    auto* addRole = new QPushButton(QStringLiteral("Add Item"), rosterBox);
    connect(addRole, &QPushButton::clicked, this, [this] { m_session->addRole(); });
    rosterHeader->addWidget(addRole, 1);
    m_notify = new QToolButton(rosterBox);
    m_notify->setIcon(planning_style::icon(planning_style::PlanIcon::bell, QColor(0xFFFAFAFA)));
    m_notify->setToolTip(QStringLiteral("Notify Team"));
    planning_style::tooltipAfter(m_notify);
    connect(m_notify, &QToolButton::clicked, this, &NewProgramTab::notifyTeam);
    m_remind = new QToolButton(rosterBox);
    m_remind->setIcon(planning_style::icon(planning_style::PlanIcon::clock, QColor(0xFFFAFAFA)));
    m_remind->setToolTip(QStringLiteral("Send Reminder"));
    planning_style::tooltipAfter(m_remind);
    connect(m_remind, &QToolButton::clicked, this, &NewProgramTab::showReminderDialog);
    rosterHeader->addWidget(m_notify);
    rosterHeader->addWidget(m_remind);
    rosterColumn->addLayout(rosterHeader);
    m_roster = new PlanRowList(QStringLiteral("roster"), QStringLiteral("No roster items"), rosterBox);
    connect(m_roster, &PlanRowList::moved, this, [this](int from, int to) { m_session->moveRole(from, to); });
    rosterColumn->addWidget(m_roster, 1);
    row->addWidget(column(QStringLiteral("Roster"), rosterBox), 1);

    // Lineup
    auto* lineupBox = new QWidget(this);
    auto* lineupColumn = new QVBoxLayout(lineupBox);
    auto* lineupHeader = new QHBoxLayout;
    auto* addSongButton = new QPushButton(QStringLiteral("Add Song"), lineupBox);
    connect(addSongButton, &QPushButton::clicked, this, &NewProgramTab::addSong);
    auto* addSetlistButton = new QPushButton(QStringLiteral("Add Setlist"), lineupBox);
    connect(addSetlistButton, &QPushButton::clicked, this, &NewProgramTab::addSetlist);
    lineupHeader->addWidget(addSongButton);
    lineupHeader->addWidget(addSetlistButton);
    lineupColumn->addLayout(lineupHeader);
    m_lineup = new PlanRowList(QStringLiteral("lineup"), QStringLiteral("No items in lineup"), lineupBox);
    connect(m_lineup, &PlanRowList::moved, this, [this](int from, int to) { m_session->moveItem(true, from, to); });
    lineupColumn->addWidget(m_lineup, 1);
    row->addWidget(column(QStringLiteral("Lineup"), lineupBox), 1);

    // During an explicit save a dark layer takes every pointer event.
    m_overlay = new QWidget(this);
    // The layer is in no layout, so nothing sizes it automatically. refresh() and resizeEvent()
    // set its geometry by hand.
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(QStringLiteral("background: rgba(0,0,0,115);"));
    m_overlay->hide();

    connect(m_session.get(), &PlanningSession::changed, this, &NewProgramTab::refresh);
    // Plan and roster cards are given the cloud's users, so they are synced again when the cloud
    // changes. Lineup rows take nothing from the cloud and are left alone.
    connect(cloud, &CloudState::changed, this, [this] {
        syncPlans();
        syncRoster();
    });
    connect(m_session.get(), &PlanningSession::saveFailed, this, [this](const QString& error) {
        // The error's own text goes under the title in small red type.
        if (Toast* shown = Toast::show(this, Toast::Kind::failure, QStringLiteral("Save Failed"), error))
            shown->setSubtitleColour(QColor(0xFFEF5350));
    });
    // Connected straight to the session, with the session as receiver, so the connection ends when
    // the session is destroyed.
    connect(&QuitGate::instance(), &QuitGate::flushRequested, m_session.get(), &PlanningSession::flush);
    // Installed on the application, so the filter sees key presses meant for other widgets too.
    // The destructor takes it off again.
    qApp->installEventFilter(this);
    // Draws the session's initial state before start() has run, so the tab never appears with an
    // unlabelled save button.
    refresh();
    QPointer<NewProgramTab> self(this);
    // Queued, so start() runs from the event loop after the constructor has returned and the
    // caller has its pointer. The tab may be deleted before that, hence the check.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->m_session->start();
        },
        Qt::QueuedConnection);
}

// The filter reads m_session, which is destroyed before the QObject base class would drop the
// filter by itself. Removing it here means no key press can reach a half-destroyed tab.
NewProgramTab::~NewProgramTab()
{
    qApp->removeEventFilter(this);
}

// Gives the factory a function that builds a tab on the application-wide service instances. The
// new tab belongs to the parent passed in.
void NewProgramTab::registerWith(TabScreenFactory& factory)
{
    factory.setProgramBuilder([](const QString& tabId, const std::optional<QString>& dataPath, QWidget* parent) {
        return new NewProgramTab(tabId, dataPath, PlanningSession::Environment::fromInstances(),
                                 &LocalSongsState::instance(), parent);
    });
}

// Wraps content in a titled, bordered box and returns the box for the caller to place. Adding
// content to the inner layout moves it from the tab to the frame, which then owns it.
QWidget* NewProgramTab::column(const QString& title, QWidget* content)
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, box);
    label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(label);
    auto* frame = new QFrame(box);
    frame->setObjectName(QStringLiteral("kanban"));
    // The selector names the frame, so the border does not spread to the cards and other frames
    // inside it.
    frame->setStyleSheet(QStringLiteral("QFrame#kanban { border: 1px solid #27272A; border-radius: 8px; }"));
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(content);
    layout->addWidget(frame, 1);
    return box;
}

// Asks isHidden() rather than isVisible(), so the answer reflects what refresh() decided even
// while the tab itself is not on screen. isCovered() does the same.
bool NewProgramTab::showsTeamActions() const
{
    return !m_notify->isHidden() && !m_remind->isHidden();
}

bool NewProgramTab::isCovered() const
{
    return !m_overlay->isHidden();
}

// Brings every widget in line with the session. It runs once in the constructor and again on each
// changed signal, so it has to give the same result however often it is called.
void NewProgramTab::refresh()
{
    const PlanningSession& s = *m_session;
    m_banner->setText(s.readOnlyMessage().value_or(QString()));
    m_banner->setVisible(s.isReadOnly());
    m_save->setText(s.saveButtonText());
    m_save->setEnabled(s.canSave());
    m_notify->setVisible(s.offersTeamActions());
    m_remind->setVisible(s.offersTeamActions());
    m_overlay->setVisible(s.isSaving());
    if (s.isSaving()) {
        // Sized and raised at each save, so the layer lies above all sibling widgets and matches
        // the current size.
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }
    for (QWidget* list :
         {static_cast<QWidget*>(m_plans), static_cast<QWidget*>(m_roster), static_cast<QWidget*>(m_lineup)})
        list->setEnabled(!s.isReadOnly());
    syncPlans();
    syncRoster();
    syncLineup();
}

// Matches the plan cards to the session's items. The first callback builds a card for an index,
// the second refreshes an existing one. Both borrow the local lists by reference, so they are
// valid only while sync() runs.
void NewProgramTab::syncPlans()
{
    const QList<ServiceItem> shown = plan_edits::plansColumn(m_session->items());
    const QList<CloudUser>& users = m_cloud->users();
    m_plans->sync(
        idsOf(shown),
        [this, &shown, &users](int index) {
            auto* card = new ServiceItemCard(shown.at(index), index);
            // Copied because the card's callbacks run long after shown has gone. An id also stays
            // right when the card moves, which an index would not.
            const QString id = shown.at(index).id;
            card->setUsers(users);
            card->onUpdate = [this](const ServiceItem& item) { m_session->updateItem(item); };
            card->onDelete = [this, id] { m_session->deleteItem(id); };
            card->onDuplicate = [this, id] { m_session->duplicateItem(id); };
            return card;
        },
        [&shown, &users](QWidget* row, int index) {
            // The cast relies on this list holding only the rows built by the callback above.
            // Roster and lineup depend on the same pairing.
            auto* card = static_cast<ServiceItemCard*>(row);
            card->setItem(shown.at(index), index);
            card->setUsers(users);
        });
}

// Works like syncPlans(), except that the session addresses roles by position rather than by id,
// so the callbacks have to look the position up.
void NewProgramTab::syncRoster()
{
    const QList<RosterItem> roster = m_session->roster();
    const QList<CloudUser>& users = m_cloud->users();
    QStringList ids;
    for (const RosterItem& role : roster)
        ids << role.id;
    m_roster->sync(
        ids,
        [this, &roster, &users](int index) {
            auto* card = new RosterItemCard(roster.at(index), index);
            card->setUsers(users);
            RosterItemCard* raw = card;
            // The card's current place: roles move under it.
            card->onUpdate = [this, raw](const RosterItem& role) {
                // The id is read from the card at the time of the edit. If a card was built at
                // index 2 and its role now stands at 0, the lookup gives 0; if the role is gone it
                // gives -1 and the edit is dropped.
                if (const int at = indexOfRole(m_session->roster(), raw->role().id); at >= 0)
                    m_session->updateRole(at, role);
            };
            card->onDelete = [this, raw] {
                if (const int at = indexOfRole(m_session->roster(), raw->role().id); at >= 0)
                    m_session->deleteRole(at);
            };
            return card;
        },
        [&roster, &users](QWidget* row, int index) {
            auto* card = static_cast<RosterItemCard*>(row);
            card->setRole(roster.at(index), index);
            card->setUsers(users);
        });
}

// Shows the items that lineupColumn() selects from the same list the plans column uses. Deletion
// goes by id, so the row's index in the column never has to be translated.
void NewProgramTab::syncLineup()
{
    const QList<ServiceItem> shown = plan_edits::lineupColumn(m_session->items());
    m_lineup->sync(
        idsOf(shown),
        [this, &shown](int index) {
            auto* row = new LineupRow(shown.at(index), index, nullptr);
            const QString id = shown.at(index).id;
            row->onDelete = [this, id] { m_session->deleteItem(id); };
            return row;
        },
        [&shown](QWidget* row, int index) { static_cast<LineupRow*>(row)->setItem(shown.at(index), index); });
}

// Asks for a song, then for its key and sequence, and adds it only when both dialogs are
// confirmed. Cancelling either leaves the plan unchanged.
void NewProgramTab::addSong()
{
    // The dialogs return their answer directly, so events can be handled while one is open and the
    // tab may be deleted meanwhile. Each dialog is therefore followed by a check before members
    // are used again.
    QPointer<NewProgramTab> self(this);
    const std::optional<models::Song> song = m_dialogs.pickSong(this);
    if (!song) {
        qCDebug(lcCloud).noquote() << "DEBUG: Song selection cancelled";
        return;
    }
    if (!self)
        return;
    const std::optional<QString> leader = m_session->worshipLeaderMemberId();
    const std::optional<QMap<QString, QString>> config = m_dialogs.configureSong(*song, leader, this);
    if (!config) {
        qCDebug(lcCloud).noquote() << "DEBUG: Song configuration cancelled";
        return;
    }
    if (!self)
        return;
    // value() gives an empty string for an entry the configuration does not contain, so a missing
    // key or sequence arrives as empty text.
    m_session->addSong(*song, config->value(QStringLiteral("key")), config->value(QStringLiteral("sequence")));
}

// Runs in three steps: fetch the cloud's setlists, let the user pick one, then load its songs and
// add them. Waiting for the fetch first lets the picker read the list afterwards.
void NewProgramTab::addSetlist()
{
    QPointer<NewProgramTab> self(this);
    // A plain pointer to an object the tab owns, so it is valid just as long as the tab is. Each
    // continuation checks self before using it.
    PlanningSession* session = m_session.get();
    whenFinished(this, m_cloud->fetchSetlists(), [self, session](const QFuture<void>&) {
        if (!self)
            return;
        const std::optional<SetlistPickerDialog::Choice> choice = self->m_dialogs.pickSetlist(self);
        if (!choice || !self)
            return;
        // The choice holds either a local or a cloud setlist. The flag goes along with the id, so
        // the session knows which of the two the id belongs to.
        const bool isLocal = std::holds_alternative<LocalSetlist>(*choice);
        const QString id = isLocal ? std::get<LocalSetlist>(*choice).id : std::get<models::Setlist>(*choice).id;
        whenDone(
            self, session->setlistSongs(isLocal, id),
            [self, session](const QList<models::Song>& songs) {
                if (self)
                    session->addSongs(songs);
            },
            [](std::exception_ptr) {});
    });
}

void NewProgramTab::notifyTeam()
{
    // The button's visibility dates from the last refresh(), so the condition is tested again at
    // the moment of the call.
    if (!m_session->offersTeamActions())
        return;
    QPointer<NewProgramTab> self(this);
    whenDone(
        this, m_session->notifyTeam(),
        [self](int count) {
            if (self)
                Toast::show(self, Toast::Kind::notified, reminder_text::notifiedText(count));
        },
        [self](std::exception_ptr error) {
            if (self)
                self->toast(false, QStringLiteral("Error: ") + describe(error));
        });
}

void NewProgramTab::showReminderDialog()
{
    // A reminder also needs a scheduled date; without one the dialog does not open.
    if (!m_session->offersTeamActions() || !m_session->fields().scheduledDate)
        return;
    QPointer<NewProgramTab> self(this);
    const std::optional<QString> message = m_dialogs.askReminder(m_session->reminderSuggestions(), this);
    // A cancelled dialog gives no value and a confirmed one may give empty text. Neither sends
    // anything.
    if (!message || message->isEmpty() || !self)
        return;
    whenDone(
        this, m_session->sendReminder(*message),
        [self](int count) {
            if (self)
                Toast::show(self, Toast::Kind::reminded, reminder_text::remindedText(count));
        },
        [self](std::exception_ptr error) {
            if (self)
                self->toast(false, QStringLiteral("Error: ") + describe(error));
        });
}

void NewProgramTab::toast(bool ok, const QString& title, const QString& detail)
{
    Toast::show(this, ok ? Toast::Kind::success : Toast::Kind::failure, title, detail);
}

bool NewProgramTab::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+S saves the plan wherever the focus is while this screen exists; it is consumed even
    // when no save starts.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tests the Ctrl bit alone, so further modifiers do not matter: Ctrl+Shift+S is taken as
        // well.
        if ((key->modifiers() & Qt::ControlModifier) && key->key() == Qt::Key_S) {
            // Holding the keys down produces repeated presses; only the first may start a save.
            if (!key->isAutoRepeat() && m_session->canSave())
                m_session->save();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Keeps the layer matched to the tab even while it is hidden, so a resize during a save leaves no
// strip uncovered.
void NewProgramTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

} // namespace orbek
