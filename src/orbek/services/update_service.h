#pragma once

#include "common/backend_settings.h"
#include "common/clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace orbek {

class Prefs;

// Looks for a newer published release and, on request, downloads its installer, checks its
// detached Ed25519 signature against the publisher key of this installation, starts it and ends
// the program.
//
// Releases live in the backend's public bucket "app-releases": "linux/version.json" (keys
// "version", "notes", "download_url") and by default the installer "linux/ZephaneOrbekSetup.run".
// The signature of an installer is the raw 64-byte Ed25519 signature (or its base64 text) at the
// installer's address with ".sig" appended to its path. Only addresses of the configured backend
// (same scheme, host and port) are fetched, redirects included.
class UpdateService : public QObject
{
    Q_OBJECT
public:
    // Preference that holds the publisher's Ed25519 public key (PEM). When unset, the file
    // kPublisherKeyFileName beside the executable is read; with neither, every download is refused.
    static constexpr const char* kPublisherKeyPref = "update_publisher_key";
    static constexpr const char* kPublisherKeyFileName = "update_publisher_key.pem";
    static constexpr const char* kBucket = "app-releases";
    static constexpr const char* kVersionObject = "linux/version.json";
    static constexpr const char* kInstallerObject = "linux/ZephaneOrbekSetup.run";
    static constexpr const char* kInstallerFileName = "ZephaneOrbekSetup.run";
    static constexpr qint64 kMaxInstallerBytes = qint64(2) * 1024 * 1024 * 1024;

    struct Timing
    {
        int firstRetryMs = 30'000;    // second check when the first found nothing
        int repeatMs = 300'000;       // periodic check
        int checkTimeoutMs = 10'000;  // whole version request (and the signature request)
        int downloadStallMs = 30'000; // installer download without a byte for this long
    };

    // Starts a program detached, without a shell; false when it could not be started.
    using Launcher =
        std::function<bool(const QString& program, const QStringList& arguments, const QString& workingDirectory)>;
    using Quitter = std::function<void(int exitCode)>;

    // downloadRoot: the folder under which each download gets its own private folder.
    // A null manager makes the service use its own. The clock times the retry and the request time-outs.
    UpdateService(Prefs& prefs, QNetworkAccessManager* network, const QString& downloadRoot,
                  Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~UpdateService() override;

    // The process-wide service: the user's preferences, the cache folder, QProcess::startDetached
    // and QCoreApplication::exit (which runs the application's normal quit path).
    static UpdateService& instance();

    // For tests and the program's wiring.
    void setTiming(const Timing& timing) { m_timing = timing; }
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setQuitter(Quitter quitter) { m_quitter = std::move(quitter); }

    const QString& latestVersion() const { return m_latestVersion; }
    const QString& downloadUrl() const { return m_downloadUrl; }
    bool updateAvailable() const { return m_updateAvailable; }
    bool isChecking() const { return m_isChecking; }
    // The periodic check, once init() has started it.
    const QTimer* checkTimer() const { return m_checkTimer; }
    bool isDownloading() const { return m_isDownloading; }
    double downloadProgress() const { return m_downloadProgress; }
    // Why the last download failed; empty after a new one starts.
    const QString& lastDownloadError() const { return m_lastDownloadError; }

    // First check, a second one after firstRetryMs when it found nothing, then every repeatMs.
    void init();
    // One version check; does nothing while one is running.
    void checkForUpdate();
    // Downloads, verifies and starts the installer, then quits with code 0. Does nothing while a
    // download is running. A failure is logged, kept in lastDownloadError() and signalled.
    void downloadAndInstall();

    // Whether version (three dot-separated numbers, parts that are no number count as 0, parts
    // after the third are ignored) is newer than current.
    static bool isNewer(const QString& version, const QString& current);
    static bool isNewer(const QString& version);

    QUrl versionUrl() const;
    QUrl defaultInstallerUrl() const;
    // Empty when url may be fetched: http(s) on the configured backend's scheme, host and port.
    QString refusalFor(const QUrl& url) const;

    // Empty when signature is a valid Ed25519 signature of the file's bytes by the PEM public key;
    // otherwise the reason.
    static QString verifySignature(const QString& filePath, const QByteArray& signature,
                                   const QByteArray& publicKeyPem);

signals:
    void changed();
    // A version check ended, whatever its outcome.
    void checkFinished();
    void downloadFailed(const QString& reason);

private:
    struct Download;

    QNetworkReply* get(const QUrl& url);
    void finishCheck(QNetworkReply* reply);
    void endCheck();
    void afterFirstCheck();

    void onDownloadData(QNetworkReply* reply);
    void onDownloadFinished(QNetworkReply* reply);
    void fetchSignature();
    void onSignatureFinished(QNetworkReply* reply);
    void onVerified(const QString& error);
    void failDownload(const QString& reason);
    QByteArray publisherKey() const;
    void removeStaleDownloads() const;

    Prefs& m_prefs;
    BackendSettings m_backend;
    QNetworkAccessManager* m_network;
    QString m_downloadRoot;
    Clock& m_clock;
    Timing m_timing;
    Launcher m_launcher;
    Quitter m_quitter;

    QString m_latestVersion;
    QString m_downloadUrl;
    bool m_updateAvailable = false;
    bool m_isChecking = false;
    QTimer* m_checkTimer = nullptr;
    bool m_isDownloading = false;
    double m_downloadProgress = 0.0;
    QString m_lastDownloadError;

    bool m_initPending = false;
    std::unique_ptr<Download> m_download;
};

} // namespace orbek
