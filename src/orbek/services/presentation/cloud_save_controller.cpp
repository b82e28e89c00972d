/*
 * Saves a document's service plan and keynotes to one or more cloud destinations and remembers the
 * program ids, so later saves update instead of create. saveToCloud() reads the file on a worker,
 * lays the session's title and schedule over it and, for an unlinked document, asks where to save.
 * performCloudSave() parses the plan into a shared SaveRun, which saveNext() takes through the
 * destinations one at a time until finishSave() records the link in session and file. File access
 * goes through the queue of the document's path. After loading, a stored link is verified or the
 * schedule is checked for conflicts.
 */
#include "orbek/services/presentation/cloud_save_controller.h"

#include "common/log_categories.h"
#include "core/backend_error.h"
#include "orbek/models/plan_service_item.h"
#include "orbek/models/roster_item.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/cloud_state_support.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/worker_job.h"
#include "orbek/services/zp_file_service.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>

#include <exception>
#include <memory>

namespace orbek {

namespace {

// Takes the place of the branch id in a destination key when there is no branch. Such keys are
// written into documents under cloudProgramIds, so with another value here the stored ids would no
// longer be found by key.
const QString kOrgWide = QStringLiteral("__org__");

// "HH:mm" with exactly two whole numbers; none otherwise.
std::optional<QTime> parseClock(const Json& payload, const char* key)
{
    const std::optional<QString> text = json::readOptionalString(payload, key);
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = parts[0].trimmed().toInt(&hourOk);
    const int minute = parts[1].trimmed().toInt(&minuteOk);
    // A failed toInt() gives 0, so "ab:30" would build the valid time 00:30. The two flags
    // therefore have to be tested along with the time itself, which rejects ranges such as 24:00.
    const QTime time(hour, minute);
    if (!hourOk || !minuteOk || !time.isValid())
        return std::nullopt;
    return time;
}

std::optional<QDate> parseDate(const Json& payload, const char* key)
{
    const std::optional<QString> text = json::readOptionalString(payload, key);
    if (!text)
        return std::nullopt;
    // Everything from the first T on is dropped, so a full timestamp gives the day as written,
    // with no time zone conversion.
    const QString day = text->section(QLatin1Char('T'), 0, 0).trimmed();
    const QDate date = QDate::fromString(day, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

// What one save carries from destination to destination.
struct CloudSaveController::SaveRun
{
    // The plan is parsed once and held here, so edits made while the run is under way don't give
    // its destinations different versions.
    QString title;
    QList<ServiceItem> items;
    QList<RosterItem> roster;
    std::optional<QDate> date;
    std::optional<QTime> start;
    std::optional<QTime> end;
    Json keynotes;
    std::vector<CloudDestination> destinations;
    // Only selects the wording of the success message; whether a destination is updated or created
    // depends on the ids below.
    bool wasLinked = false;
    CloudSaveUi ui;

    // The program named by the document's link. When there is none, the first program created in
    // this run takes the place.
    std::optional<QString> primaryId;
    // Program ids by destination key, copied from the link at the start and extended as programs
    // are created.
    std::map<QString, QString> programIds;
    // The destination now being handled. It moves on after success and failure alike, so between
    // steps it equals saved plus the number of failed keys.
    std::size_t index = 0;
    int saved = 0;
    QStringList failedKeys;
};

CloudSaveController::CloudSaveController(PresentationSession& session) : QObject(&session), m_session(session)
{
    // The session may finish loading before or after this object is built. Connecting first and
    // then testing the state covers both cases, and m_loadChecked keeps the checks from running
    // twice.
    connect(&session, &PresentationSession::loadFinished, this, &CloudSaveController::onLoaded);
    if (session.loadState() == PresentationSession::LoadState::loaded)
        onLoaded();
}

CloudState* CloudSaveController::cloud() const
{
    return m_session.environment().cloud;
}

QString CloudSaveController::destinationKey(const CloudDestination& destination)
{
    // Organisation "o1" with branch "b2" gives "o1:b2", without a branch "o1:__org__", and the
    // placeholder with neither gives ":__org__".
    return destination.orgId.value_or(QString()) + QLatin1Char(':') + destination.branchId.value_or(kOrgWide);
}

CloudDestination CloudSaveController::destinationFromKey(const QString& key)
{
    // Splits at the first colon, so a branch id may contain colons but an organisation id must
    // not. A key with no colon counts as a whole organisation.
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    const QString org = colon < 0 ? key : key.left(colon);
    const QString branch = colon < 0 ? kOrgWide : key.mid(colon + 1);
    CloudDestination destination;
    if (!org.isEmpty())
        destination.orgId = org;
    if (branch != kOrgWide)
        destination.branchId = branch;
    return destination;
}

Json CloudSaveController::destinationsToJson(const std::vector<CloudDestination>& destinations)
{
    Json list = Json::array();
    for (const CloudDestination& destination : destinations) {
        Json entry = Json::object();
        // The placeholder of a linked document that had no recorded destination stays an empty
        // object.
        if (destination.orgId) {
            entry["orgId"] = destination.orgId->toStdString();
            entry["branchId"] = json::nullable(destination.branchId);
        }
        list.push_back(std::move(entry));
    }
    return list;
}

// ---- what the panel shows --------------------------------------------------------------------

bool CloudSaveController::showsButton() const
{
    const CloudState* state = cloud();
    // A tab without a file has no button, because the save takes the plan's items and roster from
    // the file on disk.
    return state && state->currentUser() && m_session.filePath().has_value();
}

QString CloudSaveController::buttonLabel() const
{
    if (m_session.cloudLink().destinations.empty())
        return QStringLiteral("Save to Cloud");
    return m_session.cloudDirty() ? QStringLiteral("Update Cloud") : QStringLiteral("Saved");
}

bool CloudSaveController::buttonEnabled() const
{
    if (m_isSaving || m_session.isReadOnly())
        return false;
    // A linked save goes to all recorded destinations together, so a single one whose organisation
    // can't be named disables the whole button.
    const std::vector<DestinationChip> all = chips();
    if (std::any_of(all.begin(), all.end(),
                    [](const DestinationChip& c) { return c.state == DestinationChip::State::notYours; }))
        return false;
    return m_session.cloudLink().destinations.empty() || m_session.cloudDirty();
}

std::vector<DestinationChip> CloudSaveController::chips() const
{
    std::vector<DestinationChip> chips;
    const CloudState* state = cloud();
    for (const CloudDestination& destination : m_session.cloudLink().destinations) {
        // The placeholder of a linked document has no organisation to name, so there can be fewer
        // chips than destinations.
        if (!destination.orgId)
            continue;
        // The name doubles as the test below. Without a cloud state it is "Unknown", which takes
        // the first branch, so the other branch can use the state pointer without a check of its
        // own.
        const QString orgName = state ? state->getOrgName(*destination.orgId) : QStringLiteral("Unknown");
        DestinationChip chip;
        if (orgName == QLatin1String("Unknown")) {
            chip.label = QStringLiteral("Unknown");
            chip.state = DestinationChip::State::notYours;
        } else {
            const std::optional<QString> branch = state->getBranchName(*destination.orgId, destination.branchId);
            chip.label = branch && !branch->isEmpty() ? *branch : orgName;
            // The dirty flag belongs to the document, not to a destination. After a partly failed
            // save, the destinations that did get this version show as modified too.
            chip.state = m_session.cloudDirty() ? DestinationChip::State::modified : DestinationChip::State::saved;
        }
        chips.push_back(chip);
    }
    return chips;
}

bool CloudSaveController::multiDestination() const
{
    const CloudState* state = cloud();
    if (!state)
        return false;
    // One owner or admin role in any organisation is enough; it need not be the organisation
    // finally chosen.
    for (auto it = state->orgRoles().cbegin(); it != state->orgRoles().cend(); ++it) {
        if (it.value() == QLatin1String("owner") || it.value() == QLatin1String("admin"))
            return true;
    }
    return false;
}

void CloudSaveController::setSaving(bool saving)
{
    // performCloudSave() sets the flag again after saveToCloud() has already done so, and this
    // keeps listeners from being told twice.
    if (m_isSaving == saving)
        return;
    m_isSaving = saving;
    emit stateChanged();
    m_session.notifyChanged();
}

// ---- the save --------------------------------------------------------------------------------

void CloudSaveController::saveToCloud(const CloudSaveUi& ui)
{
    CloudState* state = cloud();
    const std::optional<QString> path = m_session.filePath();
    // Two flags keep a second save out: m_isSaving while the file is read and the plan is sent,
    // m_isAsking while a dialog is open and m_isSaving has been cleared.
    if (!state || !state->currentUser() || !path || m_isSaving || m_isAsking || m_session.isReadOnly())
        return;
    setSaving(true); // also keeps a second press out while the document is read
    const QString file = *path;
    QPointer<CloudSaveController> self(this);
    QPointer<PresentationSession> session(&m_session);
    // The job may start after the tab has closed, hence the guarded pointers. The path is asked
    // for again at that moment, with the one from the button press as fallback.
    DocumentQueue::forKey(QFileInfo(file).absoluteFilePath())->enqueue([self, session, fallback = file, ui] {
        const QString file = documentPathNow(session, fallback);
        return runOnWorker<Json>(
            [file] { return ZpFileService::readForRewrite(file).payload; },
            [self, ui](Json payload) {
                if (!self || self->m_session.isDisposed())
                    return;
                PresentationSession& session = self->m_session;
                const DocumentMetadata& metadata = session.metadata();
                QString title = metadata.title;
                // The title falls back to the file name without its last suffix, so "Easter.v2.zp"
                // gives "Easter.v2".
                if (title.isEmpty())
                    title = QFileInfo(*session.filePath()).completeBaseName();
                payload["title"] = title.toStdString();
                // Without a date in the session the file's own date stays in the payload, whereas
                // both times are overwritten in either case.
                if (metadata.scheduledDate)
                    payload["scheduledDate"] = metadata.scheduledDate->toString(Qt::ISODate).toStdString();
                payload["scheduledTime"] = DocumentMetadata::formatTime(metadata.scheduledTime).toStdString();
                payload["scheduledEndTime"] = DocumentMetadata::formatTime(metadata.scheduledEndTime).toStdString();

                const CloudLink& link = session.cloudLink();
                // A linked document is sent without any dialog, and m_isSaving stays set from the
                // button press until the run ends.
                if (link.cloudProgramId) {
                    std::vector<CloudDestination> destinations = link.destinations;
                    // One empty entry gives the run a single step. Its key is ":__org__", and when
                    // no id is recorded under that key saveNext() uses the link's program id.
                    if (destinations.empty())
                        destinations.push_back({}); // the linked program itself
                    self->performCloudSave(std::move(payload), std::move(destinations), true, ui);
                    return;
                }
                // Reading is done and the user may still cancel, so the saving state ends here.
                // The save lambda below sets it again once the choices are made.
                self->setSaving(false);
                if (!ui.chooseDestinations)
                    return;
                QPointer<CloudSaveController> guard(self);
                // While a dialog is open, a second press of the button opens no second one.
                self->m_isAsking = true;
                ui.chooseDestinations(
                    self->multiDestination(),
                    [guard, payload, ui](std::optional<CloudSaveUi::Destinations> chosen) mutable {
                        // Cleared before the answer is looked at, so a cancelled or empty choice
                        // also lets the button work again.
                        if (guard)
                            guard->m_isAsking = false;
                        if (!guard || !chosen || chosen->empty() || guard->m_session.isDisposed())
                            return;
                        // Both the direct way and the one through the schedule dialog end here.
                        // The state is tested again because the session may have been disposed or
                        // another save begun while a dialog was open.
                        const auto save = [guard, ui](Json payload, CloudSaveUi::Destinations destinations) {
                            if (!guard || guard->m_session.isDisposed() || guard->m_isSaving)
                                return;
                            guard->setSaving(true);
                            guard->performCloudSave(std::move(payload), std::move(destinations), false, ui);
                        };
                        // Without the schedule dialog the plan goes out with the date and times
                        // already placed in the payload.
                        if (guard->m_session.isNotesTab() || !ui.chooseSchedule) {
                            save(std::move(payload), std::move(*chosen));
                            return;
                        }
                        const CloudSaveUi::Destinations destinations = *chosen;
                        guard->m_isAsking = true;
                        ui.chooseSchedule(destinations, [guard, payload, destinations,
                                                         save](std::optional<ScheduleResult> schedule) mutable {
                            if (guard)
                                guard->m_isAsking = false;
                            if (!guard || !schedule || guard->m_session.isDisposed())
                                return;
                            payload["scheduledDate"] = schedule->date.toStdString();
                            payload["scheduledTime"] = schedule->startTime.toStdString();
                            payload["scheduledEndTime"] = schedule->endTime.toStdString();
                            // Only a date that parses changes the session's schedule and its saved
                            // metadata. The texts in the payload are sent on regardless, and
                            // performCloudSave() parses them by its own rules.
                            const QDate date = QDate::fromString(schedule->date, Qt::ISODate);
                            if (date.isValid()) {
                                DocumentMetadata& metadata = guard->m_session.metadata();
                                metadata.scheduledDate = date;
                                metadata.scheduledTime =
                                    DocumentMetadata::parseTime(schedule->startTime, 19, metadata.scheduledTime);
                                metadata.scheduledEndTime =
                                    DocumentMetadata::parseTime(schedule->endTime, 20, metadata.scheduledEndTime);
                                guard->m_session.notifyChanged();
                                guard->m_session.saveServiceMetadata();
                            }
                            save(std::move(payload), destinations);
                        });
                    });
            },
            [self, ui](const WorkerFailure& failure) {
                qCWarning(lcPresentation).noquote()
                    << "[CloudSaveController] Error reading service file for cloud save: " + failure.detail;
                if (!self)
                    return;
                // The flag was set before the read was queued; left set, it would refuse all later
                // saves of this tab.
                self->setSaving(false);
                if (ui.notify) {
                    ui.notify(false, QStringLiteral("The document could not be read for the cloud save: ") +
                                         failure.message(QStringLiteral("This file is damaged and can't be opened.")));
                }
            });
    });
}

void CloudSaveController::performCloudSave(Json payload, std::vector<CloudDestination> destinations, bool wasLinked,
                                           const CloudSaveUi& ui)
{
    // The callbacks of each request hold the run, so it lives as long as an answer is outstanding,
    // even if the controller is destroyed first.
    auto run = std::make_shared<SaveRun>();
    run->destinations = std::move(destinations);
    run->wasLinked = wasLinked;
    run->ui = ui;
    try {
        run->title = json::readString(payload, "title", QStringLiteral("Untitled Service"));
        if (const Json* items = json::findArray(payload, "items")) {
            int index = 0;
            for (const Json& entry : *items)
                run->items.append(ServiceItem::fromJson(entry, index++));
        }
        if (const Json* roster = json::findArray(payload, "roster")) {
            for (const Json& entry : *roster)
                run->roster.append(RosterItem::fromJson(entry));
        }
        // Text that is no valid date or time gives an empty value and the save goes on without it,
        // unlike an exception, which ends the run.
        run->date = parseDate(payload, "scheduledDate");
        run->start = parseClock(payload, "scheduledTime");
        run->end = parseClock(payload, "scheduledEndTime");
    } catch (const std::exception& error) {
        // A plan of the wrong form is sent nowhere rather than half.
        qCWarning(lcPresentation).noquote()
            << "[CloudSaveController] Error saving to cloud: " + QString::fromUtf8(error.what());
        setSaving(false);
        if (ui.notify)
            ui.notify(false, QStringLiteral("The service plan could not be read: it holds values of the wrong kind."));
        // Listeners get the end of the run on this path too, with nothing saved out of the
        // destinations asked for.
        emit saveFinished(0, int(run->destinations.size()));
        return;
    }
    // Built once, so the destinations of this run receive the same keynotes. The ids are copies as
    // well: the session's own link stays unchanged until finishSave().
    run->keynotes = m_session.buildKeynotesJson();
    run->primaryId = m_session.cloudLink().cloudProgramId;
    run->programIds = m_session.cloudLink().programIds;
    setSaving(true);
    saveNext(run);
}

void CloudSaveController::saveNext(std::shared_ptr<SaveRun> run)
{
    CloudState* state = cloud();
    // If the cloud state disappears midway, the remaining destinations are neither saved nor
    // listed as failed. They still count in the total, so the run isn't reported as complete.
    if (run->index >= run->destinations.size() || !state) {
        finishSave(run);
        return;
    }
    const CloudDestination destination = run->destinations[run->index];
    const QString key = destinationKey(destination);
    std::optional<QString> programId;
    // An id recorded for this destination comes first. The primary id may stand in only when there
    // is a single destination: with "o1:b1" and "o1:b2" it could belong to the first, and the
    // second would then overwrite that program instead of getting its own.
    if (const auto it = run->programIds.find(key); it != run->programIds.end())
        programId = it->second;
    else if (run->destinations.size() == 1)
        programId = run->primaryId;

    QPointer<CloudSaveController> self(this);
    // A destination ends in either this or savedOne, and both move the index before calling
    // saveNext(), so one failure doesn't keep the others from being tried. When the controller is
    // gone the chain stops here.
    const auto failed = [self, run, key](std::exception_ptr error) {
        qCWarning(lcPresentation).noquote()
            << "[CloudSaveController] Error saving to cloud for " + key + ": " + describe(error);
        run->failedKeys.append(key);
        ++run->index;
        if (self)
            self->saveNext(run);
    };
    const auto savedOne = [self, run] {
        ++run->saved;
        ++run->index;
        if (self)
            self->saveNext(run);
    };
    // The keynotes are stored under the program's id, so they can only follow the create or
    // update. A destination counts as saved only after this second step succeeds.
    const auto storeKeynotes = [self, run, savedOne, failed](const QString& id) {
        if (!self)
            return;
        whenDone(self.data(), self->cloud()->saveCloudKeynotes(id, run->keynotes), savedOne, failed);
    };
    const auto create = [self, run, destination, key, storeKeynotes, failed] {
        if (!self)
            return;
        CloudState* state = self->cloud();
        whenDone(
            self.data(),
            state->createProgramWithDetails(run->title, run->items, run->roster, run->date, run->start, run->end,
                                            destination.orgId, destination.branchId, destination.orgId.has_value()),
            [run, key, storeKeynotes, failed](const std::optional<Program>& program) {
                // A program without an id is treated as a failure, since neither its keynotes nor
                // a later update could be addressed to it.
                if (!program || !program->id) {
                    failed(std::make_exception_ptr(BackendError(BackendError::Kind::InvalidResponse, 0, {},
                                                                QStringLiteral("the program was not created"))));
                    return;
                }
                // Only an empty place is filled, so with several new destinations the first
                // program created stays the primary one.
                if (!run->primaryId)
                    run->primaryId = *program->id;
                // Recorded before the keynotes are sent. If that step fails but another
                // destination succeeds, the id still reaches the link, and the next save updates
                // this program instead of creating a second one.
                run->programIds[key] = *program->id;
                storeKeynotes(*program->id);
            },
            failed);
    };

    if (!programId) {
        create();
        return;
    }
    // An update of a program that is gone would make a new one whose id nobody learns: look first,
    // and create it here, recording the new id, when it is gone.
    const QString id = *programId;
    whenDone(
        this, state->serviceRepository().getService(id),
        [self, run, id, create, storeKeynotes, failed](const std::optional<models::Service>& stored) {
            if (!self)
                return;
            if (!stored) {
                // The id of the missing program has to be cleared here, because create() sets the
                // primary id only when it is empty and the link would otherwise keep naming the
                // old one.
                if (run->primaryId == id)
                    run->primaryId.reset();
                create();
                return;
            }
            whenDone(
                self.data(),
                self->cloud()->updateProgramWithDetails(id, run->title, run->items, run->roster, run->date, run->start,
                                                        run->end),
                [storeKeynotes, id] { storeKeynotes(id); }, failed);
        },
        failed);
}

void CloudSaveController::finishSave(std::shared_ptr<SaveRun> run)
{
    const int total = int(run->destinations.size());
    // The test for a positive total keeps an empty run, where 0 equals 0, from being reported as a
    // success.
    const bool allSaved = run->saved == total && total > 0;
    // Done even for a disposed session: the programs now exist in the cloud, and without their ids
    // in the file the next save after reopening would create them again.
    if (run->saved > 0)
        persistLink(run);

    if (!m_session.isDisposed()) {
        if (run->saved > 0) {
            CloudLink& link = m_session.cloudLink();
            // Failed destinations are recorded as well, so the next update goes to them again.
            // With no recorded id they are created then.
            link.destinations = run->destinations;
            if (run->primaryId)
                link.cloudProgramId = run->primaryId;
            link.programIds = run->programIds;
            m_session.setHasScheduleConflict(false);
            // "Saved" only when every destination has this version; otherwise the button offers the
            // update that retries the others.
            m_session.setCloudDirty(!allSaved);
        }
        // Set directly and not through setSaving(), which returns early when the flag is already
        // clear; the new link has to be announced in any case.
        m_isSaving = false;
        emit stateChanged();
        m_session.notifyChanged();
    }

    if (run->ui.notify) {
        if (allSaved) {
            run->ui.notify(true, run->wasLinked ? QStringLiteral("Cloud service updated")
                                                : QStringLiteral("Saved to ") +
                                                      countWithNoun(run->saved, QStringLiteral("destination"),
                                                                    QStringLiteral("destinations")));
        } else if (run->saved > 0) {
            // The keys are filled in last, so a percent sign inside one can't be mistaken for a
            // place marker by a later arg(). With one failure among three destinations the text
            // starts "Saved to 2 of 3 destinations".
            run->ui.notify(false, QStringLiteral("Saved to %1 of %2 destinations; not saved: %3")
                                      .arg(run->saved)
                                      .arg(total)
                                      .arg(run->failedKeys.join(QStringLiteral(", "))));
        } else {
            run->ui.notify(false, QStringLiteral("The service was not saved to the cloud."));
        }
    }
    emit saveFinished(run->saved, total);
}

void CloudSaveController::persistLink(std::shared_ptr<SaveRun> run)
{
    const std::optional<QString> path = m_session.filePath();
    if (!path || m_session.isReadOnly())
        return;
    const QString file = *path;
    Json keys = Json::object();
    // The values are gathered into plain JSON here, so the worker needs neither the run nor the
    // session.
    if (run->primaryId)
        keys["cloudProgramId"] = run->primaryId->toStdString();
    keys["cloudSavedDestinations"] = destinationsToJson(run->destinations);
    Json ids = Json::object();
    for (const auto& [key, id] : run->programIds)
        ids[key.toStdString()] = id.toStdString();
    keys["cloudProgramIds"] = std::move(ids);
    keys["title"] = run->title.toStdString();
    QPointer<PresentationSession> session(&m_session);
    DocumentQueue::forKey(QFileInfo(file).absoluteFilePath())->enqueue([session, fallback = file, keys] {
        const QString file = documentPathNow(session, fallback);
        return runOnWorker<bool>(
            [file, keys] {
                // The file is read again inside the job and only these keys are replaced. Writing
                // back the payload read at the start of the save would undo what other jobs have
                // written to the document since.
                ZpFileData data = ZpFileService::readForRewrite(file);
                for (const auto& [key, value] : keys.items())
                    data.payload[key] = value;
                ZpFileService::writeSync(file, data);
                return true;
            },
            [](bool) {},
            [](const WorkerFailure& failure) {
                qCWarning(lcPresentation).noquote()
                    << "[CloudSaveController] Error persisting cloud tracking: " + failure.detail;
            });
    });
}

// ---- checks at load --------------------------------------------------------------------------

void CloudSaveController::onLoaded()
{
    // The mark is set only once a loaded session with a file is found, so after an earlier signal
    // that didn't qualify a later one can still start the checks.
    if (m_loadChecked || m_session.loadState() != PresentationSession::LoadState::loaded || !m_session.filePath())
        return;
    m_loadChecked = true;
    if (m_session.isNotesTab()) {
        restoreNotesLink();
        return;
    }
    if (m_session.cloudLink().cloudProgramId)
        verifyCloudServiceExists();
    else
        checkServiceConflict();
}

void CloudSaveController::restoreNotesLink()
{
    // A notes document saved to the cloud keeps its link too; without it every later save would
    // make new cloud programs.
    const QString file = *m_session.filePath();
    QPointer<CloudSaveController> self(this);
    QPointer<PresentationSession> session(&m_session);
    DocumentQueue::forKey(QFileInfo(file).absoluteFilePath())->enqueue([self, session, fallback = file] {
        const QString file = documentPathNow(session, fallback);
        return runOnWorker<CloudLink>(
            [file] { return CloudLink::read(ZpFileService::readForRewrite(file).payload); },
            [self](CloudLink link) {
                // A save may have linked the document while the file was being read. That newer
                // link is kept and the one from the file is dropped.
                if (!self || self->m_session.isDisposed() || !link.isLinked() || self->m_session.cloudLink().isLinked())
                    return;
                self->m_session.cloudLink() = link;
                emit self->stateChanged();
                self->m_session.notifyChanged();
                if (link.cloudProgramId)
                    self->verifyCloudServiceExists();
            },
            [](const WorkerFailure& failure) {
                qCWarning(lcPresentation).noquote()
                    << "[CloudSaveController] Error reading the cloud link: " + failure.detail;
            });
    });
}

void CloudSaveController::verifyCloudServiceExists()
{
    CloudState* state = cloud();
    const std::optional<QString> programId = m_session.cloudLink().cloudProgramId;
    if (!state || !programId)
        return;
    QPointer<CloudSaveController> self(this);
    whenDone(
        this, state->serviceRepository().getService(*programId),
        [self, programId](const std::optional<models::Service>& stored) {
            if (!self || stored || self->m_session.isDisposed())
                return;
            // The link names the program it checked, not one a save made meanwhile.
            if (self->m_session.cloudLink().cloudProgramId != programId)
                return;
            // The program is gone, so there is no cloud copy left to be out of date. With the link
            // emptied the button offers a first save again.
            self->m_session.cloudLink() = CloudLink{};
            self->m_session.setCloudDirty(false);
            emit self->stateChanged();
            self->m_session.notifyChanged();
            self->removeLinkFromFile();
        },
        [](std::exception_ptr) {
            // The backend could not be asked: the link stays.
        });
}

void CloudSaveController::removeLinkFromFile()
{
    const std::optional<QString> path = m_session.filePath();
    if (!path || m_session.isReadOnly())
        return;
    const QString file = *path;
    QPointer<PresentationSession> session(&m_session);
    DocumentQueue::forKey(QFileInfo(file).absoluteFilePath())->enqueue([session, fallback = file] {
        const QString file = documentPathNow(session, fallback);
        return runOnWorker<bool>(
            [file] {
                // A document deleted in the meantime is left alone, which avoids a read error in
                // the log for a link that no longer matters.
                if (!QFileInfo::exists(file))
                    return false;
                ZpFileData data = ZpFileService::readForRewrite(file);
                // These are the link keys persistLink() writes, and the two lists must stay in
                // step. The title it also writes belongs to the document and stays.
                for (const char* key : {"cloudProgramId", "cloudSavedDestinations", "cloudProgramIds"})
                    data.payload.erase(key);
                ZpFileService::writeSync(file, data);
                return true;
            },
            [](bool) {},
            [](const WorkerFailure& failure) {
                qCWarning(lcPresentation).noquote()
                    << "[CloudSaveController] Error removing the cloud link: " + failure.detail;
            });
    });
}

void CloudSaveController::checkServiceConflict()
{
    const DocumentMetadata& metadata = m_session.metadata();
    // The warning concerns a dated document that is not yet in the cloud; a linked or undated one
    // clears it without asking the backend.
    if (m_session.cloudLink().isLinked() || !metadata.scheduledDate) {
        m_session.setHasScheduleConflict(false);
        return;
    }
    CloudState* state = cloud();
    if (!state)
        return;
    QPointer<CloudSaveController> self(this);
    whenDone(
        this, state->refreshPrograms(),
        [self] {
            if (!self || self->m_session.isDisposed())
                return;
            // The date may have been changed or removed, or the document linked, while the
            // programs were being refreshed, so the conditions are tested again on the current
            // values.
            const DocumentMetadata& now = self->m_session.metadata();
            if (!now.scheduledDate || self->m_session.cloudLink().isLinked())
                return;
            self->m_session.setHasScheduleConflict(
                self->cloud()->hasScheduleConflict(*now.scheduledDate, now.scheduledTime, now.scheduledEndTime));
        },
        [](std::exception_ptr error) {
            qCWarning(lcPresentation).noquote()
                << "[CloudSaveController] Error checking the schedule: " + describe(error);
        });
}

QFuture<QList<models::Service>> CloudSaveController::fetchMonth(const QDate& month,
                                                                const CloudDestination& destination) const
{
    // Both callbacks below need the promise, and a QPromise can be moved but not copied, so they
    // share it by pointer.
    auto promise = std::make_shared<QPromise<QList<models::Service>>>();
    promise->start();
    QFuture<QList<models::Service>> result = promise->future();
    CloudState* state = cloud();
    if (!state || !destination.orgId) {
        // Without a cloud state or an organisation the future is already finished with an empty
        // list. A failed request gives an empty list too, so the caller can't tell either from a
        // month without services.
        promise->addResult(QList<models::Service>{});
        promise->finish();
        return result;
    }
    const QDate first(month.year(), month.month(), 1);
    // The month's days in local time, sent as the UTC moments they begin and end at.
    const QDateTime from = first.startOfDay().toUTC();
    // Going one month ahead and one day back finds the last day whatever the month's length: from
    // the first of February this reaches the 28th, or the 29th in a leap year.
    const QDateTime to = QDateTime(first.addMonths(1).addDays(-1), QTime(23, 59, 59)).toUTC();
    // The cast only supplies the context object for the callbacks, which touch the promise and not
    // the controller, so the method stays const in effect.
    whenDone(
        const_cast<CloudSaveController*>(this),
        state->serviceRepository().getServices(from, to, destination.branchId, {*destination.orgId},
                                               !destination.branchId.has_value()),
        [promise](const QList<models::Service>& services) {
            promise->addResult(services);
            promise->finish();
        },
        [promise](std::exception_ptr error) {
            qCWarning(lcPresentation).noquote()
                << "[CloudSaveController] Error fetching month services: " + describe(error);
            promise->addResult(QList<models::Service>{});
            promise->finish();
        });
    return result;
}

} // namespace orbek
