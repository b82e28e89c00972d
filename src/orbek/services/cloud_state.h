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
// navigator's cloud folders. Screens read the public fields and listen to changed(); only the
// operations below change them, on the UI thread. Every loading operation catches its own failure,
// logs "Error <doing>: <error>" and keeps the old values.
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

    // ---- services on the client
    AuthService authService;
    ServiceRepository serviceRepository;
    OrganizationRepository organizationRepository;
    ArtistRepository artistRepository;
    AlbumRepository albumRepository;
    SongRepository songRepository;
    SetlistRepository setlistRepository;

    // ---- state (read-only for screens)
    std::optional<CloudUser> currentUser;
    QList<Program> programs;
    std::optional<Program> selectedProgram;
    bool isLoading = false;
    std::optional<models::Organization> organization;
    std::optional<models::Branch> currentBranch;
    QList<models::Branch> branches;
    QList<models::Organization> organizations;
    QHash<QString, QList<models::Branch>> allowedBranchesByOrg;
    QHash<QString, QString> orgRoles;
    QHash<QString, bool> orgCanUpload;
    std::optional<QString> role;
    bool isMultimedia = false;
    std::optional<QString> multimediaScope;
    std::optional<QString> memberBranchId;
    std::optional<QString> accessDeniedMessage;
    std::optional<QString> loginError;
    QList<models::Artist> artists;
    QList<models::Album> albums;
    QList<models::Song> songs;
    bool isLoadingSongs = false;
    QList<models::Song> popularSongs;
    QList<models::Song> trendingSongs;
    QList<models::Setlist> setlists;
    bool isLoadingSetlists = false;
    QList<CloudUser> users;
    bool isLoadingUsers = false;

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

    // ---- setlists, albums, artists (never fail; failures are logged)
    QFuture<QList<models::Song>> getSetlistSongs(const QString& setlistId); // empty on failure
    // The new setlist, first in setlists; none without an organisation or user, or on failure.
    QFuture<std::optional<models::Setlist>>
    createSetlist(const QString& name, const std::optional<QString>& description, const QString& visibility);
    QFuture<void> updateSetlist(const models::Setlist& setlist);
    QFuture<void> deleteSetlist(const QString& id);
    // Passed to the backend only; the caller reads the songs again.
    QFuture<void> addSongToSetlist(const QString& setlistId, const QString& songId, int position);
    QFuture<void> removeSongFromSetlist(const QString& setlistId, const QString& songId);
    QFuture<void> reorderSetlistSongs(const QString& setlistId, const QStringList& songIds);
    QFuture<void> deleteAlbum(const QString& id);
    QFuture<void> deleteArtist(const QString& id);
    // Reads the two folder preferences; throws JsonTypeError / json::parse_error on a wrong form.
    void loadFolders();

    // ---- service programs
    QFuture<void> refreshPrograms(); // programs, then songs
    // The new program, appended to programs; none without a user or organisation, or on failure (rows
    // inserted so far stay). Date and times are local; they default to now.
    QFuture<std::optional<Program>> createProgramWithDetails(
        const QString& title, const QList<ServiceItem>& items, const QList<RosterItem>& roster,
        const std::optional<QDate>& date = std::nullopt, const std::optional<QTime>& startTime = std::nullopt,
        const std::optional<QTime>& endTime = std::nullopt, const std::optional<QString>& orgId = std::nullopt,
        const std::optional<QString>& branchId = std::nullopt, bool branchIdExplicit = false);
    // Rewrites the service with its items and roster in one backend transaction; a service that is
    // gone is created anew. Fails (after logging) when the write fails; the stored service is kept.
    QFuture<void> updateProgramWithDetails(const QString& programId, const QString& title,
                                           const QList<ServiceItem>& items, const QList<RosterItem>& roster,
                                           const std::optional<QDate>& date = std::nullopt,
                                           const std::optional<QTime>& startTime = std::nullopt,
                                           const std::optional<QTime>& endTime = std::nullopt);
    // Stores the keynotes JSON list on the service row; no notification.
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

signals:
    void changed();

private:
    // Step 3 of init and of login: the access rule's verdict applied to the state.
    void applyAccess(const Json& info);
    // Picks currentBranch (and fills branches) for the current organisation.
    QFuture<void> chooseBranch(const QString& logPrefix);
    QFuture<bool> initSession();
    QFuture<void> loadPublicLists();
    QFuture<bool> finishLogin(const QString& email, const AuthUser& user);
    QFuture<void> fetchOrganizationRights(const QList<models::Organization>& orgs, int index);
    void notify() { emit changed(); }

    struct PlannedRows
    {
        QList<models::ServiceItem> items;
        QList<models::ServiceAssignment> assignments;
    };
    PlannedRows rowsFor(const QString& serviceId, const QList<ServiceItem>& items, const QList<RosterItem>& roster,
                        bool withDurations) const;
    std::optional<QString> worshipLeaderOf(const QList<RosterItem>& roster) const;
    std::optional<QString> userIdOfMember(const std::optional<QString>& memberId) const;
    const CloudUser* memberWithUserId(const QString& userId) const;
    QFuture<Program> loadProgram(const models::Service& service);
    QFuture<QList<Program>> loadPrograms(const QList<models::Service>& services, int index, QList<Program> loaded);

    BackendClient& m_client;
    Prefs& m_prefs;
    QMap<QString, QString> m_folderAssignments;
    QStringList m_folders;
};

} // namespace orbek
