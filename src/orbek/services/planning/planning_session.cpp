/*
 * Loads, edits and saves one plan, which kindOf sorts into a new plan, a service document on disk
 * or a cloud service. start() loads it into m_fields, the edit methods change m_fields through
 * plan_edits and emit changed, and a save works on a copy, so edits made meanwhile wait for the
 * next one. Document reads and writes pass through the queue of their file. m_lastSnapshot holds
 * the document state last loaded or written, and auto-save compares against it. Callbacks that may
 * outlive the session hold a QPointer to it and take what else they need by value.
 */
#include "orbek/services/planning/planning_session.h"

#include "common/log_categories.h"
#include "core/backend_client.h"
#include "core/backend_error.h"
#include "core/realtime_channel.h"
#include "core/repositories/notification_repository.h"
#include "orbek/models/local_song.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/cloud_state_support.h"
#include "orbek/services/local_setlists_state.h"
#include "orbek/services/local_storage_state.h"
#include "orbek/services/planning/plan_edits.h"
#include "orbek/services/planning/reminder_text.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/worker_job.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"

#include <QFileInfo>
#include <QSet>
#include <QVariantAnimation>

namespace orbek {

using cloud_state_detail::Pending;

namespace {

// Early returns use this so that callers can wait on the result just as they would on a real save.
QFuture<void> finishedVoid()
{
    return QtFuture::makeReadyFuture();
}

// The error travels inside the future as a std::runtime_error, so a caller meets it when it reads
// the result and not at the call.
template <typename T> QFuture<T> failedWith(const QString& message)
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::runtime_error(message.toStdString())));
}

// The service as stored: notifications speak of what the team can see, not of unsaved edits.
const Program* storedProgram(const CloudState& cloud, const QString& id)
{
    for (const Program& program : cloud.programs()) {
        if (program.id == id)
            return &program;
    }
    return nullptr;
}

} // namespace

// Fills in the shared objects, which the session uses but does not own; the clock and the
// auto-save interval keep their defaults.
PlanningSession::Environment PlanningSession::Environment::fromInstances()
{
    Environment env;
    env.cloud = &CloudState::instance();
    env.ui = &UiState::instance();
    env.localSetlists = &LocalSetlistsState::instance();
    env.storage = &LocalStorageState::instance();
    env.client = &BackendClient::instance();
    return env;
}

// The data path also tells the kind: none is a plan not saved yet, a service file name is a
// document, and any other text is taken as the id of a cloud service.
PlanningSession::Kind PlanningSession::kindOf(const std::optional<QString>& dataPath)
{
    if (!dataPath)
        return Kind::newPlan;
    return ZpFileService::isServiceFile(*dataPath) ? Kind::document : Kind::cloud;
}

// m_kind is computed from m_dataPath and m_fields from m_env.now(). Members are initialised in the
// order of their declaration, so m_dataPath and m_env must stay declared ahead of the members that
// read them. Nothing is loaded here; that waits for start().
PlanningSession::PlanningSession(QString tabId, std::optional<QString> dataPath, Environment env, QObject* parent)
    : QObject(parent), m_tabId(std::move(tabId)), m_dataPath(std::move(dataPath)), m_kind(kindOf(m_dataPath)),
      m_env(std::move(env)), m_fields(PlanFields::defaults(m_env.now()))
{
    m_progress = new QVariantAnimation(this);
    m_progress->setStartValue(0.0);
    m_progress->setEndValue(1.0);
    m_progress->setDuration(kProgressDurationMs);
    connect(m_progress, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Creeps towards 90 % while the save runs; the end sets 100 %.
        m_saveProgress = value.toDouble() * 0.9;
        m_env.ui->updateSaveProgress(progressKey(), m_saveProgress);
    });
    m_autoSaveTimer.setInterval(m_env.autoSaveIntervalMs);
    connect(&m_autoSaveTimer, &QTimer::timeout, this, &PlanningSession::autoSaveTick);
}

PlanningSession::~PlanningSession()
{
    if (m_membersChannel)
        m_membersChannel->unsubscribe();
    m_autoSaveTimer.stop();
    // Queues a last save of a changed document. The write uses copies of the path and the fields,
    // so it can finish after this object is gone; the QPointer is null by then and the session's
    // own state is skipped.
    flush();
}

void PlanningSession::start()
{
    // Users and services are requested for all kinds of plan. A new plan then keeps its defaults,
    // a document is read from disk, and a cloud plan is looked up among the services already held,
    // with programsChanged to bring it in later if it is missing.
    m_env.cloud->fetchUsers();
    m_env.cloud->refreshPrograms();
    if (m_kind == Kind::document)
        loadDocument();
    else if (m_kind == Kind::cloud)
        loadCloudPlan();
    subscribeToMemberChanges();
}

// ---- loading ----------------------------------------------------------------------------------

void PlanningSession::setReadOnly(const QString& message)
{
    m_readOnlyMessage = message;
    // A read-only plan has nothing to write back, so the timer can rest; autoSaveTick and
    // saveDocument also check for read-only themselves.
    m_autoSaveTimer.stop();
    emit changed();
}

void PlanningSession::loadDocument()
{
    // The absolute path is also the queue's key. saveDocument builds it the same way, so loads and
    // saves of one file meet in the same queue even when the data path is relative.
    const QString file = QFileInfo(*m_dataPath).absoluteFilePath();
    if (!QFileInfo::exists(file)) {
        qCWarning(lcCloud).noquote() << "[Planning] Error loading local program: no file at " + file;
        setReadOnly(QStringLiteral("The plan document was not found: ") + *m_dataPath);
        return;
    }
    m_loading = true;
    emit changed();
    QPointer<PlanningSession> self(this);
    // Through the document's queue: a save of the same document still running goes first.
    DocumentQueue::forKey(file)->enqueue([self, file] {
        // The first function runs on the worker, so it captures just the path and touches no
        // session state. The callbacks do that, after checking that the tab was not closed during
        // the read.
        return runOnWorker<Json>(
            [file] { return ZpFileService::readForRewrite(file).payload; },
            [self, file](Json payload) {
                if (!self)
                    return;
                // Starting from the current fields means that a time or date missing from the
                // document keeps its default.
                PlanFields fields = self->m_fields;
                fields.title = plan_document::titleFromPath(file);
                self->m_loading = false;
                try {
                    plan_document::readPayload(payload, fields);
                    plan_edits::makeIdsUnique(fields.items);
                } catch (const std::exception& error) {
                    // What was read stays on screen, but a save would drop what was not: read-only.
                    self->m_fields = fields;
                    qCWarning(lcCloud).noquote() << "[Planning] Error loading local program: " + QString(error.what());
                    // m_lastSnapshot stays unset on this path, so hasUnsavedChanges reports false,
                    // and autoSaveTick and flush return before they save anything.
                    self->setReadOnly(QStringLiteral("This plan could not be read completely (") +
                                      QString::fromUtf8(error.what()) +
                                      QStringLiteral("). It is shown read-only so the document is not overwritten."));
                    return;
                }
                self->m_fields = fields;
                // Taken after makeIdsUnique, so ids replaced during loading do not count as an
                // unsaved change.
                self->m_lastSnapshot = plan_document::snapshot(fields);
                self->armAutoSave();
                emit self->changed();
            },
            [self](const WorkerFailure& failure) {
                qCWarning(lcCloud).noquote() << "[Planning] Error loading local program: " + failure.detail;
                if (!self)
                    return;
                self->m_loading = false;
                self->setReadOnly(QStringLiteral("This plan document could not be read: ") +
                                  failure.message(failure.detail));
            });
    });
}

bool PlanningSession::applyCloudPlan()
{
    const Program* program = storedProgram(*m_env.cloud, *m_dataPath);
    if (!program)
        return false;
    try {
        // Filled as a copy and assigned at the end, so an exception on the way leaves m_fields as
        // it was.
        PlanFields fields = m_fields;
        fields.title = program->title;
        fields.scheduledDate = program->date.toLocalTime();
        fields.startTime = PlanTime(program->startTime);
        // A service without an end time is shown with the current time of day as its end.
        fields.endTime = program->endPlanTime().value_or(PlanTime(m_env.now().time()));
        fields.items = program->items;
        fields.roster = program->roster;
        plan_edits::makeIdsUnique(fields.items);
        m_fields = fields;
    } catch (const std::exception& error) {
        qCWarning(lcCloud).noquote() << "[Planning] Error loading program: " + QString(error.what());
        return false;
    }
    return true;
}

void PlanningSession::loadCloudPlan()
{
    if (applyCloudPlan()) {
        emit changed();
        return;
    }
    // Not among the loaded services (yet): nothing to edit, and nothing a save could write over.
    setReadOnly(QStringLiteral("This service is not loaded yet. It opens here as soon as it has loaded."));
    // The watch stays connected until a change of the service list brings this service. It is cut
    // after the first success, because a later refresh would otherwise replace what the user has
    // edited in the tab.
    m_programsWatch = connect(m_env.cloud, &CloudState::programsChanged, this, [this] {
        if (!applyCloudPlan())
            return;
        disconnect(m_programsWatch);
        m_readOnlyMessage.reset();
        emit changed();
    });
}

void PlanningSession::subscribeToMemberChanges()
{
    // Without a client or an organisation id there is nothing to listen to, and the session works
    // on without live member updates.
    if (!m_env.client || !m_env.cloud->organization() || m_env.cloud->organization()->id.isEmpty())
        return;
    const QString orgId = m_env.cloud->organization()->id;
    if (m_membersChannel) {
        m_membersChannel->unsubscribe();
        // The old channel is deleted later, from the event loop, in case it is still busy
        // delivering a signal.
        m_membersChannel->deleteLater();
    }
    m_membersChannel = new RealtimeChannel(*m_env.client, QStringLiteral("members_") + orgId, this);
    m_membersChannel->onPostgresChanges(
        PostgresChangeFilter::equals(QStringLiteral("organization_members"), QStringLiteral("organization_id"), orgId));
    // A change only triggers a new fetch of the users; its row data is not applied here.
    connect(m_membersChannel, &RealtimeChannel::postgresChange, this, [this](const PostgresChange& change) {
        qCDebug(lcCloud).noquote() << "[Planning] DEBUG: Realtime member change detected: " + change.eventType;
        m_env.cloud->fetchUsers();
    });
    // Subscribing comes last, when the filter and the handler are in place, so that no early
    // change goes unheard.
    m_membersChannel->subscribe();
}

// ---- state ------------------------------------------------------------------------------------

bool PlanningSession::hasUnsavedChanges() const
{
    // A snapshot is set only for documents, after loading or writing. For new and cloud plans
    // there is nothing to compare with, and the result is false whatever was edited.
    return m_lastSnapshot && plan_document::snapshot(m_fields) != *m_lastSnapshot;
}

bool PlanningSession::canSave() const
{
    // This guards save(). saveDocument has a check of its own that ignores the title and
    // m_isSaving, so deleting an item or adding songs is written even with an empty title or while
    // another save runs.
    return !m_fields.title.isEmpty() && !m_isSaving && !m_loading && !isReadOnly();
}

QString PlanningSession::saveButtonText() const
{
    if (m_isSaving)
        return QStringLiteral("Saving...");
    return m_dataPath ? QStringLiteral("Save Changes") : QStringLiteral("Save & Create");
}

void PlanningSession::edited()
{
    emit changed();
}

// ---- edits ------------------------------------------------------------------------------------

void PlanningSession::setTitle(const QString& title)
{
    if (!editable() || title == m_fields.title)
        return;
    m_fields.title = title;
    edited();
}

void PlanningSession::addItem()
{
    if (!editable())
        return;
    m_fields.items.append(plan_edits::newItem(m_fields.items));
    edited();
}

void PlanningSession::updateItem(const ServiceItem& item)
{
    if (!editable())
        return;
    if (plan_edits::replace(m_fields.items, item))
        edited();
}

void PlanningSession::duplicateItem(const QString& id)
{
    if (!editable())
        return;
    if (plan_edits::duplicate(m_fields.items, id, ServiceItem::makeId()))
        edited();
}

// In a document the deletion is written at once instead of waiting for the timer. For a new or
// cloud plan saveDocument returns a finished future, and the removal stays in m_fields until
// save().
QFuture<void> PlanningSession::deleteItem(const QString& id)
{
    if (!editable() || !plan_edits::remove(m_fields.items, id))
        return finishedVoid();
    edited();
    QFuture<void> saved = saveDocument();
    // Sent without waiting for the queued write; saveDocument sends it again when the file has
    // been written.
    m_env.ui->notifyServiceChanged();
    return saved;
}

void PlanningSession::moveItem(bool lineup, int oldIndex, int newIndex)
{
    if (!editable())
        return;
    if (plan_edits::moveInColumn(m_fields.items, lineup, oldIndex, newIndex))
        edited();
}

void PlanningSession::addRole()
{
    if (!editable())
        return;
    m_fields.roster.append(plan_edits::newRole());
    edited();
}

void PlanningSession::updateRole(int index, const RosterItem& role)
{
    // Roles are addressed by position, not by id as items are, so an index remembered from before
    // a move or a deletion may name another role. One outside the roster is ignored.
    if (!editable() || index < 0 || index >= m_fields.roster.size())
        return;
    m_fields.roster[index] = role;
    edited();
}

void PlanningSession::deleteRole(int index)
{
    if (!editable() || index < 0 || index >= m_fields.roster.size())
        return;
    m_fields.roster.removeAt(index);
    edited();
}

void PlanningSession::moveRole(int oldIndex, int newIndex)
{
    if (!editable())
        return;
    if (plan_edits::moveRole(m_fields.roster, oldIndex, newIndex))
        edited();
}

// Goes from roster to user id, then from the loaded users to the member id that belongs to it.
// None means that no starred role has an assignee or that this user is not among the loaded users.
std::optional<QString> PlanningSession::worshipLeaderMemberId() const
{
    const std::optional<QString> userId = plan_edits::worshipLeaderUserId(m_fields.roster);
    if (!userId) {
        qCDebug(lcCloud).noquote() << "[Planning] DEBUG: No Worship Leader found in roster.";
        return std::nullopt;
    }
    std::optional<QString> memberId;
    for (const CloudUser& user : m_env.cloud->users()) {
        if (user.userId == *userId) {
            memberId = user.memberId;
            break;
        }
    }
    qCDebug(lcCloud).noquote() << "[Planning] DEBUG: Found Worship Leader Member ID: " + memberId.value_or("null");
    return memberId;
}

void PlanningSession::addSong(const models::Song& song, const QString& key, const QString& sequence)
{
    if (!editable())
        return;
    // The order is the size before the append, which is the new item's index. The current worship
    // leader becomes the assignee at this moment; a later change in the roster does not reach
    // songs already added.
    m_fields.items.append(plan_edits::songItem(ServiceItem::makeSongId(), song.title, song.artist,
                                               int(m_fields.items.size()),
                                               key.isEmpty() ? std::nullopt : std::optional<QString>(key),
                                               sequence.isEmpty() ? std::nullopt : std::optional<QString>(sequence),
                                               song.id, plan_edits::worshipLeaderUserId(m_fields.roster)));
    edited();
    saveDocument();
    m_env.ui->notifyServiceChanged();
}

void PlanningSession::addSongs(const QList<models::Song>& songs)
{
    if (!editable() || songs.isEmpty())
        return;
    // Starts with the ids already in the plan and grows with each song added, so a new id is
    // checked against both.
    QSet<QString> ids;
    for (const ServiceItem& item : m_fields.items)
        ids.insert(item.id);
    const std::optional<QString> leader = plan_edits::worshipLeaderUserId(m_fields.roster);
    for (const models::Song& song : songs) {
        // The same song twice in one millisecond would repeat an id: a suffix keeps them apart.
        const QString base = plan_edits::setlistSongItemId(QDateTime::currentMSecsSinceEpoch(), song.id);
        QString id = base;
        // Counts up from 2 until the id is free: three adds of one song in the same millisecond
        // end in the plain id, then "_2", then "_3".
        for (int n = 2; ids.contains(id); ++n)
            id = base + QLatin1Char('_') + QString::number(n);
        ids.insert(id);
        m_fields.items.append(plan_edits::songItem(id, song.title, song.artist, int(m_fields.items.size()),
                                                   song.key.isEmpty() ? std::nullopt : std::optional<QString>(song.key),
                                                   std::nullopt, song.id, leader));
    }
    // Signals and saves once for the whole batch, after the loop, so a document is not rewritten
    // for each song.
    edited();
    saveDocument();
    m_env.ui->notifyServiceChanged();
}

// Gives both sources one shape: local songs are converted to the cloud format and returned in a
// future that is already finished. Without a local setlist store the list is empty.
QFuture<QList<models::Song>> PlanningSession::setlistSongs(bool isLocal, const QString& setlistId) const
{
    if (!isLocal)
        return m_env.cloud->getSetlistSongs(setlistId);
    Pending<QList<models::Song>> done;
    QList<models::Song> songs;
    if (m_env.localSetlists) {
        for (const LocalSong& song : m_env.localSetlists->getSetlistSongs(setlistId))
            songs.append(song.toCloudSongFormat());
    }
    done.finish(songs);
    return done.future();
}

// ---- saving -----------------------------------------------------------------------------------

void PlanningSession::armAutoSave()
{
    if (m_kind == Kind::document && !isReadOnly())
        m_autoSaveTimer.start();
}

void PlanningSession::beginExplicitSave()
{
    m_isSaving = true;
    m_saveProgress = 0;
    m_env.ui->markTabSaving(progressKey());
    // Stopped and rewound first, so the bar starts from 0 even if the animation of an earlier save
    // is still running.
    m_progress->stop();
    m_progress->setCurrentTime(0);
    m_progress->start();
    emit changed();
}

// Resets the session's own state only. The mark in the UI state is cleared by the callers through
// markTabDone, because that has to happen even when the session no longer exists.
void PlanningSession::endExplicitSave(bool success)
{
    m_progress->stop();
    if (success)
        m_saveProgress = 1;
    m_isSaving = false;
    emit changed();
}

// Documents go to saveDocument and leave the tab open; new and cloud plans go to the cloud, and
// success closes the tab. The returned future finishes normally after a failure too, so a caller
// learns of errors from saveFailed and not from the future.
QFuture<void> PlanningSession::save()
{
    if (!canSave())
        return finishedVoid();
    if (m_kind == Kind::document)
        return saveDocument();

    UiState* ui = m_env.ui;
    const QString key = progressKey();
    beginExplicitSave();
    if (!m_env.cloud->currentUser() || !m_env.cloud->organization()) {
        // Nothing would be written: say so instead of closing the tab as if it had been saved.
        ui->markTabDone(key);
        endExplicitSave(false);
        emit saveFailed(QStringLiteral("Sign in to your organisation to save this service to the cloud."));
        return finishedVoid();
    }
    const PlanFields f = m_fields;
    // The day is read in local time because the UTC date can differ: 23:30 UTC on 9 March is
    // already 10 March one hour further east.
    const std::optional<QDate> day =
        f.scheduledDate ? std::optional<QDate>(f.scheduledDate->toLocalTime().date()) : std::nullopt;
    // The start is sent as a clock time, while the end stays a PlanTime, whose hour may pass 23.
    const QTime start = f.startTime.clockTime();
    Pending<void> done;
    QPointer<PlanningSession> self(this);
    auto succeeded = [self, ui, key, done] {
        ui->markTabDone(key);
        if (self) {
            self->endExplicitSave(true);
            // Closing comes after the last use of self, since it may end this session; the rest of
            // the callback needs only its own captures.
            ui->closeTab(key);
        }
        done.finish();
    };
    auto failed = [self, ui, key, done](std::exception_ptr error) {
        const QString text = describe(error);
        qCWarning(lcCloud).noquote() << "[Planning] Error saving service: " + text;
        ui->markTabDone(key);
        if (self) {
            self->endExplicitSave(false);
            emit self->saveFailed(text);
        }
        done.finish();
    };
    // The UI state outlives the screen, so the saving mark is cleared even after a tab switch.
    if (m_kind == Kind::newPlan) {
        whenDone(
            ui, m_env.cloud->createProgramWithDetails(f.title, f.items, f.roster, day, start, f.endTime),
            [succeeded, failed](const std::optional<Program>& created) {
                // The request can finish without an error and still hold no service. That counts
                // as a failure, so the tab stays open with its content.
                if (!created) {
                    failed(std::make_exception_ptr(
                        std::runtime_error("The service could not be created. Check the connection and try again.")));
                    return;
                }
                succeeded();
            },
            failed);
    } else {
        whenDone(ui,
                 m_env.cloud->updateProgramWithDetails(*m_dataPath, f.title, f.items, f.roster, day, start, f.endTime),
                 succeeded, failed);
    }
    return done.future();
}

// An explicit save shows progress and marks the tab, an auto-save does neither. The future
// finishes after success and failure alike, and at once when the plan is no document, is read-only
// or is still loading.
QFuture<void> PlanningSession::saveDocument(bool isAutoSave)
{
    if (m_kind != Kind::document || isReadOnly() || m_loading)
        return finishedVoid();
    const bool explicitSave = !isAutoSave;
    if (explicitSave)
        beginExplicitSave();
    const QString file = QFileInfo(*m_dataPath).absoluteFilePath();
    const PlanFields fields = m_fields;
    // Taken from the same copy that is written. Edits made during the write therefore still differ
    // from m_lastSnapshot afterwards, and the next tick picks them up.
    const QString snapshot = plan_document::snapshot(fields);
    const QString key = progressKey();
    UiState* ui = m_env.ui;
    LocalStorageState* storage = m_env.storage;
    QPointer<PlanningSession> self(this);
    Pending<void> done;
    // The one ending for a finished write, a missing file and a worker failure. It clears the
    // tab's mark before looking at self, so the mark also goes when the session is gone.
    auto finished = [self, ui, key, explicitSave, snapshot, isAutoSave, done](bool ok, const QString& error) {
        if (explicitSave)
            ui->markTabDone(key);
        if (self) {
            self->m_autoSavePending = false;
            if (ok)
                self->m_lastSnapshot = snapshot; // what is on disk now
            else if (isAutoSave)
                self->m_failedSnapshot = snapshot; // not retried until the plan changes
            if (explicitSave)
                self->endExplicitSave(ok);
            if (!ok)
                emit self->saveFailed(error);
        }
        done.finish();
    };
    // Reading, changing and writing form one queued job. If two such jobs on one file overlapped,
    // the later write could bring back what it had read before the other's change.
    DocumentQueue::forKey(file)->enqueue([file, fields, storage, ui, finished] {
        return runOnWorker<bool>(
            [file, fields] {
                // Checked inside the job, because the file can disappear while the job waits its
                // turn. False leads to a message, and no new file is created in its place.
                if (!QFileInfo::exists(file))
                    return false;
                // Only the plan keys change: keynotes, settings, the configuration part, pictures
                // and media are written back as they were read. A document that cannot be read
                // fails here and is left as it is.
                ZpFileData data = ZpFileService::readForRewrite(file);
                plan_document::writeKeys(data.payload, fields);
                ZpFileService::writeSync(file, data);
                return true;
            },
            [file, storage, ui, finished](bool written) {
                if (!written) {
                    qCWarning(lcCloud).noquote() << "[Planning] Error saving local service: no file at " + file;
                    finished(false, QStringLiteral("The plan document no longer exists: ") + file);
                    return;
                }
                if (storage)
                    storage->refresh();
                ui->notifyServiceChanged();
                finished(true, {});
            },
            [finished](const WorkerFailure& failure) {
                qCWarning(lcCloud).noquote() << "[Planning] Error saving local service: " + failure.detail;
                finished(false, failure.message(failure.detail));
            });
    });
    return done.future();
}

void PlanningSession::autoSaveTick()
{
    // m_isSaving stands for a running explicit save and m_autoSavePending for one from this timer;
    // skipping both keeps slow writes from piling up in the queue.
    if (m_kind != Kind::document || !m_lastSnapshot || isReadOnly() || m_loading || m_isSaving || m_autoSavePending)
        return;
    const QString now = plan_document::snapshot(m_fields);
    // A state that failed to auto-save is not tried again until the plan differs from it, so a
    // lasting error is not reported at each tick.
    if (now == *m_lastSnapshot || now == m_failedSnapshot)
        return;
    // Set before the call, because the end of the save is what clears it again.
    m_autoSavePending = true;
    saveDocument(true);
}

// Unlike autoSaveTick, this goes ahead while another save is running or when the same state has
// failed before; the queue places it behind the running job.
void PlanningSession::flush()
{
    if (m_kind != Kind::document || !m_lastSnapshot || isReadOnly() || m_loading || !hasUnsavedChanges())
        return;
    // Marked as saving so that quitting waits for it; the mark goes when the queue is done.
    UiState* ui = m_env.ui;
    const QString key = progressKey();
    ui->markTabSaving(key);
    // Saved as an auto-save, so no progress animation starts in a session being destroyed. The
    // callback is tied to the UI state for the same reason: it must still run when this object is
    // gone.
    whenFinished(ui, saveDocument(true), [ui, key](const QFuture<void>&) { ui->markTabDone(key); });
}

// ---- team -------------------------------------------------------------------------------------

QDateTime PlanningSession::startMoment() const
{
    // Only the day of scheduledDate counts and its time of day is ignored: 9 March with a start
    // time of 10:30 gives 9 March, 10:30. Without a date, today is used.
    const QDate day = m_fields.scheduledDate ? m_fields.scheduledDate->toLocalTime().date() : m_env.now().date();
    return m_fields.startTime.on(day);
}

QStringList PlanningSession::reminderSuggestions() const
{
    const QDateTime start = startMoment();
    // The suggestions use the title and start as shown in the tab, unsaved edits included, whereas
    // sendReminder passes on the stored title.
    return reminder_text::suggestions(reminder_text::daysUntil(start, m_env.now()), m_fields.title, start);
}

QFuture<int> PlanningSession::notifyTeam()
{
    if (m_kind != Kind::cloud || !m_env.client)
        return failedWith<int>(QStringLiteral("Only a saved cloud service can notify its team."));
    // Looked up at each call, so a service that has left the loaded list fails here before a
    // request is made.
    const Program* stored = storedProgram(*m_env.cloud, *m_dataPath);
    if (!stored)
        return failedWith<int>(QStringLiteral("Save the service before notifying the team."));
    return NotificationRepository(*m_env.client).notifyTeam(*m_dataPath, stored->title, stored->date);
}

QFuture<int> PlanningSession::sendReminder(const QString& message)
{
    if (m_kind != Kind::cloud || !m_env.client)
        return failedWith<int>(QStringLiteral("Only a saved cloud service can remind its team."));
    // Trimming serves this check only; the message is passed on as it was typed.
    if (message.trimmed().isEmpty())
        return failedWith<int>(QStringLiteral("The reminder has no message."));
    const Program* stored = storedProgram(*m_env.cloud, *m_dataPath);
    if (!stored)
        return failedWith<int>(QStringLiteral("Save the service before reminding the team."));
    return NotificationRepository(*m_env.client).sendReminder(*m_dataPath, stored->title, message);
}

} // namespace orbek
