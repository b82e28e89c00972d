#pragma once

#include "common/json_read.h"
#include "core/auth_service.h"
#include "core/repositories/album_repository.h"
#include "core/repositories/artist_repository.h"
#include "core/repositories/organization_repository.h"
#include "core/repositories/service_repository.h"
#include "core/repositories/setlist_repository.h"
#include "core/repositories/song_repository.h"
#include "models/album.h"
#include "models/artist.h"
#include "models/branch.h"
#include "models/organization.h"
#include "models/setlist.h"
#include "models/song.h"
#include "orbek/models/cloud_user.h"
#include "orbek/models/plan_service_item.h"
#include "orbek/models/program.h"
#include "orbek/models/roster_item.h"

#include <QDate>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace orbek {

class BackendClient;
class Prefs;

// Everything the program knows about the signed-in user's cloud: the user and the access verdict,
// the current organisation and branch, the user's other organisations with their usable branches and
// upload rights, the members, the service programs, the online library lists and setlists, and the
// navigator's cloud folders. Screens read the accessors and listen to the signal of the topic they
// show, or to changed() for any of them; only the operations below change the state, on the UI thread.
// Every loading operation catches its own failure, logs "Error <doing>: <error>" and keeps the old
// values.
class CloudState : public QObject
{
    Q_OBJECT

public:
    // Preference keys, written by nothing in the program.
    static constexpr const char* kFoldersKey = "cloud_folders";                      // JSON list of strings
    static constexpr const char* kFolderAssignmentsKey = "cloud_folder_assignments"; // JSON object
    // Installation setting: the library administrators' e-mail addresses, separated by commas,
    // semicolons or blanks. Empty unless configured.
    static constexpr const char* kAdminEmailsKey = "library_admin_emails";

    static constexpr const char* kInvalidCredentials = "Invalid email or password.";
    static constexpr const char* kConnectionFailed = "Connection failed. Please check your internet and try again.";

    // The client must have been started (SupabaseConfig::init) before the first call.
    CloudState(BackendClient& client, Prefs& prefs, QObject* parent = nullptr);
    static CloudState& instance();

    const ServiceRepository& serviceRepository() const { return m_serviceRepository; }

    // ---- session and access (sessionChanged)
    const std::optional<CloudUser>& currentUser() const { return m_currentUser; }
    bool isLoading() const { return m_isLoading; } // a sign-in is under way
    const std::optional<QString>& role() const { return m_role; }
    bool isMultimedia() const { return m_isMultimedia; }
    const std::optional<QString>& multimediaScope() const { return m_multimediaScope; }
    const std::optional<QString>& memberBranchId() const { return m_memberBranchId; }
    const std::optional<QString>& accessDeniedMessage() const { return m_accessDeniedMessage; }
    const std::optional<QString>& loginError() const { return m_loginError; }
    // The user's role and upload right in each of their organisations.
    const QHash<QString, QString>& orgRoles() const { return m_orgRoles; }
    const QHash<QString, bool>& orgCanUpload() const { return m_orgCanUpload; }

    // ---- organisation, branches and members (organizationChanged)
    const std::optional<models::Organization>& organization() const { return m_organization; }
    const std::optional<models::Branch>& currentBranch() const { return m_currentBranch; }
    const QList<models::Branch>& branches() const { return m_branches; }
    const QList<models::Organization>& organizations() const { return m_organizations; }
    const QHash<QString, QList<models::Branch>>& allowedBranchesByOrg() const { return m_allowedBranchesByOrg; }
    const QList<CloudUser>& users() const { return m_users; }
    bool isLoadingUsers() const { return m_isLoadingUsers; }

    // ---- online library (libraryChanged)
    const QList<models::Artist>& artists() const { return m_artists; }
    const QList<models::Album>& albums() const { return m_albums; }
    const QList<models::Song>& songs() const { return m_songs; }
    bool isLoadingSongs() const { return m_isLoadingSongs; }
    const QList<models::Song>& popularSongs() const { return m_popularSongs; }
    const QList<models::Song>& trendingSongs() const { return m_trendingSongs; }

    // ---- setlists (setlistsChanged)
    const QList<models::Setlist>& setlists() const { return m_setlists; }
    bool isLoadingSetlists() const { return m_isLoadingSetlists; }

    // ---- service programs (programsChanged)
    const QList<Program>& programs() const { return m_programs; }
    const std::optional<Program>& selectedProgram() const { return m_selectedProgram; }

    // ---- start-up, sign-in, sign-out
    // Fails only when the stored folders are of the wrong form.
    QFuture<void> init();
    // True when a user signed in (and was let in).
    QFuture<bool> login(const QString& email, const QString& password);
    // Fails, changing nothing, when the sign-out itself fails.
    QFuture<void> logout();

    // ---- loads (never fail; failures are logged and keep the old values)
    QFuture<void> fetchUsers();
    QFuture<void> fetchAllOrganizations();
    QFuture<void> fetchPrograms();
    QFuture<void> fetchSongs();
    QFuture<void> fetchAlbums();
    QFuture<void> fetchArtists();
    QFuture<void> fetchSetlists();
    // Ranked lists over the loaded songs (base songs only); the fallback when nothing is ranked is
    // the last 15 base songs backwards (popular) or 15 at random (trending).
    QFuture<void> fetchPopularSongs();
    QFuture<void> fetchTrendingSongs();

    // ---- setlists, albums, artists (never fail; failures are logged, and the changes give false so
    // that the screens can report them and show the stored state again)
    QFuture<QList<models::Song>> getSetlistSongs(const QString& setlistId); // empty on failure
    // The new setlist, first in setlists; none without an organisation or user, or on failure.
    QFuture<std::optional<models::Setlist>>
    createSetlist(const QString& name, const std::optional<QString>& description, const QString& visibility);
    QFuture<bool> updateSetlist(const models::Setlist& setlist);
    QFuture<bool> deleteSetlist(const QString& id);
    // Passed to the backend only; the caller reads the songs again.
    QFuture<bool> addSongToSetlist(const QString& setlistId, const QString& songId, int position);
    QFuture<bool> removeSongFromSetlist(const QString& setlistId, const QString& songId);
    // One backend call that writes every position or none; reorders of one setlist run one after the
    // other, in the order they were asked for.
    QFuture<bool> reorderSetlistSongs(const QString& setlistId, const QStringList& songIds);
    QFuture<bool> deleteAlbum(const QString& id);
    QFuture<bool> deleteArtist(const QString& id);
    // Reads the two folder preferences; throws JsonTypeError / json::parse_error on a wrong form.
    void loadFolders();

    // ---- service programs
    QFuture<void> refreshPrograms(); // programs, then songs
    // The new program, appended to programs; none without a user or organisation, or on failure (rows
    // inserted so far stay). Date and times are local; they default to now.
    QFuture<std::optional<Program>> createProgramWithDetails(
        const QString& title, const QList<ServiceItem>& items, const QList<RosterItem>& roster,
        const std::optional<QDate>& date = std::nullopt, const std::optional<QTime>& startTime = std::nullopt,
        const std::optional<PlanTime>& endTime = std::nullopt, const std::optional<QString>& orgId = std::nullopt,
        const std::optional<QString>& branchId = std::nullopt, bool branchIdExplicit = false);
    // Rewrites the service with its items and roster in one backend transaction; a service that the
    // backend reports as not existing is created anew. Fails (after logging) when the service cannot
    // be read or the write fails; the stored service is kept. The end may lie past midnight (25:10).
    QFuture<void> updateProgramWithDetails(const QString& programId, const QString& title,
                                           const QList<ServiceItem>& items, const QList<RosterItem>& roster,
                                           const std::optional<QDate>& date = std::nullopt,
                                           const std::optional<QTime>& startTime = std::nullopt,
                                           const std::optional<PlanTime>& endTime = std::nullopt);
    // Stores the keynotes JSON list on the service row; no notification. Fails (after logging) when the
    // row is gone or the backend refuses the change, so the caller does not report it as saved.
    QFuture<void> saveCloudKeynotes(const QString& programId, const Json& keynotes);
    // Whether the planned local interval overlaps a loaded program (touching ends do not).
    bool hasScheduleConflict(const QDate& date, const QTime& startTime, const QTime& endTime) const;
    Program mapServiceToProgram(const models::Service& service, const QList<models::ServiceItem>& items,
                                const QList<models::ServiceAssignment>& assignments) const;
    ServiceItem mapCoreItemToLocal(const models::ServiceItem& row) const;

    // ---- queries
    bool canUploadToOrg(const QString& organizationId) const;
    QString getOrgName(const QString& organizationId) const;
    std::optional<QString> getBranchName(const QString& organizationId, const std::optional<QString>& branchId) const;
    bool isSuperAdmin() const;
    QStringList folders() const { return m_folders; }
    QMap<QString, QString> folderAssignments() const { return m_folderAssignments; }
    QList<Program> unfolderedPrograms() const;
    QList<Program> getProgramsInFolder(const QString& folder) const;

    // A member row ({"id", "user_id", "profile"}) as a CloudUser.
    static CloudUser memberFromRow(const Json& row);

    // ---- test set-up: state put in place without the backend, notified as a load would
    void setSessionForTest(const std::optional<CloudUser>& user, const std::optional<QString>& role = std::nullopt,
                           bool isMultimedia = false, const std::optional<QString>& multimediaScope = std::nullopt);
    void setLoginMessagesForTest(const std::optional<QString>& accessDeniedMessage,
                                 const std::optional<QString>& loginError);
    void setOrganizationsForTest(const QList<models::Organization>& organizations,
                                 const QHash<QString, QList<models::Branch>>& allowedBranchesByOrg,
                                 const QHash<QString, QString>& orgRoles,
                                 const std::optional<models::Branch>& currentBranch);
    void setSetlistsForTest(const QList<models::Setlist>& setlists);
    void setProgramsForTest(const QList<Program>& programs,
                            const std::optional<Program>& selectedProgram = std::nullopt);

signals:
    // Each notification emits the signals of the topics written since the last one, then changed().
    void sessionChanged();
    void organizationChanged();
    void libraryChanged();
    void setlistsChanged();
    void programsChanged();
    void changed();

private:
    enum class Topic
    {
        session = 0x1,
        organization = 0x2,
        library = 0x4,
        setlists = 0x8,
        programs = 0x10,
    };
    Q_DECLARE_FLAGS(Topics, Topic)

    // Marks topics as written; the next notify() tells their listeners.
    void touch(Topics topics) { m_pending |= topics; }
    void notify(Topics written = {});

    // Step 3 of init and of login: the access rule's verdict applied to the state.
    void applyAccess(const Json& info);
    // Picks currentBranch (and fills branches) for the current organisation.
    QFuture<void> chooseBranch(const QString& logPrefix);
    QFuture<bool> initSession();
    QFuture<void> loadPublicLists();
    QFuture<bool> finishLogin(const QString& email, const AuthUser& user);
    QFuture<void> fetchOrganizationRights(const QList<models::Organization>& orgs, int index);

    struct PlannedRows
    {
        QList<models::ServiceItem> items;
        QList<models::ServiceAssignment> assignments;
    };
    PlannedRows rowsFor(const QString& serviceId, const QList<ServiceItem>& items, const QList<RosterItem>& roster,
                        bool withDurations) const;
    std::optional<QString> worshipLeaderOf(const QList<RosterItem>& roster) const; // a member id
    std::optional<QString> currentMemberId() const;
    std::optional<QString> userIdOfMember(const std::optional<QString>& memberId) const;
    const CloudUser* memberWithUserId(const QString& userId) const;
    QFuture<Program> loadProgram(const models::Service& service);
    QFuture<QList<Program>> loadPrograms(const QList<models::Service>& services, int index, QList<Program> loaded);

    AuthService m_authService;
    ServiceRepository m_serviceRepository;
    OrganizationRepository m_organizationRepository;
    ArtistRepository m_artistRepository;
    AlbumRepository m_albumRepository;
    SongRepository m_songRepository;
    SetlistRepository m_setlistRepository;

    std::optional<CloudUser> m_currentUser;
    bool m_isLoading = false;
    std::optional<QString> m_role;
    bool m_isMultimedia = false;
    std::optional<QString> m_multimediaScope;
    std::optional<QString> m_memberBranchId;
    std::optional<QString> m_accessDeniedMessage;
    std::optional<QString> m_loginError;
    QHash<QString, QString> m_orgRoles;
    QHash<QString, bool> m_orgCanUpload;

    std::optional<models::Organization> m_organization;
    std::optional<models::Branch> m_currentBranch;
    QList<models::Branch> m_branches;
    QList<models::Organization> m_organizations;
    QHash<QString, QList<models::Branch>> m_allowedBranchesByOrg;
    QList<CloudUser> m_users;
    bool m_isLoadingUsers = false;

    QList<models::Artist> m_artists;
    QList<models::Album> m_albums;
    QList<models::Song> m_songs;
    bool m_isLoadingSongs = false;
    QList<models::Song> m_popularSongs;
    QList<models::Song> m_trendingSongs;

    QList<models::Setlist> m_setlists;
    bool m_isLoadingSetlists = false;
    struct ReorderTail
    {
        quint64 ticket = 0;
        QFuture<bool> future;
    };
    QHash<QString, ReorderTail> m_reorderTails; // the last reorder asked for, per setlist
    quint64 m_reorderTickets = 0;

    QList<Program> m_programs;
    std::optional<Program> m_selectedProgram;

    BackendClient& m_client;
    Prefs& m_prefs;
    QMap<QString, QString> m_folderAssignments;
    QStringList m_folders;
    Topics m_pending;
};

} // namespace orbek
