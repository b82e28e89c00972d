/*
 * Loads Bible texts from the program's assets, the user's folder and a server, and keeps them in
 * one in-memory set with a lookup index per version. Workers read, decrypt, parse and index into a
 * Loaded, then a completion handler merges it through adopt(), so the shared members change in the
 * handlers and not in the workers. The startup load is followed by a folder scan and a catalog
 * fetch, whose result prunes stored versions that are no longer enabled. Per-abbreviation numbers
 * in m_tickets let a later download or deletion overrule work that is still running.
 */
#include "orbek/services/bible_repository.h"

#include "common/app_paths.h"
#include "common/log_categories.h"
#include "common/prefs.h"
#include "core/backend_error.h"
#include "orbek/services/cloud_state_support.h"
#include "orbek/services/future_watch.h"
#include "orbek/utils/bible_export_reader.h"
#include "orbek/utils/bible_text.h"
#include "orbek/utils/bible_version_index.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QUnhandledException>
#include <QUrlQuery>
#include <QtConcurrent>

#include <algorithm>
#include <filesystem>

namespace orbek {

using cloud_state_detail::Pending;

// What a worker hands back: the parsed versions with their indexes already built, so the
// completion handler only has to merge them.
struct BibleRepository::Loaded
{
    BibleData data;
    // Keyed by the raw address of a version, so an entry is meaningful only while some shared
    // pointer, here the one in data, keeps that version alive.
    QHash<const BibleVersion*, std::shared_ptr<const BibleVersionIndex>> indexes;
    QString tempPath; // a download written beside its target, not yet renamed into place
};

namespace {

const QString kEnc = QStringLiteral(".enc");
const QString kJson = QStringLiteral(".json");

// Throws BibleDataError when the file can't be opened or exceeds maxBytes; a file of exactly
// maxBytes passes. A negative limit means no limit, which the bundled assets use, while versions
// from the user's folder are read with a cap. The size is checked before any byte is read.
QByteArray readWhole(const QString& path, qint64 maxBytes = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BibleDataError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    if (maxBytes >= 0 && file.size() > maxBytes)
        throw BibleDataError(path.toStdString() + " is larger than " + std::to_string(maxBytes) + " bytes");
    return file.readAll();
}

// Gives a future that has already failed, for errors found before any asynchronous step starts.
// Only the message survives: whatever the original type, the caller receives a BibleDataError.
template <typename T> QFuture<T> failed(const std::exception& error)
{
    Pending<T> done;
    done.fail(std::make_exception_ptr(BibleDataError(error.what())));
    return done.future();
}

// A worker's failure as thrown there: QtConcurrent wraps exceptions of other types than QException.
std::exception_ptr unwrapped(std::exception_ptr error)
{
    // Rethrowing is the only way to look at the type inside an exception_ptr. A wrapper without an
    // inner exception, or any other type, falls through and is returned unchanged, so callers can
    // pass every failure through here.
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            return wrapped.exception();
    } catch (...) {
    }
    return error;
}

// An HTTP answer whatever its status; callers have to check status themselves before they use
// body.
struct Fetched
{
    int status = 0;
    QByteArray body;
};

} // namespace

// One GET with a size cap; finishes with the status and body, or fails on a transport error.
struct BibleRepository::Request
{
    // The reply's handlers collect the body, enforce the cap and settle the future once in
    // finished. The owner is the context object of each connection, so none of them runs after the
    // repository is gone.
    static QFuture<Fetched> start(BibleRepository* owner, const QUrl& url, bool withKey,
                                  std::function<void(double)> onProgress)
    {
        Pending<Fetched> done;
        QNetworkRequest request(url);
        request.setTransferTimeout(owner->m_limits.transferTimeoutMs);
        // The catalog request needs the key, sent both as its own header and as the bearer token;
        // downloads come from a public object URL and go without it.
        if (withKey) {
            const QByteArray key = owner->m_backend.publishableKey().toUtf8();
            request.setRawHeader("apikey", key);
            request.setRawHeader("Authorization", "Bearer " + key);
        }
        QNetworkReply* reply = owner->m_network->get(request);
        const qint64 cap = owner->m_limits.maxBytes;
        const int timeoutMs = owner->m_limits.transferTimeoutMs;
        // Held by shared pointer because the handlers outlive this function and each captures its
        // own copy of the pointer; they must all see the same buffer and the same refusal reason.
        auto body = std::make_shared<QByteArray>();
        auto failure = std::make_shared<QString>();
        // The reason must be set before abort(), because aborting leads to finished, and that
        // handler tells a refusal from a timeout by whether failure is empty.
        auto refuse = [reply, failure, cap] {
            *failure = QStringLiteral("the answer is larger than %1 bytes").arg(cap);
            reply->abort();
        };
        // Refuses as soon as the headers announce too much, before the body is transferred. A
        // missing length is no error here; the running count in readyRead covers that case.
        connect(reply, &QNetworkReply::metaDataChanged, owner, [reply, refuse, cap] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > cap)
                refuse();
        });
        connect(reply, &QNetworkReply::readyRead, owner, [reply, body, failure, refuse, cap, onProgress] {
            if (!failure->isEmpty())
                return;
            const QByteArray chunk = reply->readAll();
            // Tested before appending, so the buffer itself stays within the cap even when the
            // server announced no length or a wrong one.
            if (body->size() + chunk.size() > cap) {
                refuse();
                return;
            }
            body->append(chunk);
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // Without a positive announced length there is no fraction to report, so onProgress
            // isn't called. 300 of 1200 bytes gives 0.25; the clamp keeps the value at 1.0 if more
            // arrives than was announced.
            if (onProgress && length.isValid() && length.toLongLong() > 0)
                onProgress(std::min(1.0, double(body->size()) / double(length.toLongLong())));
        });
        connect(reply, &QNetworkReply::finished, owner, [reply, body, failure, done, timeoutMs, cap] {
            reply->deleteLater();
            if (!failure->isEmpty()) {
                done.fail(std::make_exception_ptr(BibleDataError(failure->toStdString())));
                return;
            }
            // Bytes may still be waiting that no readyRead handler took, so they are counted
            // against the cap and appended before the body is handed over.
            const QByteArray rest = reply->readAll();
            if (body->size() + rest.size() > cap) {
                done.fail(std::make_exception_ptr(
                    BibleDataError(QStringLiteral("the answer is larger than %1 bytes").arg(cap).toStdString())));
                return;
            }
            body->append(rest);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Qt also reports HTTP errors such as 404 through error(). Those finish normally with
            // their status so that the caller can name it. Only a failure without any answer
            // (status 0) or one that broke off a 200 fails the future; a cancellation that reaches
            // this point is reported as the timeout, 15000 ms reading as "15 s".
            if (reply->error() != QNetworkReply::NoError && (status == 0 || status == 200)) {
                const QString reason = reply->error() == QNetworkReply::OperationCanceledError
                                           ? QStringLiteral("no answer within %1 s").arg(timeoutMs / 1000.0)
                                           : reply->errorString();
                done.fail(std::make_exception_ptr(BibleDataError(reason.toStdString())));
                return;
            }
            done.finish(Fetched{status, *body});
        });
        return done.future();
    }
};

BibleRepository::BibleRepository(Prefs& prefs, QNetworkAccessManager* network, QString documentsDir,
                                 QString assetBaseDir, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_backend(prefs), m_network(network), m_documentsDir(std::move(documentsDir)),
      m_assetBaseDir(std::move(assetBaseDir))
{
    // Without a network manager from the caller the repository makes its own as a child object,
    // which Qt deletes along with it.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
}

BibleRepository::~BibleRepository() = default;

BibleRepository& BibleRepository::instance()
{
    // Built on the first call, so the paths and preferences it takes must be usable by then.
    static BibleRepository repository(Prefs::instance(), nullptr, AppPaths::documentsDir(),
                                      QCoreApplication::applicationDirPath());
    return repository;
}

const QStringList& BibleRepository::builtInAbbreviations()
{
    static const QStringList list{QLatin1String(kEnglishDefault)};
    return list;
}

// The abbreviation becomes part of file paths and of the download URL, so every path that builds
// one from it checks here first. Dots and slashes don't match: "KJV" passes, "../KJV" and an empty
// string don't.
bool BibleRepository::isValidAbbreviation(const QString& abbreviation)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return pattern.match(abbreviation).hasMatch();
}

QString BibleRepository::bibleDir() const
{
    return QDir(m_documentsDir).filePath(QStringLiteral("bible"));
}

// ---- parsing -------------------------------------------------------------------------------

BibleData BibleRepository::parseBibleData(const QByteArray& utf8)
{
    return BibleExportReader::parse(utf8);
}

BibleData BibleRepository::decryptAndParseBibleData(const QByteArray& file, const BibleCrypto& crypto)
{
    return parseBibleData(crypto.decrypt(file));
}

// Runs on worker threads and uses nothing but its arguments. The indexes are built here too, which
// keeps that work out of the completion handlers. Any failure leaves as an exception, so a caller
// gets a complete Loaded or none.
std::shared_ptr<BibleRepository::Loaded> BibleRepository::readExport(const QByteArray& bytes, bool encrypted,
                                                                     const BibleCrypto& crypto)
{
    auto loaded = std::make_shared<Loaded>();
    if (encrypted) {
        loaded->data = decryptAndParseBibleData(bytes, crypto);
    } else {
        if (!isStrictUtf8(bytes))
            throw BibleDataError("the Bible file is not valid UTF-8");
        loaded->data = parseBibleData(bytes);
    }
    for (const auto& version : loaded->data.versions)
        loaded->indexes.insert(version.get(), std::make_shared<const BibleVersionIndex>(*version));
    return loaded;
}

// The version already in target wins: merging KJV and ASV into a set that holds KJV appends ASV
// alone. Versions are shared, not copied, so the pointers that serve as index keys stay the same.
void BibleRepository::mergeBibleData(BibleData& target, const BibleData& source)
{
    for (const auto& version : source.versions) {
        const bool known = std::any_of(target.versions.cbegin(), target.versions.cend(), [&](const auto& loaded) {
            return loaded->abbreviation == version->abbreviation;
        });
        if (!known)
            target.versions.append(version);
    }
}

void BibleRepository::adopt(const std::shared_ptr<Loaded>& loaded)
{
    if (!m_data)
        m_data = BibleData{};
    mergeBibleData(*m_data, loaded->data);
    // Only the versions that were taken keep their lookups.
    for (const auto& version : m_data->versions) {
        // A version turned down as a duplicate isn't in m_data and its address isn't found here.
        // Its index must not be stored, because the key would dangle once loaded is released.
        const auto it = loaded->indexes.constFind(version.get());
        if (it != loaded->indexes.cend())
            m_indexes.insert(version.get(), *it);
    }
}

// ---- the built-in Bible ----------------------------------------------------------------------

QFuture<BibleData> BibleRepository::loadBibleData()
{
    // Answers from memory when data is present, joins the load in progress when there is one, and
    // otherwise starts one. The future finishes with data even when loading fails, so callers see
    // an empty or partial set and no exception.
    if (m_data)
        return QtFuture::makeReadyFuture(*m_data);
    if (m_isLoading)
        return m_loading;
    m_isLoading = true;
    Pending<BibleData> done;
    m_loading = done.future();

    const QString base = QDir(m_assetBaseDir).filePath(QStringLiteral("data/") + QLatin1String(kAssetFolder));
    const QString encPath = QDir(base).filePath(QLatin1String(kAssetEnc));
    const QString jsonPath = QDir(base).filePath(QLatin1String(kAssetJson));
    const BibleCrypto crypto = BibleCrypto::fromPrefs(m_prefs);

    // The paths and the crypto object are captured by value, so the worker touches neither this
    // object nor its preferences.
    auto work = QtConcurrent::run([encPath, jsonPath, crypto] {
        if (QFile::exists(encPath)) {
            qCInfo(lcBible).noquote() << "Bible asset found (encrypted) at: " + encPath;
            return readExport(readWhole(encPath), true, crypto);
        }
        if (QFile::exists(jsonPath)) {
            qCInfo(lcBible).noquote() << "Bible asset found (plain) at: " + jsonPath;
            return readExport(readWhole(jsonPath), false, crypto);
        }
        qCInfo(lcBible).noquote() << "Bible asset not found beside the program; trying the built-in resources";
        // Encrypted comes before plain here as well, but with a fallback on any failure. A file
        // found beside the program has no such fallback: if it can't be read or parsed, the whole
        // load fails.
        try {
            return readExport(readWhole(QStringLiteral(":/") + QLatin1String(kAssetEnc)), true, crypto);
        } catch (const std::exception&) {
            return readExport(readWhole(QStringLiteral(":/") + QLatin1String(kAssetJson)), false, crypto);
        }
    });
    whenDone(
        this, work,
        [this, done](const std::shared_ptr<Loaded>& loaded) {
            adopt(loaded);
            qCInfo(lcBible).noquote() << "--- BIBLE DATA LOADED (bundled) ---";
            qCInfo(lcBible).noquote() << QStringLiteral("Bundled Versions: %1").arg(m_data->versions.size());
            for (const auto& version : m_data->versions)
                qCInfo(lcBible).noquote()
                    << QStringLiteral("Version %1: %2 verses").arg(version->abbreviation).arg(version->verses.size());
            // The scan has to come before the catalog fetch, because pruning goes through the
            // abbreviations that the scan collects. The load doesn't wait for the catalog; its
            // future finishes below while the request is still running.
            scanLocalVersionFiles();
            fetchCatalog(false);
            m_isLoading = false;
            done.finish(*m_data);
        },
        [this, done](std::exception_ptr error) {
            qCWarning(lcBible).noquote() << "Error loading bible data: " + describe(unwrapped(error));
            // Versions adopted meanwhile by a download are kept. Setting m_data also means that
            // later calls return at once and don't read the assets again.
            if (!m_data)
                m_data = BibleData{};
            m_isLoading = false;
            done.finish(*m_data);
        });
    return m_loading;
}

QList<std::shared_ptr<BibleVersion>> BibleRepository::getVersions() const
{
    return m_data ? m_data->versions : QList<std::shared_ptr<BibleVersion>>{};
}

void BibleRepository::scanLocalVersionFiles()
{
    const QString dir = bibleDir();
    QDir folder(dir);
    if (!folder.exists()) {
        if (!QDir().mkpath(dir))
            qCWarning(lcBible).noquote() << "Error scanning local versions: cannot create " + dir;
        return;
    }
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    // The list is rebuilt from the folder, so names whose files have disappeared drop out. When
    // the same version is there as both .enc and .json, addCached() keeps one entry.
    m_cachedAbbrs.clear();
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        QString abbreviation;
        // "KJV.enc" gives "KJV". Files with another ending are skipped, among them the .part files
        // that downloadVersion() writes into this folder.
        if (name.endsWith(kEnc))
            abbreviation = name.chopped(kEnc.size());
        else if (name.endsWith(kJson))
            abbreviation = name.chopped(kJson.size());
        else
            continue;
        if (!isValidAbbreviation(abbreviation)) {
            qCWarning(lcBible).noquote() << "Ignoring a Bible file whose name is no version: " + name;
            continue;
        }
        addCached(abbreviation);
    }
    qCInfo(lcBible).noquote() << QStringLiteral("Local cached versions: %1 (%2)")
                                     .arg(m_cachedAbbrs.size())
                                     .arg(m_cachedAbbrs.join(QStringLiteral(", ")));
}

void BibleRepository::addCached(const QString& abbreviation)
{
    if (!m_cachedAbbrs.contains(abbreviation))
        m_cachedAbbrs.append(abbreviation);
}

bool BibleRepository::isVersionCachedLocally(const QString& abbreviation) const
{
    return m_cachedAbbrs.contains(abbreviation) || builtInAbbreviations().contains(abbreviation);
}

// English has a fixed default. For another language it is the first match in the sorted local
// list, and an empty string when that language has no local version.
QString BibleRepository::defaultAbbreviation(const QString& language) const
{
    if (language == QLatin1String("English"))
        return QLatin1String(kEnglishDefault);
    for (const BibleVersionInfo& info : getLocalVersionInfos()) {
        if (info.language == language)
            return info.abbreviation;
    }
    return {};
}

// Loaded versions describe themselves. Those known only as files take name and language from the
// catalog; until it has a row for them, the abbreviation serves as the name and the language keeps
// its initial value. The result can therefore change once the catalog arrives.
QList<BibleVersionInfo> BibleRepository::getLocalVersionInfos() const
{
    QList<BibleVersionInfo> infos;
    QSet<QString> seen;
    for (const auto& version : getVersions()) {
        BibleVersionInfo info;
        info.abbreviation = version->abbreviation;
        info.name = version->name;
        info.language = version->language;
        infos.append(info);
        seen.insert(info.abbreviation);
    }
    for (const QString& abbreviation : m_cachedAbbrs) {
        if (seen.contains(abbreviation))
            continue;
        BibleVersionInfo info;
        info.abbreviation = abbreviation;
        info.name = abbreviation;
        const auto row = std::find_if(m_catalog.cbegin(), m_catalog.cend(),
                                      [&](const BibleVersionInfo& r) { return r.abbreviation == abbreviation; });
        if (row != m_catalog.cend()) {
            info.name = row->name;
            info.language = row->language;
        }
        infos.append(info);
        seen.insert(abbreviation);
    }
    // Compares by character code, not by locale, so the order is the same on every system and
    // capitals come before small letters.
    std::stable_sort(infos.begin(), infos.end(), [](const BibleVersionInfo& a, const BibleVersionInfo& b) {
        return QStringView(a.abbreviation).compare(QStringView(b.abbreviation), Qt::CaseSensitive) < 0;
    });
    return infos;
}

// ---- the catalog -----------------------------------------------------------------------------

QFuture<void> BibleRepository::fetchCatalog(bool force)
{
    // Returns at once when the catalog is loaded and force is off. A request already running is
    // shared, even with force, so two never run side by side. The future finishes on failure too;
    // the reason is left in m_catalogError.
    if (m_catalogLoaded && !force)
        return QtFuture::makeReadyFuture();
    if (m_catalogRequest)
        return *m_catalogRequest;
    Pending<void> done;
    m_catalogRequest = done.future();

    QUrl url = m_backend.restUrl();
    url.setPath(url.path() + QStringLiteral("/bible_versions"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("select"),
                       QStringLiteral("abbreviation,name,language,copyright,license,enabled,verse_count"));
    query.addQueryItem(QStringLiteral("enabled"), QStringLiteral("eq.true"));
    query.addQueryItem(QStringLiteral("order"), QStringLiteral("abbreviation"));
    url.setQuery(query);

    // Clearing the request lets the next call try again. m_catalog is left alone, so the last list
    // that loaded stays in use.
    auto fail = [this, done](std::exception_ptr error) {
        m_catalogRequest.reset();
        m_catalogError = describe(error);
        qCWarning(lcBible).noquote() << "Error fetching bible catalog: " + m_catalogError;
        done.finish();
    };
    whenDone(
        this, Request::start(this, url, true, {}),
        [this, done](const Fetched& answer) {
            // Request passes HTTP errors on as ordinary answers, so the status has to be checked
            // before the body is taken for a catalog.
            if (answer.status != 200) {
                m_catalogRequest.reset();
                m_catalogError = QStringLiteral("the server answered %1").arg(answer.status);
                qCWarning(lcBible).noquote() << QStringLiteral("Failed to load bible catalog: %1").arg(answer.status);
                done.finish();
                return;
            }
            if (!isStrictUtf8(answer.body))
                throw BibleDataError("the catalog is not valid UTF-8");
            if (jsonNestsDeeperThan(answer.body, BibleExportReader::kMaxNesting))
                throw BibleDataError("the catalog nests too deep");
            const Json rows = Json::parse(answer.body.constData(), answer.body.constData() + answer.body.size());
            if (!rows.is_array())
                throw JsonTypeError("catalog", "a list", rows);
            // Filled apart from m_catalog: if one row can't be read and throws, the previous
            // catalog remains whole instead of being half replaced.
            QList<BibleVersionInfo> catalog;
            for (const Json& row : rows)
                catalog.append(BibleVersionInfo::fromJson(row));
            m_catalog = catalog;
            m_catalogLoaded = true;
            m_catalogError.clear();
            m_catalogRequest.reset();
            qCInfo(lcBible).noquote()
                << QStringLiteral("Bible catalog loaded: %1 enabled versions").arg(catalog.size());
            // The caller's future waits for pruning, so whoever reacts to it sees the stored
            // versions already matched to the new catalog. A pruning failure doesn't turn the
            // loaded catalog into an error.
            whenDone(
                this, pruneDisabledVersions(), [done](const QStringList&) { done.finish(); },
                [done](std::exception_ptr) { done.finish(); });
        },
        fail);
    return done.future();
}

// Both outcomes deliver m_catalog, so after a failed fetch the caller gets the last loaded list,
// or an empty one if there was none.
QFuture<QList<BibleVersionInfo>> BibleRepository::ensureCatalog(bool force)
{
    Pending<QList<BibleVersionInfo>> done;
    whenDone(
        this, fetchCatalog(force), [this, done] { done.finish(m_catalog); },
        [this, done](std::exception_ptr) { done.finish(m_catalog); });
    return done.future();
}

// Turns the catalog into maps for display. The fileName made here, such as "KJV.enc" for "KJV", is
// the form downloadVersion() takes apart again.
QFuture<QList<QVariantMap>> BibleRepository::getAvailableVersions(bool force)
{
    Pending<QList<QVariantMap>> done;
    whenDone(
        this, ensureCatalog(force),
        [done](const QList<BibleVersionInfo>& catalog) {
            QList<QVariantMap> rows;
            for (const BibleVersionInfo& info : catalog) {
                rows.append({{QStringLiteral("abbreviation"), info.abbreviation},
                             {QStringLiteral("name"), info.name},
                             {QStringLiteral("language"), info.language},
                             {QStringLiteral("fileName"), info.abbreviation + kEnc},
                             {QStringLiteral("copyright"), info.copyright},
                             {QStringLiteral("license"), info.license},
                             {QStringLiteral("verse_count"), info.verseCount}});
            }
            done.finish(rows);
        },
        done.failer());
    return done.future();
}

QFuture<QStringList> BibleRepository::pruneDisabledVersions()
{
    // Without this check a catalog that is empty or not yet loaded would make every stored version
    // look disabled, and all but the built-in ones would be deleted.
    if (!m_catalogLoaded || m_catalog.isEmpty())
        return QtFuture::makeReadyFuture(QStringList{});
    QSet<QString> enabled;
    for (const BibleVersionInfo& info : m_catalog)
        enabled.insert(info.abbreviation);
    // Collected first because removeStoredVersion() takes entries out of m_cachedAbbrs, which must
    // not change while it is being looped over.
    QStringList candidates;
    for (const QString& abbreviation : m_cachedAbbrs) {
        if (!builtInAbbreviations().contains(abbreviation) && !enabled.contains(abbreviation))
            candidates.append(abbreviation);
    }
    for (const QString& abbreviation : candidates) {
        // Caught per version, so one file that can't be deleted doesn't keep the others from being
        // pruned.
        try {
            removeStoredVersion(abbreviation);
            qCInfo(lcBible).noquote() << "Auto-pruned disabled version: " + abbreviation;
        } catch (const std::exception& error) {
            qCWarning(lcBible).noquote()
                << QStringLiteral("Error pruning version %1: %2").arg(abbreviation, QString::fromUtf8(error.what()));
        }
    }
    if (!candidates.isEmpty())
        qCInfo(lcBible).noquote() << QStringLiteral("Pruned %1 disabled versions: %2")
                                         .arg(candidates.size())
                                         .arg(candidates.join(QStringLiteral(", ")));
    return QtFuture::makeReadyFuture(candidates);
}

// ---- stored versions -------------------------------------------------------------------------

void BibleRepository::removeStoredVersion(const QString& abbreviation)
{
    // Both checks throw before anything is changed. The second one also keeps an unsuitable name
    // from being turned into a path to delete.
    if (builtInAbbreviations().contains(abbreviation))
        throw BibleDataError("Cannot delete bundled version.");
    if (!isValidAbbreviation(abbreviation))
        throw BibleDataError("\"" + abbreviation.toStdString() + "\" is not a version name");
    // A download still running for this version must not bring it back.
    m_tickets.insert(abbreviation, ++m_nextTicket);
    const QDir dir(bibleDir());
    // Files go first: if one can't be deleted, the exception leaves the version in memory and in
    // the cached list. A missing file is no error, since usually just one of the two forms exists.
    for (const QString& extension : {kEnc, kJson}) {
        QFile file(dir.filePath(abbreviation + extension));
        if (file.exists() && !file.remove())
            throw BibleDataError("cannot delete " + file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    if (m_data) {
        // The index entries must go while the versions still exist, because their keys are the
        // addresses of the objects that removeIf() may release.
        for (const auto& version : m_data->versions) {
            if (version->abbreviation == abbreviation)
                m_indexes.remove(version.get());
        }
        m_data->versions.removeIf([&](const auto& version) { return version->abbreviation == abbreviation; });
    }
    m_cachedAbbrs.removeAll(abbreviation);
}

// The work is done before this returns, so the future is already settled. An empty abbreviation
// succeeds without doing anything; exceptions from removeStoredVersion() become a failed future.
QFuture<void> BibleRepository::deleteVersion(const QString& abbreviation)
{
    if (abbreviation.isEmpty())
        return QtFuture::makeReadyFuture();
    if (builtInAbbreviations().contains(abbreviation))
        return failed<void>(BibleDataError("Cannot delete bundled version."));
    try {
        removeStoredVersion(abbreviation);
    } catch (const std::exception& error) {
        qCWarning(lcBible).noquote() << "Error deleting version: " + QString::fromUtf8(error.what());
        return failed<void>(error);
    }
    return QtFuture::makeReadyFuture();
}

QFuture<void> BibleRepository::downloadVersion(const QString& fileName, std::function<void(double)> onProgress)
{
    // Accepts either ending: "KJV.json" becomes "KJV.enc" and then "KJV", and a bare "KJV" is
    // taken as it is. The server object and the stored file both use the .enc form.
    QString name = fileName;
    if (!name.endsWith(kEnc))
        name.replace(kJson, kEnc);
    const QString abbreviation = name.endsWith(kEnc) ? name.chopped(kEnc.size()) : name;
    if (!isValidAbbreviation(abbreviation)) {
        const BibleDataError error("\"" + fileName.toStdString() + "\" is not a version file name");
        qCWarning(lcBible).noquote() << "Download error: " + QString::fromUtf8(error.what());
        return failed<void>(error);
    }
    // The newest number for an abbreviation wins. If this download gets 5 and a deletion then sets
    // 6, the comparison after the worker finds 6 and throws the downloaded file away.
    const quint64 ticket = ++m_nextTicket;
    m_tickets.insert(abbreviation, ticket);

    QUrl url = m_backend.publicObjectUrl(QLatin1String(kBucket), abbreviation + kEnc);
    // The current time makes each URL different, so a cache on the way doesn't answer with an
    // older copy.
    url.setQuery(QStringLiteral("t=%1").arg(QDateTime::currentMSecsSinceEpoch()));

    Pending<void> done;
    auto fail = [done](std::exception_ptr error) {
        error = unwrapped(error);
        qCWarning(lcBible).noquote() << "Download error: " + describe(error);
        done.fail(error);
    };
    whenDone(
        this, Request::start(this, url, false, std::move(onProgress)),
        [this, done, fail, abbreviation, ticket](const Fetched& answer) {
            if (answer.status != 200)
                throw BibleDataError(QStringLiteral("Failed to download: %1").arg(answer.status).toStdString());
            const QString dir = bibleDir();
            const BibleCrypto crypto = BibleCrypto::fromPrefs(m_prefs);
            // Decrypted and parsed before anything is stored; written beside the target.
            auto work = QtConcurrent::run([bytes = answer.body, crypto, dir, abbreviation] {
                auto loaded = readExport(bytes, true, crypto);
                if (!QDir().mkpath(dir))
                    throw BibleDataError("cannot create " + dir.toStdString());
                // Placed in the target folder so that the later rename stays within one file
                // system and needs no copying. The random part of the name keeps parallel
                // downloads of one version apart.
                QTemporaryFile part(QDir(dir).filePath(QStringLiteral(".%1-XXXXXX.part").arg(abbreviation)));
                // The file has to outlive this object, which ends with the worker. From here on
                // each failing path must remove it by hand, here and in the completion handler.
                part.setAutoRemove(false);
                if (!part.open() || part.write(bytes) != bytes.size() || !part.flush()) {
                    // Read before remove(), which could overwrite the error text with its own.
                    const std::string reason = part.errorString().toStdString();
                    part.remove();
                    throw BibleDataError("cannot write the download: " + reason);
                }
                loaded->tempPath = part.fileName();
                return loaded;
            });
            whenDone(
                this, work,
                [this, done, abbreviation, ticket, dir](const std::shared_ptr<Loaded>& loaded) {
                    // An overtaken download finishes without an error: its temporary file is
                    // removed and neither the stored file nor the memory is touched.
                    if (m_tickets.value(abbreviation) != ticket) {
                        QFile::remove(loaded->tempPath);
                        qCInfo(lcBible).noquote()
                            << "A newer download or deletion of " + abbreviation + " replaced this download";
                        done.finish();
                        return;
                    }
                    std::error_code error;
                    std::filesystem::rename(loaded->tempPath.toStdString(),
                                            QDir(dir).filePath(abbreviation + kEnc).toStdString(), error);
                    if (error) {
                        QFile::remove(loaded->tempPath);
                        throw BibleDataError("cannot store the download: " + error.message());
                    }
                    // Comes after the rename, so a download that couldn't be stored isn't shown as
                    // available. If the version is already in memory, adopt() keeps that copy and
                    // its index.
                    adopt(loaded);
                    addCached(abbreviation);
                    qCInfo(lcBible).noquote() << "Downloaded " + abbreviation;
                    done.finish();
                },
                fail);
        },
        fail);
    return done.future();
}

// Finishes with true when the version is in memory afterwards, and with false for an unsuitable
// name, a missing file or a failed read; it doesn't pass errors on. Calls for a version already
// being loaded share one future.
QFuture<bool> BibleRepository::loadSingleVersion(const QString& abbreviation)
{
    const auto loadedNow = [this, abbreviation] {
        return m_data && std::any_of(m_data->versions.cbegin(), m_data->versions.cend(),
                                     [&](const auto& v) { return v->abbreviation == abbreviation; });
    };
    if (loadedNow())
        return QtFuture::makeReadyFuture(true);
    if (!isValidAbbreviation(abbreviation))
        return QtFuture::makeReadyFuture(false);
    if (const auto running = m_singleLoads.constFind(abbreviation); running != m_singleLoads.cend())
        return *running;

    const QDir dir(bibleDir());
    QString path = dir.filePath(abbreviation + kEnc);
    // The encrypted file is preferred when both forms exist; the plain one is looked for only
    // without it.
    const bool encrypted = QFile::exists(path);
    if (!encrypted) {
        path = dir.filePath(abbreviation + kJson);
        if (!QFile::exists(path))
            return QtFuture::makeReadyFuture(false);
    }
    qCInfo(lcBible).noquote() << "Loading local version: " + abbreviation;

    Pending<bool> done;
    m_singleLoads.insert(abbreviation, done.future());
    // 0 when the version was neither downloaded nor deleted in this run. If a download starts
    // during the read and sets 1, the comparison below no longer matches, and the text read from
    // the old file is dropped.
    const quint64 ticket = m_tickets.value(abbreviation);
    const BibleCrypto crypto = BibleCrypto::fromPrefs(m_prefs);
    const qint64 maxBytes = m_limits.maxBytes;
    auto work = QtConcurrent::run(
        [path, encrypted, crypto, maxBytes] { return readExport(readWhole(path, maxBytes), encrypted, crypto); });
    whenDone(
        this, work,
        [this, done, abbreviation, ticket, loadedNow](const std::shared_ptr<Loaded>& loaded) {
            m_singleLoads.remove(abbreviation);
            // Deleted or downloaded again meanwhile: what is in memory now is the answer.
            if (m_tickets.value(abbreviation) != ticket) {
                done.finish(loadedNow());
                return;
            }
            adopt(loaded);
            // Counts what was read from the file, which may hold no version at all; first() on an
            // empty list would be invalid.
            const qsizetype count = loaded->data.versions.isEmpty() ? 0 : loaded->data.versions.first()->verses.size();
            qCInfo(lcBible).noquote() << QStringLiteral("Loaded %1: %2 verses").arg(abbreviation).arg(count);
            done.finish(true);
        },
        [this, done, abbreviation](std::exception_ptr error) {
            m_singleLoads.remove(abbreviation);
            qCWarning(lcBible).noquote()
                << QStringLiteral("Error loading version %1: %2").arg(abbreviation, describe(unwrapped(error)));
            done.finish(false);
        });
    return done.future();
}

} // namespace orbek
