/*
 * Holds the signed-in user's rights, organisation, branches, members and program folders, and
 * fills them through chains of asynchronous backend calls. Each step hands its result to the next
 * through whenDone(), and a captured Pending ends the future the caller was given. Writers mark
 * what they changed with touch(), and the next notify() announces the marked topics together with
 * its own. init() and login() follow the same path: organisation, access check, branch, user, then
 * the lists, with a refused user signed out again. The order matters, because role, scope and
 * branch decide which members are fetched, and the members must be there before the programs.
 */
#include "orbek/services/cloud_state.h"
#include "common/json_parse.h"

#include "common/log_categories.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "models/user_profile.h"
#include "orbek/services/cloud_state_support.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>

namespace orbek {

using models::Branch;
using models::Organization;
using namespace cloud_state_detail;

namespace {

const QString kOwner = QStringLiteral("owner");
const QString kAdmin = QStringLiteral("admin");

// These roles see all members and branches of an organisation and may upload to it. The comparison
// is exact, including case.
bool isOwnerOrAdmin(const QString& role)
{
    return role == kOwner || role == kAdmin;
}

// A missing key, a null and a value that is not a string all give nullopt. An empty string is
// returned as it is, so callers that need text must test for that too.
std::optional<QString> optionalText(const Json& info, const char* key)
{
    const auto it = info.find(key);
    if (it == info.end() || !it->is_string())
        return std::nullopt;
    return json::toQString(it->get<std::string>());
}

// Refuses unless the result is an object whose "allowed" is the boolean true. No result, a missing
// key, the number 1 or the text "true" all count as a refusal.
bool accessAllowed(const std::optional<Json>& info)
{
    if (!info || !info->is_object())
        return false;
    const auto it = info->find("allowed");
    return it != info->end() && it->is_boolean() && it->get<bool>();
}

// The access result's role, "member" without a result or a role.
QString roleOrMember(const std::optional<Json>& info)
{
    // No result means the backend gave no access record; the caller still gets a usable role to
    // store or to show in a message.
    if (!info)
        return QStringLiteral("member");
    const std::optional<QString> role = optionalText(*info, "role");
    return role && !role->isEmpty() ? *role : QStringLiteral("member");
}

QString deniedMessage(const QString& role)
{
    return QStringLiteral("Your role (") + role +
           QStringLiteral(") does not have access to Orbek. Contact your church admin to assign you the "
                          "Multimedia ministry role.");
}

} // namespace

CloudState::CloudState(BackendClient& client, Prefs& prefs, QObject* parent)
    : QObject(parent), m_authService(client), m_serviceRepository(client), m_organizationRepository(client),
      m_artistRepository(client), m_albumRepository(client), m_songRepository(client), m_setlistRepository(client),
      m_client(client), m_prefs(prefs)
{
}

CloudState& CloudState::instance()
{
    // Built on first use. Naming the client and the preferences in the initialiser means both
    // exist before the state that refers to them.
    static CloudState state(BackendClient::instance(), Prefs::instance());
    return state;
}

void CloudState::notify(Topics written)
{
    // The pending topics are taken and cleared before the first signal, so a listener that causes
    // another notify() does not announce them twice. With session pending,
    // notify(Topic::organization) sends sessionChanged(), organizationChanged() and then
    // changed(); with nothing pending and no argument, only changed() is sent.
    const Topics topics = m_pending | written;
    m_pending = {};
    if (topics.testFlag(Topic::session))
        emit sessionChanged();
    if (topics.testFlag(Topic::organization))
        emit organizationChanged();
    if (topics.testFlag(Topic::library))
        emit libraryChanged();
    if (topics.testFlag(Topic::setlists))
        emit setlistsChanged();
    if (topics.testFlag(Topic::programs))
        emit programsChanged();
    emit changed();
}

// ---- test set-up

void CloudState::setSessionForTest(const std::optional<CloudUser>& user, const std::optional<QString>& role,
                                   bool isMultimedia, const std::optional<QString>& multimediaScope)
{
    // Writes the fields directly without asking the backend. An empty optional clears its field,
    // so each call sets the whole session part.
    m_currentUser = user;
    m_role = role;
    m_isMultimedia = isMultimedia;
    m_multimediaScope = multimediaScope;
    notify(Topic::session);
}

void CloudState::setLoginMessagesForTest(const std::optional<QString>& accessDeniedMessage,
                                         const std::optional<QString>& loginError)
{
    m_accessDeniedMessage = accessDeniedMessage;
    m_loginError = loginError;
    notify(Topic::session);
}

void CloudState::setOrganizationsForTest(const QList<Organization>& organizations,
                                         const QHash<QString, QList<Branch>>& allowedBranchesByOrg,
                                         const QHash<QString, QString>& orgRoles,
                                         const std::optional<Branch>& currentBranch)
{
    // Sets the organisation lists, roles and current branch only; m_organization and m_branches
    // keep their values, and getOrgName() and getBranchName() may fall back on those.
    m_organizations = organizations;
    m_allowedBranchesByOrg = allowedBranchesByOrg;
    m_orgRoles = orgRoles;
    m_currentBranch = currentBranch;
    notify({Topic::session, Topic::organization});
}

void CloudState::setSetlistsForTest(const QList<models::Setlist>& setlists)
{
    m_setlists = setlists;
    notify(Topic::setlists);
}

void CloudState::setProgramsForTest(const QList<Program>& programs, const std::optional<Program>& selectedProgram)
{
    m_programs = programs;
    m_selectedProgram = selectedProgram;
    notify(Topic::programs);
}

// ---- folders

void CloudState::loadFolders()
{
    // Read both before changing anything, so a bad value leaves the old folders in place.
    QStringList folders;
    // Without the key the list stays empty. A parse error or a wrong type is thrown to init(),
    // which turns it into a failed future.
    if (m_prefs.contains(kFoldersKey)) {
        const Json list = json::parse(m_prefs.getString(kFoldersKey));
        if (!list.is_array())
            throw JsonTypeError(kFoldersKey, "a list of strings", list);
        for (const Json& name : list) {
            if (!name.is_string())
                throw JsonTypeError(kFoldersKey, "a list of strings", name);
            folders << json::toQString(name.get<std::string>());
        }
    }
    // Starts from the assignments in memory, so stored pairs are added to them or replace those
    // with the same program id. The folder list, by contrast, is replaced as a whole.
    QMap<QString, QString> assignments = m_folderAssignments;
    if (m_prefs.contains(kFolderAssignmentsKey)) {
        const Json map = json::parse(m_prefs.getString(kFolderAssignmentsKey));
        if (!map.is_object())
            throw JsonTypeError(kFolderAssignmentsKey, "an object of strings", map);
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.value().is_string())
                throw JsonTypeError(it.key(), "a string", it.value());
            assignments.insert(json::toQString(it.key()), json::toQString(it.value().get<std::string>()));
        }
    }
    m_folders = folders;
    m_folderAssignments = assignments;
}

// A program without an id cannot have an assignment, so it is listed here. What counts is whether
// an assignment exists, not whether its folder appears in m_folders.
QList<Program> CloudState::unfolderedPrograms() const
{
    QList<Program> out;
    for (const Program& program : m_programs) {
        if (!program.id || !m_folderAssignments.contains(*program.id))
            out.append(program);
    }
    return out;
}

QList<Program> CloudState::getProgramsInFolder(const QString& folder) const
{
    QList<Program> out;
    for (const Program& program : m_programs) {
        // The contains() test matters because value() gives an empty string for an unassigned
        // program, which would then match an empty folder name.
        if (program.id && m_folderAssignments.contains(*program.id) && m_folderAssignments.value(*program.id) == folder)
            out.append(program);
    }
    return out;
}

// ---- start-up

QFuture<void> CloudState::init()
{
    // Copies of a Pending captured by the lambdas all end the one future returned here, so each
    // path through the steps must finish it or fail it.
    Pending<void> done;
    try {
        loadFolders();
    } catch (...) {
        // Bad folder preferences end start-up here, before any request is sent.
        done.fail(std::current_exception());
        return done.future();
    }
    auto publicLists = [this, done] {
        whenDone(
            this, loadPublicLists(), [done] { done.finish(); }, done.failer());
    };
    // The artists, albums and songs do not depend on a user, so without a stored session they are
    // the only lists loaded.
    if (!m_authService.currentUser()) {
        publicLists();
        return done.future();
    }
    whenDone(
        this, initSession(),
        [done, publicLists](bool goOn) {
            // False means a refused user was signed out. The public lists are then skipped, but
            // init itself still succeeds.
            if (goOn)
                publicLists();
            else
                done.finish();
        },
        done.failer());
    return done.future();
}

// Step 3 of init: true when init goes on with the public lists (false after signing a refused user
// out). Never fails.
QFuture<bool> CloudState::initSession()
{
    Pending<bool> done;
    // Shared by the steps below. An error is logged and whatever was marked so far is announced;
    // the result is still true, so a failed session does not keep the public lists from loading.
    auto failed = [this, done](std::exception_ptr error) {
        qCWarning(lcCloud).noquote() << "[CloudState] Error initializing session: " + describe(error);
        notify();
        done.finish(true);
    };
    // Needs a current user, which init() has checked. The copy is what the later steps use,
    // however the service's own user changes meanwhile.
    const AuthUser user = *m_authService.currentUser();

    auto signedIn = [this, done, failed, user] {
        // The display name is the full name, else the part of the email before the "@", else
        // "User", so it is not left empty.
        const QString email = user.email.value_or(QString());
        QString name = user.fullName().value_or(QString());
        if (name.isEmpty())
            name = email.section(QLatin1Char('@'), 0, 0);
        if (name.isEmpty())
            name = QStringLiteral("User");
        m_currentUser = CloudUser{user.id, email, name, std::nullopt};
        touch(Topic::session);
        auto loads = [this, done, failed] {
            // The steps are functions rather than futures, so inOrder() can start them in turn.
            // The members come first because the programs are mapped against them.
            const QList<std::function<QFuture<void>()>> steps{
                [this] { return fetchUsers(); }, [this] { return fetchPrograms(); }, [this] { return fetchSetlists(); },
                [this] { return fetchAllOrganizations(); }};
            whenDone(
                this, inOrder(this, steps),
                [this, done] {
                    notify();
                    done.finish(true);
                },
                failed);
        };
        // chooseBranch() reads m_organization without a check, so it may be called only when there
        // is one.
        if (m_organization)
            whenDone(this, chooseBranch(QStringLiteral("DEBUG: Init - Selected branch: ")), loads, failed);
        else
            loads();
    };

    whenDone(
        this, m_organizationRepository.getUserOrganization(),
        [this, done, failed, signedIn](const std::optional<Organization>& org) {
            // Stored before the access check and taken back below if access is refused. It is only
            // marked here, not yet announced.
            m_organization = org;
            touch(Topic::organization);
            // There is no organisation to ask about access, so the role and branch steps are
            // skipped.
            if (!org) {
                signedIn();
                return;
            }
            whenDone(
                this, m_organizationRepository.getOrbekAccessInfo(org->id),
                [this, done, signedIn](const std::optional<Json>& info) {
                    if (accessAllowed(info)) {
                        // Must come before signedIn(), because fetchUsers() picks its query from
                        // the role, scope and branch stored here.
                        applyAccess(*info);
                        signedIn();
                        return;
                    }
                    qCDebug(lcCloud).noquote()
                        << "[CloudState] DEBUG: Init - User no longer has Orbek access, signing out";
                    // The client forgets the session before it tells the service, so the user is
                    // signed out here even when that request fails.
                    m_organization.reset();
                    touch(Topic::organization);
                    whenDone(
                        this, m_authService.signOut(),
                        [this, done] {
                            // m_currentUser is assigned only in signedIn(), which this path does
                            // not reach, so the organisation is all that had to be withdrawn.
                            notify();
                            done.finish(false);
                        },
                        [this, done](std::exception_ptr error) {
                            qCWarning(lcCloud).noquote()
                                << "[CloudState] Error initializing session: " + describe(error);
                            notify();
                            done.finish(false);
                        });
                },
                failed);
        },
        failed);
    return done.future();
}

QFuture<void> CloudState::loadPublicLists()
{
    const QList<std::function<QFuture<void>()>> steps{
        [this] { return fetchArtists(); }, [this] { return fetchAlbums(); }, [this] { return fetchSongs(); }};
    // The failure handler logs and then finishes normally, so a public list that cannot be fetched
    // does not fail init.
    Pending<void> done;
    whenDone(
        this, inOrder(this, steps), [done] { done.finish(); },
        [done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching public data: " + describe(error);
            done.finish();
        });
    return done.future();
}

// Each field is written even when its key is missing: texts become nullopt and the flag false.
// Rights from an earlier access result therefore do not linger. Callers have already tested
// "allowed".
void CloudState::applyAccess(const Json& info)
{
    m_role = optionalText(info, "role");
    const auto multimedia = info.find("is_multimedia");
    m_isMultimedia = multimedia != info.end() && multimedia->is_boolean() && multimedia->get<bool>();
    m_multimediaScope = optionalText(info, "multimedia_scope");
    m_memberBranchId = optionalText(info, "branch_id");
    touch(Topic::session);
}

QFuture<void> CloudState::chooseBranch(const QString& logPrefix)
{
    Pending<void> done;
    // Copied now, because a logout may reset m_organization while the requests are running.
    const QString orgId = m_organization->id;
    whenDone(
        this, m_organizationRepository.getBranches(orgId),
        [this, done, orgId, logPrefix](const QList<Branch>& all) {
            m_branches = all;
            whenDone(
                this, m_organizationRepository.getUserBranchData(orgId),
                [this, done, logPrefix](const QList<Json>& rows) {
                    // The first branch is the default, and the "branch_id" of the first row
                    // replaces it when it names a known branch. With branches A, B and C, a row
                    // naming B selects B; a row naming an unknown branch, or no rows at all,
                    // leaves A. Further rows are not looked at.
                    if (!m_branches.isEmpty()) {
                        m_currentBranch = m_branches.front();
                        if (!rows.isEmpty()) {
                            const std::optional<QString> wanted = optionalText(rows.front(), "branch_id");
                            for (const Branch& branch : std::as_const(m_branches)) {
                                if (wanted && branch.id == *wanted) {
                                    m_currentBranch = branch;
                                    break;
                                }
                            }
                        }
                    }
                    touch(Topic::organization);
                    qCDebug(lcCloud).noquote()
                        << "[CloudState] " + logPrefix +
                               (m_currentBranch ? m_currentBranch->name : QStringLiteral("null"));
                    done.finish();
                },
                done.failer());
        },
        done.failer());
    return done.future();
}

// ---- sign-in and sign-out

QFuture<bool> CloudState::login(const QString& email, const QString& password)
{
    // Announced before the request starts, so a view can show progress and drop the message of the
    // previous attempt.
    m_isLoading = true;
    m_loginError.reset();
    notify(Topic::session);

    Pending<bool> done;
    // The single failure path for the steps below. It ends the loading state and yields false
    // rather than failing the future, so callers learn the reason from m_loginError.
    auto failed = [this, done](std::exception_ptr error) {
        QString authMessage;
        bool auth = false;
        try {
            // Rethrowing is how the type of a stored exception is found. Only a BackendError that
            // calls itself an authentication error shows the backend's own message; anything else
            // gets the fixed connection text.
            std::rethrow_exception(error);
        } catch (const BackendError& backendError) {
            auth = backendError.isAuthError();
            authMessage = backendError.message();
        } catch (...) {
        }
        if (auth) {
            qCWarning(lcCloud).noquote() << "[CloudState] Login auth error: " + describe(error);
            m_loginError = authMessage;
        } else {
            qCWarning(lcCloud).noquote() << "[CloudState] Login error: " + describe(error);
            m_loginError = QString::fromLatin1(kConnectionFailed);
        }
        m_isLoading = false;
        notify(Topic::session);
        done.finish(false);
    };

    whenDone(
        this, m_authService.signIn(email, password),
        [this, done, failed, email](const AuthResponse& response) {
            // An answer without a user is not an exception, so failed() would not see it; it is
            // reported as wrong credentials.
            if (!response.user) {
                m_loginError = QString::fromLatin1(kInvalidCredentials);
                m_isLoading = false;
                notify(Topic::session);
                done.finish(false);
                return;
            }
            const AuthUser user = *response.user;
            // The last stretch, shared by users without an organisation and by those whose access
            // was granted and branch chosen.
            auto letIn = [this, done, failed, email, user] {
                whenDone(
                    this, finishLogin(email, user), [done](bool ok) { done.finish(ok); }, failed);
            };
            whenDone(
                this, m_organizationRepository.getUserOrganization(),
                [this, done, failed, letIn](const std::optional<Organization>& org) {
                    m_organization = org;
                    touch(Topic::organization);
                    if (!org) {
                        letIn();
                        return;
                    }
                    whenDone(
                        this, m_organizationRepository.getOrbekAccessInfo(org->id),
                        [this, done, failed, letIn](const std::optional<Json>& info) {
                            if (accessAllowed(info)) {
                                // Applied before the branch and the lists are loaded, since
                                // finishLogin() begins with fetchUsers(), which depends on these
                                // values.
                                applyAccess(*info);
                                whenDone(this, chooseBranch(QStringLiteral("DEBUG: Login - Selected branch: ")), letIn,
                                         failed);
                                return;
                            }
                            // Set before the sign-out request, so the reason for the refusal is
                            // kept whether or not that request succeeds. A result without a role
                            // is worded as "member".
                            m_accessDeniedMessage = deniedMessage(roleOrMember(info));
                            m_organization.reset();
                            touch({Topic::session, Topic::organization});
                            whenDone(
                                this, m_authService.signOut(),
                                [this, done] {
                                    // m_loginError stays empty here: the sign-in itself worked,
                                    // and m_accessDeniedMessage explains the false result.
                                    m_isLoading = false;
                                    notify(Topic::session);
                                    done.finish(false);
                                },
                                failed);
                        },
                        failed);
                },
                failed);
        },
        failed);
    return done.future();
}

QFuture<bool> CloudState::finishLogin(const QString& email, const AuthUser& user)
{
    QString name = user.fullName().value_or(QString());
    if (name.isEmpty())
        name = email.section(QLatin1Char('@'), 0, 0);
    // Uses the email typed at login, not the one in the response. The member id stays unset, as it
    // comes only with member rows.
    m_currentUser = CloudUser{user.id, email, name, std::nullopt};
    touch(Topic::session);

    Pending<bool> done;
    // The programs are mapped against the member list, so the members come first.
    whenDone(
        this, fetchUsers(),
        [this, done] {
            // Calling the functions in the list starts all six loads at once, unlike init, which
            // runs its session loads one after another. allOf() then waits for them together.
            const QList<QFuture<void>> loads{fetchPrograms(), fetchArtists(),  fetchAlbums(),
                                             fetchSongs(),    fetchSetlists(), fetchAllOrganizations()};
            whenDone(
                this, allOf(this, loads),
                [this, done] {
                    m_isLoading = false;
                    // Cleared only when the login is complete, so an earlier refusal no longer
                    // shows for a user who was let in.
                    m_accessDeniedMessage.reset();
                    notify(Topic::session);
                    done.finish(true);
                },
                done.failer());
        },
        done.failer());
    return done.future();
}

QFuture<void> CloudState::logout()
{
    Pending<void> done;
    // The state is cleared only after the sign-out has succeeded; an error goes to the caller
    // through the future and leaves these fields as they were.
    whenDone(
        this, m_authService.signOut(),
        [this, done] {
            m_currentUser.reset();
            m_programs.clear();
            m_selectedProgram.reset();
            m_users.clear();
            m_organization.reset();
            m_currentBranch.reset();
            m_setlists.clear();
            m_role.reset();
            m_isMultimedia = false;
            m_multimediaScope.reset();
            m_memberBranchId.reset();
            m_accessDeniedMessage.reset();
            m_organizations.clear();
            m_allowedBranchesByOrg.clear();
            m_orgRoles.clear();
            m_orgCanUpload.clear();
            // One notification after all the fields are cleared, so listeners do not see a
            // half-emptied session. The library topic is left out because artists, albums and
            // songs are public and are not touched here.
            notify({Topic::session, Topic::organization, Topic::setlists, Topic::programs});
            done.finish();
        },
        done.failer());
    return done.future();
}

// ---- members and organisations

CloudUser CloudState::memberFromRow(const Json& row)
{
    const QString userId = json::readOptionalString(row, "user_id").value_or(QString());
    const std::optional<QString> memberId = json::readOptionalString(row, "id");
    QString name = QStringLiteral("Unknown");
    // The name is the profile's full name, else its username, else "Unknown". The try block
    // confines a malformed profile to the name: the member is still listed, and the other rows are
    // still read.
    const auto profile = row.find("profile");
    if (profile != row.end() && !profile->is_null()) {
        try {
            Json copy = *profile;
            // The profile may come without its own id, so the row's user id is filled in before
            // parsing. This is done on a copy because the row is const.
            if (copy.is_object() && (!copy.contains("id") || copy["id"].is_null()))
                copy["id"] = row.contains("user_id") ? row["user_id"] : Json(nullptr);
            const models::UserProfile parsed = models::UserProfile::fromJson(copy);
            if (parsed.fullName && !parsed.fullName->isEmpty())
                name = *parsed.fullName;
            else if (parsed.username && !parsed.username->isEmpty())
                name = *parsed.username;
        } catch (const std::exception& error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error parsing profile for user " + userId + ": " +
                                                QString::fromUtf8(error.what());
        }
    }
    return CloudUser{userId, QString(), name, memberId};
}

QFuture<void> CloudState::fetchUsers()
{
    // Raised and announced before the request; each way out of this method lowers it again,
    // including the early return and the failure.
    m_isLoadingUsers = true;
    notify(Topic::organization);
    Pending<void> done;
    if (!m_organization) {
        m_isLoadingUsers = false;
        notify(Topic::organization);
        done.finish();
        return done.future();
    }
    const QString orgId = m_organization->id;
    const QString effectiveRole = m_role.value_or(QStringLiteral("member"));
    const QString scope = m_multimediaScope.value_or(QStringLiteral("null"));
    QFuture<QList<Json>> query;
    // Owners, admins and users with "global" scope get the whole organisation, and so does a user
    // with no known branch. Otherwise only the user's own branch is asked for: role "member" with
    // no scope and branch B gives the members of B. A missing role counts as "member".
    if (isOwnerOrAdmin(effectiveRole) || m_multimediaScope == QStringLiteral("global")) {
        qCDebug(lcCloud).noquote() << "[CloudState] DEBUG: fetchUsers - role " + effectiveRole + ", scope " + scope +
                                          ": all members of the organization";
        query = m_organizationRepository.getOrganizationMembersHelper(orgId);
    } else if (!m_memberBranchId) {
        qCDebug(lcCloud).noquote() << "[CloudState] DEBUG: fetchUsers - role " + effectiveRole + ", scope " + scope +
                                          ", no branch: all members of the organization";
        query = m_organizationRepository.getOrganizationMembersHelper(orgId);
    } else {
        qCDebug(lcCloud).noquote() << "[CloudState] DEBUG: fetchUsers - role " + effectiveRole + ", scope " + scope +
                                          ": members of branch " + *m_memberBranchId;
        query = m_organizationRepository.getBranchMembersHelper(*m_memberBranchId);
    }
    whenDone(
        this, query,
        [this, done, orgId](const QList<Json>& rows) {
            // A sign-out or another organisation meanwhile: these members are no longer ours.
            if (m_organization && m_organization->id == orgId) {
                qCDebug(lcCloud).noquote()
                    << "[CloudState] DEBUG: fetchUsers - " + QString::number(rows.size()) + " members";
                QList<CloudUser> loaded;
                for (const Json& row : rows)
                    loaded.append(memberFromRow(row));
                m_users = loaded;
            }
            // Lowered even when the rows were dropped because the organisation had changed, or the
            // loading state would never end.
            m_isLoadingUsers = false;
            notify(Topic::organization);
            done.finish();
        },
        [this, done](std::exception_ptr error) {
            qCWarning(lcCloud).noquote() << "[CloudState] Error fetching users: " + describe(error);
            m_isLoadingUsers = false;
            notify(Topic::organization);
            done.finish();
        });
    return done.future();
}

QFuture<void> CloudState::fetchAllOrganizations()
{
    Pending<void> done;
    // As with the members, an error is only logged, so a login does not fail for lack of the
    // organisation list.
    auto failed = [done](std::exception_ptr error) {
        qCWarning(lcCloud).noquote() << "[CloudState] Error fetching all organizations: " + describe(error);
        done.finish();
    };
    whenDone(
        this, m_organizationRepository.getUserOrganizations(),
        [this, done, failed](const QList<Organization>& orgs) {
            m_organizations = orgs;
            // Branches and roles are built anew below, one organisation at a time, so entries for
            // organisations the user has left disappear.
            m_allowedBranchesByOrg.clear();
            m_orgRoles.clear();
            touch({Topic::session, Topic::organization});
            whenDone(
                this, fetchOrganizationRights(orgs, 0),
                [this, done] {
                    qCDebug(lcCloud).noquote() << "[CloudState] DEBUG: fetchAllOrganizations - " +
                                                      QString::number(m_organizations.size()) + " organizations";
                    // Announces what was marked for the organisations along the way, so their
                    // rights need no signal of their own.
                    notify();
                    done.finish();
                },
                failed);
        },
        failed);
    return done.future();
}

// Rights in orgs[index] and the ones after it, one organisation after another.
QFuture<void> CloudState::fetchOrganizationRights(const QList<Organization>& orgs, int index)
{
    // Recursion in place of a loop, since each organisation needs several requests before the next
    // may start. With two organisations the calls have index 0, 1 and 2, and the last finishes at
    // once. An error ends the chain: earlier organisations keep their rights, later ones are not
    // asked about.
    Pending<void> done;
    if (index >= orgs.size()) {
        done.finish();
        return done.future();
    }
    const Organization org = orgs.at(index);
    // Ties this level to the rest: its future finishes or fails only when the one for the
    // following organisations does.
    auto next = [this, done, orgs, index] {
        whenDone(
            this, fetchOrganizationRights(orgs, index + 1), [done] { done.finish(); }, done.failer());
    };
    whenDone(
        this, m_organizationRepository.getBranches(org.id),
        [this, done, org, next](const QList<Branch>& all) {
            whenDone(
                this, m_organizationRepository.getOrbekAccessInfo(org.id),
                [this, done, org, next, all](const std::optional<Json>& info) {
                    const QString orgRole = roleOrMember(info);
                    m_orgRoles.insert(org.id, orgRole);
                    // Stays false unless the access result holds the boolean true, and it is
                    // stored either way so that an older value is overwritten.
                    bool canUpload = false;
                    if (info) {
                        const auto it = info->find("can_upload_service");
                        canUpload = it != info->end() && it->is_boolean() && it->get<bool>();
                    }
                    m_orgCanUpload.insert(org.id, canUpload);
                    touch(Topic::session);
                    const bool multimedia = info && info->value("is_multimedia", false) == true;
                    auto logged = [org, orgRole, multimedia](int allCount, int allowedCount) {
                        qCDebug(lcCloud).noquote()
                            << "[CloudState] DEBUG: Org " + org.name + " - role " + orgRole + ", multimedia " +
                                   (multimedia ? QStringLiteral("true") : QStringLiteral("false")) + ", branches " +
                                   QString::number(allCount) + ", allowed " + QString::number(allowedCount);
                    };
                    // Owners and admins may use every branch, so the request for the user's own
                    // branch rows is skipped.
                    if (isOwnerOrAdmin(orgRole)) {
                        m_allowedBranchesByOrg.insert(org.id, all);
                        touch(Topic::organization);
                        logged(all.size(), all.size());
                        next();
                        return;
                    }
                    whenDone(
                        this, m_organizationRepository.getUserBranchData(org.id),
                        [this, org, next, all, logged](const QList<Json>& rows) {
                            // The set drops repeated ids, and walking over "all" below keeps the
                            // branches in their given order and ignores ids that are not in it.
                            // Branches A, B, C with rows C, A, C give A, C.
                            QSet<QString> ids;
                            for (const Json& row : rows) {
                                if (const std::optional<QString> id = optionalText(row, "branch_id"))
                                    ids.insert(*id);
                            }
                            QList<Branch> allowed;
                            for (const Branch& branch : all) {
                                if (ids.contains(branch.id))
                                    allowed.append(branch);
                            }
                            m_allowedBranchesByOrg.insert(org.id, allowed);
                            touch(Topic::organization);
                            logged(all.size(), allowed.size());
                            next();
                        },
                        done.failer());
                },
                done.failer());
        },
        done.failer());
    return done.future();
}

// ---- queries

bool CloudState::canUploadToOrg(const QString& organizationId) const
{
    // The role outweighs the stored flag, so an owner or admin may upload even where the flag is
    // false. An organisation that has not been loaded gives false.
    const auto role = m_orgRoles.constFind(organizationId);
    if (role != m_orgRoles.constEnd() && isOwnerOrAdmin(*role))
        return true;
    return m_orgCanUpload.value(organizationId, false);
}

QString CloudState::getOrgName(const QString& organizationId) const
{
    for (const Organization& org : m_organizations) {
        if (org.id == organizationId)
            return org.name;
    }
    // The current organisation is stored before the full list is fetched, so its name can be found
    // here while the list is still empty.
    if (m_organization && m_organization->id == organizationId)
        return m_organization->name;
    return QStringLiteral("Unknown");
}

std::optional<QString> CloudState::getBranchName(const QString& organizationId,
                                                 const std::optional<QString>& branchId) const
{
    if (!branchId)
        return std::nullopt;
    const auto entry = m_allowedBranchesByOrg.constFind(organizationId);
    // An entry is decisive even when its list is empty: a branch outside it gives nullopt. Only an
    // organisation without an entry falls back to m_branches, the list chooseBranch() loaded for
    // the current organisation.
    const QList<Branch>& list = entry != m_allowedBranchesByOrg.constEnd() ? *entry : m_branches;
    for (const Branch& branch : list) {
        if (branch.id == *branchId)
            return branch.name;
    }
    return std::nullopt;
}

bool CloudState::isSuperAdmin() const
{
    if (!m_currentUser)
        return false;
    // Static, so the pattern is built once. Commas, semicolons and white space separate entries in
    // any mix: "one, two;three" gives three. Empty parts are skipped, so an unset preference names
    // nobody and a user without an email cannot match.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    const QStringList admins = m_prefs.getString(kAdminEmailsKey).split(separators, Qt::SkipEmptyParts);
    // Both sides are lower-cased, so the case used in the preference or at sign-in makes no
    // difference.
    const QString email = m_currentUser->email.toLower();
    for (const QString& admin : admins) {
        if (admin.toLower() == email)
            return true;
    }
    return false;
}

} // namespace orbek
