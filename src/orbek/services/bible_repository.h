#pragma once

#include "common/backend_settings.h"
#include "orbek/models/bible_model.h"
#include "orbek/services/bible_crypto.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace orbek {

class BibleVersionIndex;
class Prefs;

// Every Bible version the program has loaded, the versions stored in the documents folder's "bible"
// folder (ABBR.enc or ABBR.json), the hosted catalog of downloadable versions, and downloads,
// deletions and on-demand loads. Files are read, decrypted and parsed on a worker thread; everything
// else runs on the UI thread, and the futures finish there.
//
// Abbreviations that become file names must match ^[A-Za-z0-9_-]{1,32}$; requests time out when no
// data moves for a while and are refused above a size cap; a download is stored only after it
// decrypted and parsed, written beside the target and renamed over it.
class BibleRepository : public QObject
{
    Q_OBJECT
public:
    // The built-in export, looked for under the asset base folder.
    static constexpr const char* kAssetFolder = "orbek";
    static constexpr const char* kAssetEnc = "assets/bible/full-bible-export.enc";
    static constexpr const char* kAssetJson = "assets/bible/full-bible-export.json";
    static constexpr const char* kBucket = "bible-versions";
    // The English default of the Bible panel; the built-in asset holds it.
    static constexpr const char* kEnglishDefault = "KJV";
    // Results of the word search stop here.
    static constexpr qsizetype kMaxTextHits = 100;

    struct Limits
    {
        int transferTimeoutMs = 30'000;             // a request with no data moving for this long fails
        qint64 maxBytes = qint64(64) * 1024 * 1024; // larger answers are refused
    };

    // documentsDir holds the "bible" folder; assetBaseDir holds "data/<kAssetFolder>/assets/...". A
    // null network makes the repository use its own.
    BibleRepository(Prefs& prefs, QNetworkAccessManager* network, QString documentsDir, QString assetBaseDir,
                    QObject* parent = nullptr);
    ~BibleRepository() override;

    // The user's documents folder and the executable's folder.
    static BibleRepository& instance();

    // Versions that always count as stored and are never deleted.
    static const QStringList& builtInAbbreviations();
    // Whether name can be a version file's name without its extension.
    static bool isValidAbbreviation(const QString& abbreviation);

    void setLimits(const Limits& limits) { m_limits = limits; }
    QString bibleDir() const;

    // ---- loading and state

    // Loads the built-in Bible once, scans the bible folder and starts the catalog request. Never
    // fails: every error ends in empty data. Calls made while it loads share its future; later calls
    // give the loaded data at once.
    QFuture<BibleData> loadBibleData();
    bool isLoading() const { return m_isLoading; }
    bool hasData() const { return m_data.has_value(); }

    // The loaded versions (empty when nothing is loaded).
    QList<std::shared_ptr<BibleVersion>> getVersions() const;
    // Loaded and stored versions, sorted by abbreviation in code-unit order.
    QList<BibleVersionInfo> getLocalVersionInfos() const;
    bool isVersionCachedLocally(const QString& abbreviation) const;
    // The version the Bible panel starts with for a language: the built-in KJV for "English"; for
    // another language the first stored or loaded version of it (by abbreviation), empty when none.
    QString defaultAbbreviation(const QString& language) const;
    const QStringList& cachedAbbreviations() const { return m_cachedAbbrs; }

    // ---- the hosted catalog

    const QList<BibleVersionInfo>& catalog() const { return m_catalog; }
    bool catalogLoaded() const { return m_catalogLoaded; }
    // Why the last catalog request failed; empty after a request that succeeded.
    const QString& lastCatalogError() const { return m_catalogError; }
    // Requests the catalog when none was loaded yet or when forced; gives the catalog either way.
    QFuture<QList<BibleVersionInfo>> ensureCatalog(bool force);
    // The catalog rows as maps: abbreviation, name, language, fileName, copyright, license, verse_count.
    QFuture<QList<QVariantMap>> getAvailableVersions(bool force);

    // ---- stored versions

    // Downloads ABBR.enc (fileName may end in .enc or .json), checks that it decrypts and parses, stores
    // it and loads its versions (a version already loaded stays as it is). Reports progress as a
    // fraction when the server gives a length. Of two downloads of one version, the newer wins.
    QFuture<void> downloadVersion(const QString& fileName, std::function<void(double)> onProgress = {});
    // Deletes both stored files of a version and unloads it. Fails for a built-in version, an invalid
    // abbreviation, or a file that cannot be removed.
    QFuture<void> deleteVersion(const QString& abbreviation);
    // Loads a stored version on demand; false when it is not stored or cannot be read. Concurrent
    // calls for one version share one read.
    QFuture<bool> loadSingleVersion(const QString& abbreviation);
    // Deletes stored versions the catalog no longer lists; nothing while the catalog is missing or
    // empty. Gives the versions it tried to delete.
    QFuture<QStringList> pruneDisabledVersions();

    // Appends the versions of source whose abbreviation target lacks; a loaded version is never replaced.
    static void mergeBibleData(BibleData& target, const BibleData& source);

    // An export text (UTF-8) read into versions; throws on any fault.
    static BibleData parseBibleData(const QByteArray& utf8);
    static BibleData decryptAndParseBibleData(const QByteArray& file, const BibleCrypto& crypto);

    // ---- queries (UI thread, read only)

    // Book codes of a version (by id or abbreviation) in order of first appearance.
    QStringList getBooks(const QString& versionKey) const;
    // Chapters of a book (exact code) in order of first appearance.
    QList<int> getChapters(const QString& versionKey, const QString& book) const;
    // Verses of a book and chapter in data order.
    QList<BibleVerse> getVerses(const QString& versionKey, const QString& book, int chapter) const;
    // A reference ("John 3:16-18", "Juan 3", "1 Cor. 13:4") when the query reads as one and finds
    // verses; otherwise the verses whose text contains the query (case-insensitive), at most
    // kMaxTextHits. Without a version key every loaded version is searched.
    QList<BibleVerse> searchVerses(const QString& query, const std::optional<QString>& versionKey = std::nullopt) const;

private:
    struct Loaded;
    struct Request;

    // A version read from a file together with its lookups.
    static std::shared_ptr<Loaded> readExport(const QByteArray& bytes, bool encrypted, const BibleCrypto& crypto);

    // Takes the versions of loaded that are not loaded yet, with their lookups.
    void adopt(const std::shared_ptr<Loaded>& loaded);
    // Lists the bible folder's version files (creating the folder when missing).
    void scanLocalVersionFiles();
    QFuture<void> fetchCatalog(bool force);
    // Deletes both files of a version and unloads it; throws when it may not or cannot.
    void removeStoredVersion(const QString& abbreviation);
    void addCached(const QString& abbreviation);

    const BibleVersion* findVersion(const QString& versionKey) const;
    const BibleVersionIndex& indexFor(const BibleVersion& version) const;

    Prefs& m_prefs;
    BackendSettings m_backend;
    QNetworkAccessManager* m_network;
    QString m_documentsDir;
    QString m_assetBaseDir;
    Limits m_limits;

    std::optional<BibleData> m_data;
    bool m_isLoading = false;
    QFuture<BibleData> m_loading;
    mutable QHash<const BibleVersion*, std::shared_ptr<const BibleVersionIndex>> m_indexes;

    QList<BibleVersionInfo> m_catalog;
    bool m_catalogLoaded = false;
    QString m_catalogError;
    std::optional<QFuture<void>> m_catalogRequest;

    QStringList m_cachedAbbrs;
    QHash<QString, QFuture<bool>> m_singleLoads;
    // The newest download or deletion per abbreviation: an older download's result is dropped.
    QHash<QString, quint64> m_tickets;
    quint64 m_nextTicket = 0;
};

} // namespace orbek
