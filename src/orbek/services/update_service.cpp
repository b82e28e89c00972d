/*
 * Checks a version file on the backend and, on request, downloads an installer, verifies its
 * Ed25519 signature and starts it. A check passes through checkForUpdate(), finishCheck() and
 * endCheck(). A download passes through downloadAndInstall(), onDownloadData(),
 * onDownloadFinished(), fetchSignature(), onSignatureFinished() and onVerified(), each stage
 * leading to the next. m_download holds the state of the running attempt; network and verifier
 * callbacks compare their reply or watcher with it, so leftovers of an ended attempt do nothing. A
 * failed download ends in failDownload(), which clears that state.
 */
#include "orbek/services/update_service.h"
#include "common/json_parse.h"

#include "common/app_paths.h"
#include "common/atomic_file.h"
#include "common/json_read.h"
#include "common/log_categories.h"
#include "common/prefs.h"
#include "orbek_version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace orbek {

namespace {

// A version file that answers but cannot be read; the check logs it and keeps the last known state.
class UpdateCheckError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Why we aborted a reply ourselves (time-out, refused redirect, oversized body).
const char* kFailureProperty = "orbekUpdateFailure";
// The version and signature limits are enforced while the body arrives, so an endless answer is
// cut off. The key file limit caps a single read of a local file.
constexpr qint64 kMaxVersionBytes = 64 * 1024;
constexpr qint64 kMaxSignatureBytes = 4 * 1024;
constexpr qint64 kMaxKeyFileBytes = 16 * 1024;
// The length of an Ed25519 signature. onSignatureFinished() uses it to tell a raw signature from a
// base64 one.
constexpr qsizetype kSignatureBytes = 64;
// Download folders left by an earlier run (the installer is started from there) are removed once
// they are this old, so a just-started installer keeps its file.
constexpr qint64 kStaleDownloadSecs = 3600;

void abortWith(QNetworkReply* reply, const QString& reason)
{
    // A late time-out may find the reply finished; it must not be marked as failed then. The
    // reason is set before abort(), because abort() emits finished() at once and the handler reads
    // the reason there.
    if (!reply->isRunning())
        return;
    reply->setProperty(kFailureProperty, reason);
    reply->abort();
}

QString failureOf(QNetworkReply* reply)
{
    return reply->property(kFailureProperty).toString();
}

// The HTTP status, or 0 when there was no response.
int statusOf(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

int effectivePort(const QUrl& url)
{
    // An https address without a port and one that spells out 443 count as the same port in
    // refusalFor().
    return url.port(url.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool isHttp(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https";
}

struct PKeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyDeleter>;

// Reads an Ed25519 public key: PEM, or base64 of its DER form or of the raw 32 bytes.
PKeyPtr loadPublicKey(const QByteArray& text)
{
    // Three forms are told apart by content: a PEM header, a decoded length of exactly 32 bytes
    // (the raw key), or else DER. Empty or unreadable text gives a null key, which the callers
    // must test for.
    const QByteArray trimmed = text.trimmed();
    EVP_PKEY* key = nullptr;
    if (trimmed.startsWith("-----BEGIN")) {
        BIO* bio = BIO_new_mem_buf(trimmed.constData(), int(trimmed.size()));
        if (bio) {
            key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
            BIO_free(bio);
        }
    } else if (!trimmed.isEmpty()) {
        // Line breaks and blanks inside the base64 text are removed first, because the strict
        // decoding below would reject them.
        QByteArray compact = trimmed;
        compact.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
        const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            const QByteArray& der = *decoded;
            const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
            if (der.size() == 32)
                key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes, 32);
            else
                key = d2i_PUBKEY(nullptr, &bytes, long(der.size()));
        }
    }
    // A failed parse leaves entries in OpenSSL's error queue for this thread; they are dropped so
    // that later OpenSSL use does not see them.
    ERR_clear_error();
    // PEM and DER can hold other key types, such as RSA. They parse without error but are turned
    // into a null key here.
    if (key && EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return PKeyPtr(key);
}

// Returns the version's first three parts; a part that is no decimal number counts as 0.
std::array<qint64, 3> versionParts(const QString& version)
{
    // "2.1" gives {2, 1, 0}. "1.4.2-beta" gives {1, 4, 0}, because "2-beta" is not a number. A
    // fourth part is ignored.
    std::array<qint64, 3> parts{0, 0, 0};
    const QStringList pieces = version.split('.');
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const qint64 value = pieces[i].toLongLong(&ok, 10);
        parts[i] = ok ? value : 0;
    }
    return parts;
}

} // namespace

// The state of one download attempt, from the request for the installer to its start. Destroying
// it stops the stall timer and discards the file and the folder, unless the folder's automatic
// removal was switched off. The reply is not released here: whoever ends the attempt has to do
// that first.
struct UpdateService::Download
{
    QUrl url;
    QByteArray publicKey;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AtomicFile> file; // destroyed before dir: an uncommitted file is discarded first
    QString filePath;
    QNetworkReply* reply = nullptr;
    // Not owned outright: a failure can end the download from inside the timer's own signal.
    QTimer* stall = nullptr;
    // Bytes written so far, and the announced length. total stays 0 when the server gives no
    // length; then no progress is computed and the completeness test is skipped.
    qint64 received = 0;
    qint64 total = 0;
    QFutureWatcher<QString>* verifier = nullptr;

    ~Download()
    {
        if (stall) {
            stall->stop();
            stall->deleteLater();
        }
    }
};

UpdateService::UpdateService(Prefs& prefs, QNetworkAccessManager* network, const QString& downloadRoot, Clock& clock,
                             QObject* parent)
    : QObject(parent), m_prefs(prefs), m_backend(prefs), m_network(network), m_downloadRoot(downloadRoot),
      m_clock(clock)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_launcher = [](const QString& program, const QStringList& arguments, const QString& workingDirectory) {
        return QProcess::startDetached(program, arguments, workingDirectory);
    };
    // Leaves through the application's event loop, so its quit handlers (pending saves) run.
    m_quitter = [](int exitCode) { QCoreApplication::exit(exitCode); };
}

UpdateService::~UpdateService()
{
    // The handlers are disconnected first, because abort() emits finished() and would call back
    // into an object that is being destroyed.
    if (m_download && m_download->reply) {
        disconnect(m_download->reply, nullptr, this, nullptr);
        m_download->reply->abort();
        m_download->reply->deleteLater();
    }
}

UpdateService& UpdateService::instance()
{
    static UpdateService service(Prefs::instance(), nullptr, AppPaths::cacheDir());
    return service;
}

// ---- version check ----

bool UpdateService::isNewer(const QString& version, const QString& current)
{
    if (version.isEmpty())
        return false;
    // The first part that differs decides, compared as a number: 1.10.0 is newer than 1.9.3
    // because 10 > 9, although it sorts lower as text. Equal versions are not newer.
    const auto given = versionParts(version);
    const auto running = versionParts(current);
    for (int i = 0; i < 3; ++i) {
        if (given[i] != running[i])
            return given[i] > running[i];
    }
    return false;
}

bool UpdateService::isNewer(const QString& version)
{
    return isNewer(version, QString::fromLatin1(kAppVersion));
}

QUrl UpdateService::versionUrl() const
{
    return m_backend.publicObjectUrl(kBucket, kVersionObject);
}

QUrl UpdateService::defaultInstallerUrl() const
{
    return m_backend.publicObjectUrl(kBucket, kInstallerObject);
}

// Returns why an address may not be used, or an empty string when it may. It is applied to the
// version address, the installer address and every redirect target, so a version file cannot point
// the download at another host. The scheme has to match too, which rules out a step from https
// down to http.
QString UpdateService::refusalFor(const QUrl& url) const
{
    const QUrl backend = m_backend.baseUrl();
    if (!backend.isValid() || !isHttp(backend) || backend.host().isEmpty())
        return "the backend address \"" + backend.toDisplayString() + "\" is not an http(s) address";
    if (!url.isValid() || url.isRelative())
        return "\"" + url.toDisplayString() + "\" is not an absolute address";
    if (!isHttp(url))
        return "\"" + url.toDisplayString() + "\" is not an http(s) address";
    if (url.scheme().compare(backend.scheme(), Qt::CaseInsensitive) != 0 ||
        url.host().compare(backend.host(), Qt::CaseInsensitive) != 0 || effectivePort(url) != effectivePort(backend))
        return "\"" + url.toDisplayString() + "\" is not on the backend host " + backend.host();
    return {};
}

QNetworkReply* UpdateService::get(const QUrl& url)
{
    QNetworkRequest request(url);
    // Every hop is checked against the backend host before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Orbek/%1").arg(kAppVersion));
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        // Under this policy a redirect waits until redirectAllowed() is emitted. A refused one is
        // aborted instead, and the finished handler reports the reason.
        const QString refusal = refusalFor(target);
        if (refusal.isEmpty())
            emit reply->redirectAllowed();
        else
            abortWith(reply, "refused redirect: " + refusal);
    });
    return reply;
}

void UpdateService::init()
{
    m_initPending = true;
    // When a check is already running, its end counts as the first check.
    checkForUpdate();
}

void UpdateService::afterFirstCheck()
{
    // Without an update, one early retry is made in addition to the repeating timer, so a first
    // check that failed does not have to wait for the full interval.
    if (!m_updateAvailable)
        m_clock.singleShot(m_timing.firstRetryMs, this, [this] { checkForUpdate(); });
    // Calling init() again replaces the timer instead of adding a second one.
    delete m_checkTimer;
    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(m_timing.repeatMs);
    connect(m_checkTimer, &QTimer::timeout, this, &UpdateService::checkForUpdate);
    m_checkTimer->start();
    emit changed();
}

void UpdateService::checkForUpdate()
{
    // One check runs at a time; the flag stays set until endCheck().
    if (m_isChecking)
        return;
    m_isChecking = true;
    emit changed();
    qCDebug(lcUpdate).noquote() << "[UpdateService] Checking for updates...";

    const QUrl url = versionUrl();
    const QString refusal = refusalFor(url);
    if (!refusal.isEmpty()) {
        // A refused address also goes through endCheck(), so checkFinished() is emitted and a
        // pending init() still gets its timers.
        qCWarning(lcUpdate).noquote() << "[UpdateService] Check failed: " + refusal;
        endCheck();
        return;
    }
    QNetworkReply* reply = get(url);
    const int timeoutMs = m_timing.checkTimeoutMs;
    m_clock.singleShot(timeoutMs, reply, [reply, timeoutMs] {
        abortWith(reply, QStringLiteral("no answer within %1 ms").arg(timeoutMs));
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxVersionBytes)
            abortWith(reply, "the version file is larger than expected");
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishCheck(reply); });
}

void UpdateService::finishCheck(QNetworkReply* reply)
{
    reply->deleteLater();
    const int status = statusOf(reply);
    // The causes are tested from the most to the least specific. A reply we aborted has just a
    // general cancellation error of its own, so our reason comes first; status 0 means there was
    // no response and falls through to the network error.
    if (const QString failure = failureOf(reply); !failure.isEmpty()) {
        qCWarning(lcUpdate).noquote() << "[UpdateService] Check failed: " + failure;
    } else if (status != 0 && status != 200) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("[UpdateService] Check failed with status: %1").arg(status);
    } else if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcUpdate).noquote() << "[UpdateService] Check failed: " + reply->errorString();
    } else {
        try {
            const Json doc = json::parse(reply->readAll());
            if (!doc.is_object())
                throw UpdateCheckError("the version file is not a JSON object");
            // Everything is read before anything is taken over, so a bad file changes nothing.
            QString version = json::readString(doc, "version");
            json::readOptionalString(doc, "notes");
            const QString url = json::readString(doc, "download_url", defaultInstallerUrl().toString());
            // Removes the first "v", so "v1.4.0" becomes "1.4.0". Left in, the part "v1" would not
            // be a number and would count as 0 in versionParts().
            if (const qsizetype v = version.indexOf('v'); v >= 0)
                version.remove(v, 1);

            m_latestVersion = version;
            // Stored as given; downloadAndInstall() applies refusalFor() to it before use.
            m_downloadUrl = url;
            m_updateAvailable = isNewer(version);
            qCDebug(lcUpdate).noquote() << QStringLiteral(
                                               "[UpdateService] Current: %1, Latest: %2, Update available: %3")
                                               .arg(kAppVersion, m_latestVersion, m_updateAvailable ? "true" : "false");
        } catch (const std::exception& e) {
            qCWarning(lcUpdate).noquote() << "[UpdateService] Check failed: " + QString::fromStdString(e.what());
        }
    }
    endCheck();
}

void UpdateService::endCheck()
{
    // Each started check ends here, whether refused, failed or answered. The pending flag is
    // cleared before afterFirstCheck(), so later checks do not set up the timers again.
    m_isChecking = false;
    emit changed();
    if (m_initPending) {
        m_initPending = false;
        afterFirstCheck();
    }
    emit checkFinished();
}

// ---- download and install ----

QByteArray UpdateService::publisherKey() const
{
    // A key in the preferences takes precedence over the key file beside the program. With
    // neither, the result is empty and downloadAndInstall() refuses to start.
    const QByteArray fromPrefs = m_prefs.getString(kPublisherKeyPref).trimmed().toUtf8();
    if (!fromPrefs.isEmpty())
        return fromPrefs;
    QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(kPublisherKeyFileName));
    if (file.open(QIODevice::ReadOnly))
        return file.read(kMaxKeyFileBytes).trimmed();
    return {};
}

void UpdateService::removeStaleDownloads() const
{
    // Folders are judged by their last modification: one from 12:00 stays at 12:40 and is removed
    // at 13:30. Symbolic links are skipped, so nothing they point to is deleted.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-kStaleDownloadSecs);
    const QFileInfoList entries =
        QDir(m_downloadRoot).entryInfoList({"update-*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.lastModified().toUTC() < cutoff)
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

void UpdateService::downloadAndInstall()
{
    if (m_isDownloading)
        return;
    m_isDownloading = true;
    m_downloadProgress = 0.0;
    m_lastDownloadError.clear();
    emit changed();

    // m_downloadUrl is empty until a check has read a version file; the default installer object
    // is used then.
    const QUrl url = m_downloadUrl.isEmpty() ? defaultInstallerUrl() : QUrl(m_downloadUrl);
    if (const QString refusal = refusalFor(url); !refusal.isEmpty()) {
        failDownload("refused to download: " + refusal);
        return;
    }
    // The key is tested before anything is fetched, so a download that could not be verified in
    // the end does not begin.
    const QByteArray key = publisherKey();
    if (key.isEmpty()) {
        failDownload("no publisher key is configured, so the installer cannot be verified");
        return;
    }
    if (!loadPublicKey(key)) {
        failDownload("the configured publisher key is not an Ed25519 public key");
        return;
    }

    removeStaleDownloads();
    if (!QDir().mkpath(m_downloadRoot)) {
        failDownload("cannot create the folder " + m_downloadRoot);
        return;
    }
    auto download = std::make_unique<Download>();
    download->url = url;
    download->publicKey = key;
    // QTemporaryDir replaces the XXXXXX with random characters. The prefix has to match the
    // "update-*" pattern in removeStaleDownloads(), or folders left behind would stay for good.
    download->dir = std::make_unique<QTemporaryDir>(QDir(m_downloadRoot).filePath("update-XXXXXX"));
    if (!download->dir->isValid()) {
        failDownload("cannot create a temporary folder: " + download->dir->errorString());
        return;
    }
    // The folder is limited to its owner where the file system honours these flags, since the
    // installer lies there between its verification and its start.
    QFile::setPermissions(download->dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    download->filePath = download->dir->filePath(kInstallerFileName);
    download->file = std::make_unique<AtomicFile>(download->filePath);
    if (!download->file->open()) {
        failDownload("cannot create the installer file: " + download->file->errorString());
        return;
    }
    // Up to here a failure returns with the attempt still in the local variable, whose destructor
    // cleans up. From here on failDownload() has to do it.
    m_download = std::move(download);

    qCDebug(lcUpdate).noquote() << "[UpdateService] Downloading " + url.toDisplayString();
    QNetworkReply* reply = get(url);
    m_download->reply = reply;
    // Restarted when headers or data arrive, so it measures silence, not total time: a slow but
    // steady download is not cut off.
    m_download->stall = new QTimer(this);
    m_download->stall->setSingleShot(true);
    m_download->stall->setInterval(m_timing.downloadStallMs);
    const int stallMs = m_timing.downloadStallMs;
    connect(m_download->stall, &QTimer::timeout, reply,
            [reply, stallMs] { abortWith(reply, QStringLiteral("no data received for %1 ms").arg(stallMs)); });
    m_download->stall->start();
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (m_download && m_download->reply == reply)
            m_download->stall->start();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onDownloadData(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onDownloadFinished(reply); });
}

void UpdateService::onDownloadData(QNetworkReply* reply)
{
    // A signal from the reply of an ended attempt is ignored.
    if (!m_download || m_download->reply != reply)
        return;
    Download& d = *m_download;
    d.stall->start();
    // An error page is never written: only the body of a 200 answer is the installer.
    if (const int status = statusOf(reply); status != 200) {
        failDownload(QStringLiteral("the server answered with status %1").arg(status));
        return;
    }
    // The length is read once a 200 answer is confirmed; a missing one leaves total at 0.
    if (d.total == 0) {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            d.total = qMax<qint64>(0, length.toLongLong());
    }
    const QByteArray chunk = reply->readAll();
    // The new chunk is counted before it is written, so the file does not grow past the limit even
    // when the server announced no length or a false one.
    if (d.received + chunk.size() > kMaxInstallerBytes) {
        failDownload("the installer is larger than allowed");
        return;
    }
    if (!d.file->write(chunk)) {
        failDownload("cannot write the installer: " + d.file->errorString());
        return;
    }
    d.received += chunk.size();
    if (d.total > 0 && !chunk.isEmpty()) {
        // 30 MB received of 120 MB gives 0.25. The cap keeps the value at 1.0 if more arrives than
        // was announced.
        m_downloadProgress = qMin(1.0, double(d.received) / double(d.total));
        emit changed();
    }
}

void UpdateService::onDownloadFinished(QNetworkReply* reply)
{
    if (!m_download || m_download->reply != reply)
        return;
    m_download->stall->stop();
    if (const QString failure = failureOf(reply); !failure.isEmpty()) {
        failDownload(failure);
        return;
    }
    if (const int status = statusOf(reply); status != 0 && status != 200) {
        failDownload(QStringLiteral("the server answered with status %1").arg(status));
        return;
    }
    // Bytes may still be unread when the reply finishes. onDownloadData() can fail and reset
    // m_download, so it is tested again before it is used.
    if (reply->bytesAvailable() > 0) {
        onDownloadData(reply);
        if (!m_download)
            return;
    }
    Download& d = *m_download;
    const QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    // Tested before the plain network error, so a broken connection is reported with its byte
    // counts, such as 900 of 1000, and the error text after them.
    if (d.total > 0 && d.received != d.total) {
        failDownload(QStringLiteral("the download is incomplete (%1 of %2 bytes)").arg(d.received).arg(d.total) +
                     (error.isEmpty() ? QString() : ": " + error));
        return;
    }
    if (!error.isEmpty()) {
        failDownload(error);
        return;
    }
    // The file is committed only after the length and error tests have passed. verifySignature()
    // later reads it back from filePath.
    if (!d.file->commit()) {
        failDownload("cannot save the installer: " + d.file->errorString());
        return;
    }
    // Released with deleteLater(), since this runs inside the reply's own signal. The pointer is
    // cleared so that failDownload() does not abort a finished reply.
    reply->deleteLater();
    d.reply = nullptr;
    m_downloadProgress = 1.0;
    emit changed();
    fetchSignature();
}

void UpdateService::fetchSignature()
{
    Download& d = *m_download;
    QUrl signatureUrl = d.url;
    // The signature lies beside the installer: a path ending in setup.exe becomes setup.exe.sig,
    // and a query stays as it is. The path is taken in encoded form and parsed as such, so percent
    // escapes are not encoded twice. Host, scheme and port are unchanged from the address already
    // checked.
    signatureUrl.setPath(d.url.path(QUrl::FullyEncoded) + ".sig", QUrl::TolerantMode);
    QNetworkReply* reply = get(signatureUrl);
    d.reply = reply;
    const int timeoutMs = m_timing.checkTimeoutMs;
    m_clock.singleShot(timeoutMs, reply, [reply, timeoutMs] {
        abortWith(reply, QStringLiteral("no answer within %1 ms").arg(timeoutMs));
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxSignatureBytes)
            abortWith(reply, "the signature file is larger than expected");
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onSignatureFinished(reply); });
}

void UpdateService::onSignatureFinished(QNetworkReply* reply)
{
    if (!m_download || m_download->reply != reply)
        return;
    reply->deleteLater();
    m_download->reply = nullptr;
    // A signature that cannot be fetched ends the download; there is no way on to the installer
    // without one.
    if (const QString failure = failureOf(reply); !failure.isEmpty()) {
        failDownload("cannot fetch the installer's signature: " + failure);
        return;
    }
    if (const int status = statusOf(reply); status != 0 && status != 200) {
        failDownload(
            QStringLiteral("the installer is not signed (its signature was answered with status %1)").arg(status));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        failDownload("cannot fetch the installer's signature: " + reply->errorString());
        return;
    }
    QByteArray signature = reply->readAll();
    // A file of exactly 64 bytes is taken as the raw signature. Anything else must be base64 that
    // decodes to 64 bytes, normally 88 characters plus an optional line break, which trimmed()
    // removes.
    if (signature.size() != kSignatureBytes) {
        const auto decoded =
            QByteArray::fromBase64Encoding(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != kSignatureBytes) {
            failDownload("the installer's signature is malformed");
            return;
        }
        signature = *decoded;
    }

    auto* watcher = new QFutureWatcher<QString>(this);
    m_download->verifier = watcher;
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // The attempt may have ended while the worker ran; its result is dropped then. The watcher
        // is forgotten before onVerified(), because that call can reset m_download.
        if (!m_download || m_download->verifier != watcher)
            return;
        m_download->verifier = nullptr;
        onVerified(watcher->result());
    });
    // Reading and checking a large file stays off the UI thread.
    watcher->setFuture(
        QtConcurrent::run(&UpdateService::verifySignature, m_download->filePath, signature, m_download->publicKey));
}

void UpdateService::onVerified(const QString& error)
{
    if (!error.isEmpty()) {
        failDownload("the installer failed verification: " + error);
        return;
    }
    // Copied, because m_download is reset before this method ends.
    const QString path = m_download->filePath;
    // Executable only now that it is known to come from the publisher.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        failDownload("cannot make the installer executable");
        return;
    }
    qCDebug(lcUpdate).noquote() << "[UpdateService] Installer verified, starting " + path;
    // Started detached, so it outlives this program. If it does not start, failDownload() removes
    // the folder together with the file.
    if (!m_launcher(path, {}, m_download->dir->path())) {
        failDownload("cannot start the installer " + path);
        return;
    }
    // The installer runs from this folder: it stays; a later download removes it.
    m_download->dir->setAutoRemove(false);
    // m_isDownloading stays true, so no second download can begin while the program is quitting.
    m_download.reset();
    m_quitter(0);
}

void UpdateService::failDownload(const QString& reason)
{
    // The common end of a failed download, also for refusals made before m_download exists.
    // Callers have to return right after it, since references into m_download are no longer valid.
    qCWarning(lcUpdate).noquote() << "[UpdateService] Download failed: " + reason;
    if (m_download) {
        if (QNetworkReply* reply = m_download->reply) {
            // Without the disconnect, abort() would emit finished() and enter the finished handler
            // again in the middle of this clean-up.
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
            reply->deleteLater();
        }
        m_download.reset(); // discards an unfinished file and removes the private folder
    }
    // The flag and the error text are set before the signals, so listeners see the final state.
    m_isDownloading = false;
    m_lastDownloadError = reason;
    emit changed();
    emit downloadFailed(reason);
}

QString UpdateService::verifySignature(const QString& filePath, const QByteArray& signature,
                                       const QByteArray& publicKeyPem)
{
    // Returns an empty string when the signature matches, otherwise the reason. It works from its
    // arguments alone and touches no member, because it runs on a worker thread; the key is parsed
    // anew here.
    const PKeyPtr key = loadPublicKey(publicKeyPem);
    if (!key)
        return "the publisher key is not an Ed25519 public key";
    if (signature.size() != kSignatureBytes)
        return "the signature is malformed";
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return "cannot read the installer: " + file.errorString();
    const qint64 size = file.size();
    QByteArray buffer;
    const uchar* data = nullptr;
    if (size > 0) {
        // Mapping lets a large installer be checked without first copying it into memory. Where
        // mapping fails the whole file is read; buffer then has to live until the verification, as
        // data points into it.
        data = file.map(0, size);
        if (!data) {
            buffer = file.readAll();
            if (buffer.size() != size)
                return "cannot read the installer: " + file.errorString();
            data = reinterpret_cast<const uchar*>(buffer.constData());
        }
    }
    // An empty file has no data to point at; this gives the call a valid pointer with length 0.
    static const uchar kEmpty = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 has its hash built in, so no digest is named, and OpenSSL takes the message in one
    // call, which is why the file has to be available as a whole. The comparison with 1 matters:
    // errors can be negative, which would count as true in a plain test.
    const bool valid = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key.get()) == 1 &&
                       EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                                        size_t(signature.size()), data ? data : &kEmpty, size_t(size)) == 1;
    EVP_MD_CTX_free(context);
    ERR_clear_error();
    return valid ? QString() : QStringLiteral("the signature does not match the publisher key");
}

} // namespace orbek
