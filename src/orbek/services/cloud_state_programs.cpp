// CloudState: the organisation's service programs of the loaded window.
#include "orbek/services/cloud_state.h"

#include "common/log_categories.h"
#include "orbek/services/cloud_state_support.h"

#include <QDebug>

#include <algorithm>

namespace orbek {

using namespace cloud_state_detail;

namespace {

// Bounds, in days from the current moment, of the window that fetchPrograms asks for. After a
// fetch m_programs holds services from seven days ago to ninety days ahead, and
// hasScheduleConflict compares against that list alone.
constexpr int kDaysBack = 7;
constexpr int kDaysAhead = 90;

// The sort is stable because rowsFor gives each role without assignees the same orderIndex of -1.
// Those rows come out ahead of the items, which are numbered from 0, and keep the order in which
// the backend returned them.
void sortByOrder(QList<models::ServiceItem>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const models::ServiceItem& a, const models::ServiceItem& b) {
        return a.orderIndex < b.orderIndex;
    });
}

// Seconds are cut, not rounded: 10:15:42 becomes 10:15:00. Both sides of the overlap test in
// hasScheduleConflict go through here, so they compare on whole minutes of local time.
QDateTime onDay(const QDate& day, const QTime& time)
{
    return QDateTime(day, QTime(time.hour(), time.minute()), Qt::LocalTime);
}

// Start and end of a planned service: the given day (today when none) at the given times (start:
// now when none). An end hour of 24 or more falls on a following day.
std::pair<QDateTime, std::optional<QDateTime>> scheduleBounds(const std::optional<QDate>& date,
                                                              const std::optional<QTime>& startTime,
                                                              const std::optional<PlanTime>& endTime)
{
    // The clock is read once for both defaults. With two readings around midnight the day could
    // come from before it and the time from after it, which would put the start almost a day too
    // early.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = date.value_or(now.date());
    const QDateTime start = onDay(day, startTime.value_or(now.time()));
    const std::optional<QDateTime> end = endTime ? std::optional<QDateTime>(endTime->on(day)) : std::nullopt;
    return {start, end};
}

// Whole minutes of a stored duration, halves away from zero.
int minutesOf(qint64 seconds)
{
    return int(seconds >= 0 ? (seconds + 30) / 60 : -((-seconds + 30) / 60));
}

} // namespace

// Backend rows name people by membership id, local items and roles by user id. This is the reading
// direction; memberWithUserId serves the writing direction. A member who is not in m_users, or
// whose user id is empty, gives nullopt, and the mapping code then leaves that person out.
std::optional<QString> CloudState::userIdOfMember(const std::optional<QString>& memberId) const
{
    // Without this check a null id would compare equal to the null memberId of a user who has no
    // membership, and that user would be returned.
    if (!memberId)
        return std::nullopt;
    for (const CloudUser& user : m_users) {
        if (user.memberId == memberId && !user.userId.isEmpty())
            return user.userId;
    }
    return std::nullopt;
}

// The pointer refers into m_users and holds only until that list changes, so use it at once and do
// not keep it or capture it in a continuation. An empty user id finds nobody, even if a loaded
// member has an empty one too.
const CloudUser* CloudState::memberWithUserId(const QString& userId) const
{
    for (const CloudUser& user : m_users) {
        if (!userId.isEmpty() && user.userId == userId)
            return &user;
    }
    return nullptr;
}

// Reads back what rowsFor writes for one item. The id exists only in this direction, since rowsFor
// sends its rows without one.
ServiceItem CloudState::mapCoreItemToLocal(const models::ServiceItem& row) const
{
    ServiceItem item;
    item.id = row.id;
    item.title = row.title;
    item.type = serviceItemTypeFromCloudWord(row.type);
    item.description = row.description;
    item.key = row.key;
    item.sequence = row.sequence;
    item.order = int(row.orderIndex);
    item.songId = row.songId;
    // Local durations are whole minutes: 90 stored seconds become 2, 89 become 1. A row without a
    // duration leaves the field as the new item has it.
    if (row.durationSeconds)
        item.duration = minutesOf(*row.durationSeconds);
    // The member in assigned_to goes first because rowsFor stores the first assignee there, so the
    // order survives a save and a load. If that member cannot be resolved, the first extra
    // assignee who can takes the front place.
    if (const std::optional<QString> userId = userIdOfMember(row.assignedTo))
        item.assigneeIds = QStringList{*userId};
    for (const QString& member : row.extraAssignees) {
        const std::optional<QString> userId = userIdOfMember(member);
        if (userId && !item.assigneeIds.contains(*userId))
            item.assigneeIds << *userId;
    }
    return item;
}

// Builds the local program from the service row, its items and its assignments. The item rows must
// come in sorted, as loadProgram hands them over, because their order is taken as it is. Roles
// have two sources: assignments for roles with people, and items of type roster for roles without.
Program CloudState::mapServiceToProgram(const models::Service& service, const QList<models::ServiceItem>& itemRows,
                                        const QList<models::ServiceAssignment>& assignments) const
{
    QList<ServiceItem> items;
    QList<RosterItem> rosterFromItems;
    for (const models::ServiceItem& row : itemRows) {
        const ServiceItem item = mapCoreItemToLocal(row);
        // A roster row is not a step of the service but a role nobody is assigned to, stored by
        // rowsFor with the role in the title and the team in the description. It is moved to the
        // roster here, so it does not show up among the items.
        if (item.type != ServiceItemType::roster) {
            items.append(item);
        } else {
            RosterItem role;
            role.id = item.id;
            role.role = item.title;
            role.teamName = item.description.value_or(QStringLiteral("General"));
            rosterFromItems.append(role);
        }
    }
    // One role per run of assignments with the same role and team (a role with three members is
    // stored as three rows, one after the other).
    QList<RosterItem> roster;
    for (const models::ServiceAssignment& row : assignments) {
        const std::optional<QString> userId = userIdOfMember(row.memberId);
        // Only the last role is compared, so the result depends on the order of the rows.
        // Vocals/Band for m1 and m2, then Drums/Band for m3, then Vocals/Band for m4 give three
        // roles: Vocals with two people, Drums with one, and Vocals again with one. A role that
        // already has three people is full, and the next matching row starts another.
        if (!roster.isEmpty() && roster.back().role == row.roleName && roster.back().teamName == row.teamName &&
            roster.back().assigneeIds.size() < 3) {
            // A member who is not loaded adds nobody, but the row still joins or creates its role,
            // so the role itself stays visible.
            if (userId && !roster.back().assigneeIds.contains(*userId))
                roster.back().assigneeIds.append(*userId);
            continue;
        }
        RosterItem role;
        // The role takes the id of the first row of its run; the ids of the rows merged into it
        // are not kept.
        role.id = row.id;
        role.role = row.roleName;
        role.teamName = row.teamName;
        if (userId)
            role.assigneeIds = QStringList{*userId};
        roster.append(role);
    }
    roster.append(rosterFromItems);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = service.date.toLocalTime();
    std::optional<QTime> end;
    int endDays = 0;
    if (service.endTime) {
        const QDateTime local = service.endTime->toLocalTime();
        end = QTime(local.time().hour(), local.time().minute());
        // The end is kept as a time of day plus a day offset, both in local time. A service from
        // 22:00 on the 3rd to 01:30 on the 4th gets the end 01:30 and the offset 1. The offset is
        // held to 0 or 1, and an end on the same day gives 0.
        endDays = int(std::clamp<qint64>(start.date().daysTo(local.date()), 0, 1));
    }
    Program program(service.id, service.title, now, now, start, QTime(start.time().hour(), start.time().minute()), end,
                    items, roster, service.keynotes, service.isNote);
    program.endDayOffset = endDays;
    program.worshipLeaderMemberId = service.worshipLeaderId;
    return program;
}

// Fetches the items, then the assignments, and maps them once both are there. Copies of done share
// one promise, so whichever step ends the chain completes the future returned here, and an error
// in either request fails it.
QFuture<Program> CloudState::loadProgram(const models::Service& service)
{
    Pending<Program> done;
    whenDone(
        this, m_serviceRepository.getServiceItems(service.id),
        [this, done, service](QList<models::ServiceItem> items) {
            sortByOrder(items);
            whenDone(
                this, m_serviceRepository.getServiceAssignments(service.id),
                [this, done, service, items](const QList<models::ServiceAssignment>& assignments) {
                    done.finish(mapServiceToProgram(service, items, assignments));
                },
                done.failer());
        },
        done.failer());
    return done.future();
}

// Loads the services one at a time by calling itself with the next index, so the result has the
// order of the input and there is one chain of requests at a time. The list so far is passed along
// by value. The first failure fails the whole load, and no partial list is handed out.
QFuture<QList<Program>> CloudState::loadPrograms(const QList<models::Service>& services, int index,
                                                 QList<Program> loaded)
{
    // Ends the recursion, and also answers an empty list of services at once with an empty result.
    if (index >= services.size()) {
        Pending<QList<Program>> done;
        done.finish(loaded);
        return done.future();
    }
    Pending<QList<Program>> done;
    whenDone(
        this, loadProgram(services.at(index)),
        [this, done, services, index, loaded](const Program& program) mutable {
            loaded.append(program);
            whenDone(
                this, loadPrograms(services, index + 1, loaded),
                [done](const QList<Program>& all) { done.finish(all); }, done.failer());
        },
        done.failer());
    return done.future();
}

// Replaces m_programs only after every service has loaded. When a request fails, the error is
// logged, the former list stays and the future still finishes normally, so its completion does not
// tell that new data arrived.
QFuture<void> CloudState::fetchPrograms()
{
    Pending<void> done;
    if (!m_organization) {
        done.finish();
        return done.future();
    }
    const QDateTime now = QDateTime::currentDateTime();
    const std::optional<QString> branchId =
        m_currentBranch ? std::optional<QString>(m_currentBranch->id) : std::optional<QString>();
    const QString orgId = m_organization->id;
    whenDone(
        this,
        m_serviceRepository.getServices(now.addDays(-kDaysBack), now.addDays(kDaysAhead), branchId, QStringList{orgId}),
        [this, done, orgId](const QList<models::Service>& services) {
            whenDone(
                this, loadPrograms(services, 0, {}),
                [this, done, orgId](const QList<Program>& loaded) {
                    // The organisation may have been left or switched while the requests ran. A
                    // late answer for the old one would overwrite the list of the new one, so it
                    // is dropped; the future finishes all the same.
                    if (m_organization && m_organization->id == orgId) {
                        m_programs = loaded;
                        notify(Topic::programs);
                    }
                    done.finish();
                },
                [done](std::exception_ptr error) {
                    qCWarning(lcCloud).noquote() << "[CloudState] Error fetching programs: " + describe(error);
                    done.finish();
                });
        },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching programs: " + describe(error);
            done.finish();
        });
    return done.future();
}

// inOrder stops at the first failed step, but fetchPrograms logs its request errors and finishes
// normally, so the songs are fetched even after the programs could not be loaded.
QFuture<void> CloudState::refreshPrograms()
{
    return inOrder(this, {[this] { return fetchPrograms(); }, [this] { return fetchSongs(); }});
}

// If the person in the deciding role is not loaded, the search ends with nullopt and does not try
// a later role. When creating, that null goes to the backend as it is; when updating, it lets the
// stored leader stay.
std::optional<QString> CloudState::worshipLeaderOf(const QList<RosterItem>& roster) const
{
    // The backend keeps the leader as a membership row: the first assignee of the first
    // worship-leader role that has one, when that user is a loaded member.
    for (const RosterItem& role : roster) {
        if (role.isWorshipLeader && !role.assigneeIds.isEmpty()) {
            if (const CloudUser* member = memberWithUserId(role.assigneeIds.front()))
                return member->memberId;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The last choice for the leader in updateProgramWithDetails. The result is also null when the
// signed-in user is loaded but has no membership id.
std::optional<QString> CloudState::currentMemberId() const
{
    if (!m_currentUser)
        return std::nullopt;
    if (const CloudUser* member = memberWithUserId(m_currentUser->userId))
        return member->memberId;
    return std::nullopt;
}

// Turns local items and roles into rows to store, the reverse of mapServiceToProgram. User ids
// become membership ids, and people who are not loaded or have no membership are left out. The
// assignments of one role are written one after another, which the merging of runs on reading
// depends on.
CloudState::PlannedRows CloudState::rowsFor(const QString& serviceId, const QList<ServiceItem>& items,
                                            const QList<RosterItem>& roster, bool withDurations) const
{
    PlannedRows rows;
    for (int i = 0; i < items.size(); ++i) {
        const ServiceItem& item = items.at(i);
        models::ServiceItem row;
        row.serviceId = serviceId;
        row.title = item.title;
        row.type = serviceItemTypeCloudWord(item.type);
        row.description = item.description;
        // Minutes go back to seconds, 5 to 300. The cast comes before the multiplication so that
        // the product is computed in 64 bits.
        if (withDurations && item.duration)
            row.durationSeconds = qint64(*item.duration) * 60;
        row.songId = item.songId;
        // The position in the list decides the order, not item.order, so callers reorder a program
        // by moving its items within the list.
        row.orderIndex = i;
        // Every assignee that is a loaded member: the first in assigned_to, the others after it.
        QStringList members;
        for (const QString& userId : item.assigneeIds) {
            const CloudUser* member = memberWithUserId(userId);
            if (member && member->memberId && !members.contains(*member->memberId))
                members << *member->memberId;
        }
        // takeFirst needs a list that is not empty. An item whose assignees are all unknown keeps
        // assignedTo unset.
        if (!members.isEmpty()) {
            row.assignedTo = members.takeFirst();
            // At most two people follow the first: with m1, m2, m3 and m4, m1 is in assigned_to
            // and m2 and m3 are the extras.
            row.extraAssignees = members.mid(0, 2);
        }
        row.key = item.key;
        row.sequence = item.sequence;
        rows.items.append(row);
    }
    for (const RosterItem& role : roster) {
        // An assignment needs a member, so a role without people cannot be stored as one. It
        // becomes an item of type roster, and the order -1 keeps it apart from the real items,
        // which start at 0.
        if (role.assigneeIds.isEmpty()) {
            models::ServiceItem row;
            row.serviceId = serviceId;
            row.title = role.role;
            row.type = QStringLiteral("roster");
            row.description = role.teamName;
            row.orderIndex = -1;
            rows.items.append(row);
            continue;
        }
        for (const QString& userId : role.assigneeIds) {
            const CloudUser* member = memberWithUserId(userId);
            if (!member || !member->memberId)
                continue;
            models::ServiceAssignment assignment;
            assignment.serviceId = serviceId;
            assignment.memberId = *member->memberId;
            assignment.roleName = role.role;
            assignment.confirmed = false;
            assignment.teamName = role.teamName;
            rows.assignments.append(assignment);
        }
    }
    return rows;
}

// Works in three chained steps: create the service, store its rows under the id the backend
// returned, then load the program back. m_programs and the listeners see the program only after
// the last step. A failed request is logged and ends in nullopt rather than in a failed future, so
// callers must check the value.
QFuture<std::optional<Program>> CloudState::createProgramWithDetails(
    const QString& title, const QList<ServiceItem>& items, const QList<RosterItem>& roster,
    const std::optional<QDate>& date, const std::optional<QTime>& startTime, const std::optional<PlanTime>& endTime,
    const std::optional<QString>& orgId, const std::optional<QString>& branchId, bool branchIdExplicit)
{
    Pending<std::optional<Program>> done;
    if (!m_currentUser || !m_organization) {
        done.finish(std::nullopt);
        return done.future();
    }
    // Named copies, not a structured binding: lambdas below capture them.
    const auto bounds = scheduleBounds(date, startTime, endTime);
    const QDateTime start = bounds.first;
    const std::optional<QDateTime> end = bounds.second;
    const std::optional<QString> leader = worshipLeaderOf(roster);
    // The flag lets a caller ask for no branch at all: with branchIdExplicit a null branchId is
    // passed on as null. Without the flag the argument is not used and the current branch, if
    // there is one, is taken.
    const std::optional<QString> chosenBranch =
        branchIdExplicit ? branchId : (m_currentBranch ? std::optional<QString>(m_currentBranch->id) : std::nullopt);
    qCDebug(lcCloud).noquote() << "[CloudState] DEBUG: createProgramWithDetails - branch given " +
                                      branchId.value_or("null") + ", chosen " + chosenBranch.value_or("null");
    const QString organizationId = orgId.value_or(m_organization->id);

    auto failed = [done](std::exception_ptr error) {
        qCWarning(lcCloud).noquote() << "[CloudState] Error creating program: " + describe(error);
        done.finish(std::nullopt);
    };
    whenDone(
        this, m_serviceRepository.createService(title, start, end, leader, organizationId, chosenBranch),
        [this, done, failed, items, roster](const models::Service& service) {
            // Items and roles in one backend call, so they are stored whole or not at all.
            const PlannedRows rows = rowsFor(service.id, items, roster, true);
            whenDone(
                this, m_serviceRepository.updateServiceProgram(service, rows.items, rows.assignments),
                [this, done, failed, service](const models::Service&) {
                    // The program is read back instead of being built from the arguments because
                    // rowsFor sets no row ids; the loaded items and roles carry the stored ones.
                    whenDone(
                        this, loadProgram(service),
                        [this, done](const Program& program) {
                            m_programs.append(program);
                            notify(Topic::programs);
                            done.finish(program);
                        },
                        failed);
                },
                failed);
        },
        failed);
    return done.future();
}

// Reads the stored service, replaces its row and plan, loads the result and swaps it into the
// local state. Unlike createProgramWithDetails, it passes an error of these requests on through
// the future. Without a signed-in user or an organisation it finishes at once and changes nothing.
QFuture<void> CloudState::updateProgramWithDetails(const QString& programId, const QString& title,
                                                   const QList<ServiceItem>& items, const QList<RosterItem>& roster,
                                                   const std::optional<QDate>& date,
                                                   const std::optional<QTime>& startTime,
                                                   const std::optional<PlanTime>& endTime)
{
    Pending<void> done;
    if (!m_currentUser || !m_organization) {
        done.finish();
        return done.future();
    }
    // Named copies, not a structured binding: lambdas below capture them.
    const auto bounds = scheduleBounds(date, startTime, endTime);
    const QDateTime start = bounds.first;
    const std::optional<QDateTime> end = bounds.second;
    const std::optional<QString> leader = worshipLeaderOf(roster);

    // Shared by the one case where the service is known to be absent. programId is not passed on,
    // so the program then lives under the id of the newly created service.
    auto create = [this, done, title, items, roster, date, startTime, endTime] {
        whenDone(
            this, createProgramWithDetails(title, items, roster, date, startTime, endTime),
            [done](const std::optional<Program>&) { done.finish(); }, done.failer());
    };
    auto failed = [done](std::exception_ptr error) {
        qCWarning(lcCloud).noquote() << "[CloudState] Error updating program: " + describe(error);
        done.fail(error);
    };
    whenDone(
        this, m_serviceRepository.getService(programId),
        [this, done, failed, create, programId, title, items, roster, start, end,
         leader](const std::optional<models::Service>& stored) {
            if (!stored) {
                qCDebug(lcCloud).noquote()
                    << "[CloudState] DEBUG: Service " + programId + " not found in cloud, falling back to create.";
                create();
                return;
            }
            models::Service row;
            row.id = programId;
            row.date = start;
            row.title = title;
            // A leader named in the roster wins; otherwise the stored leader stays, and only a
            // service without one takes the signed-in user's membership.
            row.worshipLeaderId =
                leader ? leader : (stored->worshipLeaderId ? stored->worshipLeaderId : currentMemberId());
            row.endTime = end;
            row.organizationId = stored->organizationId ? stored->organizationId : m_organization->id;
            // The branch comes from the stored row, not from m_currentBranch, so editing a service
            // while another branch is selected does not move it.
            row.branchId = stored->branchId;
            // Items and roles are replaced in one backend transaction, so a failure keeps the old plan.
            const PlannedRows rows = rowsFor(programId, items, roster, true);
            whenDone(
                this, m_serviceRepository.updateServiceProgram(row, rows.items, rows.assignments),
                [this, done, failed, row, stored](const models::Service&) {
                    // The row that was sent has no keynotes and no note flag set. Both are copied
                    // from the stored service, because loadProgram takes them from the service it
                    // is given and the local program would otherwise lose them.
                    models::Service written = row;
                    written.keynotes = stored->keynotes;
                    written.isNote = stored->isNote;
                    whenDone(
                        this, loadProgram(written),
                        [this, done](const Program& program) {
                            // Only an entry that is already listed is replaced. If the list was
                            // reloaded meanwhile and no longer holds this program, nothing is
                            // added.
                            for (Program& entry : m_programs) {
                                if (entry.id == program.id)
                                    entry = program;
                            }
                            // The selected program is a copy of its own, so replacing the list
                            // entry does not update it.
                            if (m_selectedProgram && m_selectedProgram->id == program.id)
                                m_selectedProgram = program;
                            notify(Topic::programs);
                            done.finish();
                        },
                        failed);
                },
                failed);
        },
        // A service that could not be read is not assumed gone: creating a second one would
        // leave the stored plan behind under a new id.
        failed);
    return done.future();
}

// Reads the service before writing it, so a missing one is reported as an error instead of passing
// as saved. The local programs change only after the backend has accepted the update.
QFuture<void> CloudState::saveCloudKeynotes(const QString& programId, const Json& keynotes)
{
    Pending<void> done;
    auto failed = [done](std::exception_ptr error) {
        qCWarning(lcCloud).noquote() << "[CloudState] Error saving cloud keynotes: " + describe(error);
        done.fail(error);
    };
    whenDone(
        this, m_serviceRepository.getService(programId),
        [this, done, failed, programId, keynotes](const std::optional<models::Service>& stored) {
            if (!stored) {
                // Gone, or no longer readable: the keynotes were not stored, and the tab must not
                // believe they were.
                failed(std::make_exception_ptr(BackendError(
                    BackendError::Kind::NothingChanged, 0, {},
                    QStringLiteral("Nothing was changed: the service no longer exists or you may not change it."))));
                return;
            }
            // Starting from the stored row keeps its title, times, leader and other fields as they
            // were read; only the keynotes differ.
            models::Service row = *stored;
            row.keynotes = keynotes;
            whenDone(
                this, m_serviceRepository.updateService(row),
                [this, done, programId, keynotes] {
                    for (Program& entry : m_programs) {
                        if (entry.id == programId)
                            entry = entry.copyWith(keynotes);
                    }
                    done.finish();
                },
                failed);
        },
        failed);
    return done.future();
}

// Works on the programs already loaded and asks the backend nothing, so it answers at once.
// Programs of all loaded days are looked at, not just those of the given date.
bool CloudState::hasScheduleConflict(const QDate& date, const QTime& startTime, const QTime& endTime) const
{
    const QDateTime plannedStart = onDay(date, startTime);
    const QDateTime plannedEnd = onDay(date, endTime);
    for (const Program& program : m_programs) {
        const QDate day = program.date.toLocalTime().date();
        const QDateTime start = onDay(day, program.startTime);
        const QDateTime end = program.endTime ? onDay(day, *program.endTime) : start.addSecs(2 * 3600);
        // Both ranges are open at the end, so services that only touch do not collide. A program
        // at 10:00 without an end time counts until 12:00: a plan from 12:00 to 13:00 is free, one
        // from 11:59 is not.
        if (plannedStart < end && start < plannedEnd)
            return true;
    }
    return false;
}

} // namespace orbek
