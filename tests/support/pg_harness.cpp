/*
 * Runs a private PostgreSQL server for the tests and hands out databases cloned from one prepared
 * template. ensureStarted() makes a temporary folder, fills it with a cluster, starts the server
 * and, when the cluster is new, loads the bootstrap script and the migrations into the template.
 * That finished cluster is then copied to a cache in /tmp, keyed by a hash of its inputs, so later
 * processes can copy it instead of building it. createDatabase() starts the server on demand, and
 * stop() ends it and deletes the folder. When run as root, the server and its tools switch to the
 * postgres account.
 */
#include "support/pg_harness.h"

#include "support/backend_double/pg_connection.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QThread>
#include <QVersionNumber>

#include <libpq-fe.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ORBEK_SOURCE_DIR
#error "ORBEK_SOURCE_DIR must name the source tree"
#endif

namespace orbek::test {

namespace {

// Returns an empty string for an unreadable file and for an empty one alike; callers that pass
// error treat both as failure. error may be null.
QString readText(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString describe(const PgError& e, const QString& script)
{
    QString where;
    if (e.position > 0) {
        const int line = script.left(e.position).count(QLatin1Char('\n')) + 1;
        where = QStringLiteral(" (line %1)").arg(line);
    }
    QString text = QStringLiteral("%1 %2%3").arg(e.sqlState, e.message, where);
    if (!e.detail.isEmpty())
        text += QStringLiteral("; ") + e.detail;
    return text;
}

// A folder in /tmp that this account made and nobody else can change (names there are predictable).
bool ownedByUs(const QString& path)
{
    const QFileInfo info(path);
    // Symbolic links are refused because the owner and permissions would be read from their target
    // rather than from the entry in /tmp.
    return info.exists() && !info.isSymLink() && info.ownerId() == geteuid() &&
           !(info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

// Removes the folders of earlier runs whose test process has died without cleaning up (killed or
// crashed; its server went down with it). Each folder names its owner in "owner.pid".
void sweepAbandonedFolders()
{
    const QDir tmp(QStringLiteral("/tmp"));
    // The hyphen after "pg" keeps the orbek-pgcache-* folders out of this pattern; only their
    // staging copies are swept, further down.
    for (const QString& name : tmp.entryList({QStringLiteral("orbek-pg-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!ownedByUs(tmp.filePath(name)))
            continue;
        QFile owner(tmp.filePath(name) + QStringLiteral("/owner.pid"));
        if (!owner.open(QIODevice::ReadOnly))
            continue; // not ours, or still being set up
        bool ok = false;
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means it is
        // gone, whereas EPERM means it is alive under another account, so only ESRCH allows
        // removal.
        const pid_t pid = owner.readAll().trimmed().toInt(&ok);
        owner.close();
        // An unreadable pid belongs to a folder still being set up (its file is written atomically).
        if (ok && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
            QDir(tmp.filePath(name)).removeRecursively();
    }
    // Half-copied caches of dead processes ("orbek-pgcache-<key>.tmp-<pid>").
    for (const QString& name : tmp.entryList({QStringLiteral("orbek-pgcache-*.tmp-*")}, QDir::Dirs)) {
        // Takes what follows the last ".tmp-": "orbek-pgcache-0-ab.tmp-123" gives 123. Text that
        // is no number gives 0, which the pid > 0 test rejects.
        const pid_t pid = name.section(QStringLiteral(".tmp-"), -1).toInt();
        if (ownedByUs(tmp.filePath(name)) && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
            QDir(tmp.filePath(name)).removeRecursively();
    }
}

} // namespace

PgHarness& PgHarness::shared()
{
    // Created on first use and destroyed at process exit, after main() has returned.
    static PgHarness harness;
    return harness;
}

namespace {
// Stops the shared server while the application object still exists (tests that never registered
// PgEnvironment); the static object's destructor is the last resort.
void stopSharedServer()
{
    PgHarness::shared().stop();
}
} // namespace

PgHarness::PgHarness() = default;

PgHarness::~PgHarness()
{
    stop();
}

QString PgHarness::migrationsDir()
{
    return QStringLiteral(ORBEK_SOURCE_DIR "/supabase/migrations");
}

QString PgHarness::bootstrapFile()
{
    return QStringLiteral(ORBEK_SOURCE_DIR "/tests/support/backend_double/bootstrap.sql");
}

QString PgHarness::binDir()
{
    // A configured folder is final: if it holds no postgres binary the result is empty, and the
    // installed versions are not searched.
    const QString configured = qEnvironmentVariable("ORBEK_PG_BINDIR");
    if (!configured.isEmpty())
        return QFile::exists(configured + QStringLiteral("/postgres")) ? configured : QString();
    QVersionNumber best;
    QString found;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber version = QVersionNumber::fromString(entry);
        const QString bin = root.filePath(entry) + QStringLiteral("/bin");
        // Compares as version numbers, since as text "9.6" would sort after "16". Entries that are
        // not versions are skipped.
        if (!version.isNull() && version > best && QFile::exists(bin + QStringLiteral("/postgres"))) {
            best = version;
            found = bin;
        }
    }
    return found;
}

bool PgHarness::isRunning() const
{
    return m_ready;
}

bool PgHarness::ensureStarted(QString* error)
{
    if (m_ready)
        return true;
    QString reason;
    // The order matters: the folder step sets the binary path, account and cache key that the
    // later steps use, and the template can be loaded only through a running server. A copied
    // cluster already contains the template.
    const bool ok = prepareFolder(&reason) && initCluster(&reason) && startServer(&reason) &&
                    (m_fromCache || loadTemplate(&reason));
    if (!ok) {
        // Drops the half-built folder and any server, so a later call starts again from nothing.
        stop();
        if (error)
            *error = reason;
        return false;
    }
    // Comes before m_ready is set, because publishing stops the server and starts it again.
    if (!m_fromCache)
        publishCache();
    m_ready = true;
    static bool stopRegistered = false;
    // Post routines run while the application object is being destroyed. Without an application
    // object nothing is registered, and a later start can still do it. Other instances rely on
    // their own destructor.
    if (this == &shared() && !stopRegistered && QCoreApplication::instance()) {
        stopRegistered = true;
        qAddPostRoutine(stopSharedServer);
    }
    return true;
}

QString PgHarness::dataDir() const
{
    return m_dir->path() + QStringLiteral("/data");
}

bool PgHarness::runTool(const QString& tool, const QStringList& args, QString* error)
{
    QProcess process;
    // An absolute path is run as it stands; a bare name is taken from the chosen PostgreSQL
    // folder, so tools and server have the same version.
    process.setProgram(tool.startsWith(QLatin1Char('/')) ? tool : m_binDir + QLatin1Char('/') + tool);
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const bool switchUser = m_switchUser;
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    // Runs in the child between fork and exec. Groups must be dropped before the user id, because
    // after setuid() the process may no longer change them. _exit() leaves without running the
    // exit handlers inherited from the test process.
    process.setChildProcessModifier([switchUser, uid, gid] {
        if (switchUser) {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(126);
        }
    });
    process.start();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 failed: %2").arg(tool, QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

bool PgHarness::prepareFolder(QString* error)
{
    m_binDir = binDir();
    if (m_binDir.isEmpty()) {
        *error = QStringLiteral("PostgreSQL server binaries not found (install the postgresql package or set "
                                "ORBEK_PG_BINDIR)");
        return false;
    }
    // The socket path must stay short (about 100 bytes), so the folder lives directly in /tmp.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/orbek-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        *error = QStringLiteral("cannot create a temporary folder: ") + m_dir->errorString();
        return false;
    }
    // Our own new folder is passed over here, as it has no owner.pid yet.
    sweepAbandonedFolders();
    {
        // Written whole, so another process's sweep never reads a half-written pid.
        QSaveFile owner(m_dir->path() + QStringLiteral("/owner.pid"));
        if (owner.open(QIODevice::WriteOnly)) {
            owner.write(QByteArray::number(qint64(getpid())));
            owner.commit();
        }
    }
    m_socketDir = m_dir->path();

    // PostgreSQL refuses to run as root, so in that case the postgres account takes over.
    m_switchUser = geteuid() == 0;
    if (m_switchUser) {
        const passwd* account = getpwnam("postgres");
        if (!account) {
            *error = QStringLiteral("running as root, but there is no \"postgres\" account to run the server as");
            return false;
        }
        m_uid = account->pw_uid;
        m_gid = account->pw_gid;
        // QTemporaryDir makes the folder accessible to its owner only, so without this the
        // postgres account could not create the data folder or the socket in it.
        if (chown(QFile::encodeName(m_dir->path()).constData(), m_uid, m_gid) != 0) {
            *error = QStringLiteral("cannot hand the temporary folder to the postgres account");
            return false;
        }
    }

    // The cache key: who runs the server, its binaries and everything loaded into the template.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QFile::encodeName(m_binDir));
    hash.addData(QByteArray::number(m_switchUser ? m_uid : geteuid()));
    QStringList inputs{bootstrapFile()};
    const QDir migrations(migrationsDir());
    // Sorting by name keeps the hash stable and matches the order in which loadTemplate() runs the
    // files.
    for (const QString& name : migrations.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        inputs << migrations.filePath(name);
    for (const QString& path : inputs) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // The name is hashed along with the content, so renaming a migration, which can change
            // the order, also gives a new key. The directory is left out, so two source trees with
            // equal scripts share a cache.
            hash.addData(QFile::encodeName(QFileInfo(path).fileName()));
            hash.addData(file.readAll());
        }
    }
    // For user 1000 this gives orbek-pgcache-1000- followed by the first 16 hex digits of the
    // hash. The user id stands in clear so that publishCache() can find this account's older
    // caches.
    m_cacheDir = QStringLiteral("/tmp/orbek-pgcache-%1-%2")
                     .arg(geteuid())
                     .arg(QString::fromLatin1(hash.result().toHex().left(16)));
    return true;
}

bool PgHarness::initCluster(QString* error)
{
    m_fromCache = false;
    // The name is predictable, so the ownership test keeps out a folder another account put there.
    // The "ready" file is written after the data was copied, so its presence marks a complete
    // copy.
    if (ownedByUs(m_cacheDir) && QFile::exists(m_cacheDir + QStringLiteral("/ready"))) {
        // cp -a keeps the owner (the postgres account) and the modes the server insists on.
        QProcess copy;
        copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), m_cacheDir + QStringLiteral("/data"), dataDir()});
        if (copy.waitForFinished(60000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0) {
            m_fromCache = true;
            return true;
        }
        // initdb refuses a folder that is not empty, so the remains of a failed copy have to go
        // first.
        QDir(dataDir()).removeRecursively();
    }
    // Trust authentication is why conninfo() carries no password.
    return runTool(QStringLiteral("initdb"),
                   {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QStringLiteral("postgres"),
                    QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                    QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync"),
                    QStringLiteral("--no-instructions")},
                   error);
}

bool PgHarness::startServer(QString* error)
{
    // The server is our child and ends with us (parent-death signal), also when a test crashes.
    m_server = std::make_unique<QProcess>();
    m_server->setProgram(m_binDir + QStringLiteral("/postgres"));
    // With no listen address the server opens no TCP port; the port number only becomes part of
    // the socket's file name, so servers in different folders can use the same one. Switching off
    // fsync and its companions gives up crash durability for speed, which suits a cluster that is
    // thrown away.
    m_server->setArguments({QStringLiteral("-D"), dataDir(),
                            QStringLiteral("-k"), m_socketDir,
                            QStringLiteral("-p"), QString::number(m_port),
                            QStringLiteral("-c"), QStringLiteral("listen_addresses="),
                            QStringLiteral("-c"), QStringLiteral("fsync=off"),
                            QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
                            QStringLiteral("-c"), QStringLiteral("full_page_writes=off"),
                            QStringLiteral("-c"), QStringLiteral("shared_buffers=32MB"),
                            QStringLiteral("-c"), QStringLiteral("max_connections=60"),
                            QStringLiteral("-c"), QStringLiteral("TimeZone=UTC"),
                            QStringLiteral("-c"), QStringLiteral("log_min_messages=warning")});
    m_server->setStandardOutputFile(m_dir->path() + QStringLiteral("/server.log"), QIODevice::Append);
    m_server->setStandardErrorFile(m_dir->path() + QStringLiteral("/server.log"), QIODevice::Append);
    const bool switchUser = m_switchUser;
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    const pid_t parent = getpid();
    m_server->setChildProcessModifier([switchUser, uid, gid, parent] {
        if (switchUser) {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(126);
        }
        // Has to follow the user switch, because the kernel clears the parent-death signal when
        // the effective user changes. If the parent died before this call no signal would ever
        // come; the getppid() comparison catches that case.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(125);
    });
    m_server->start();
    if (!m_server->waitForStarted(10000)) {
        *error = QStringLiteral("postgres did not start: ") + m_server->errorString();
        return false;
    }

    const QByteArray ping = conninfo(QStringLiteral("postgres")).toUtf8();
    QDeadlineTimer deadline(30000);
    // A started process does not yet accept connections; PQping reports OK only once it does. The
    // loop asks every 20 ms for up to 30 seconds, and on failure the end of the server log becomes
    // the error text.
    while (PQping(ping.constData()) != PQPING_OK) {
        if (m_server->state() == QProcess::NotRunning || deadline.hasExpired()) {
            const QString log = readText(m_dir->path() + QStringLiteral("/server.log"), nullptr);
            *error = QStringLiteral("postgres did not become ready: ") + log.right(2000);
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void PgHarness::stopServer()
{
    if (!m_server)
        return;
    if (m_server->state() != QProcess::NotRunning) {
        QString ignored;
        // A fast stop disconnects open sessions and shuts down cleanly, which leaves the data
        // files fit for copying. Its result is ignored because the process itself is waited for
        // next and killed if it is still there.
        runTool(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                 QStringLiteral("stop")},
                &ignored);
        if (!m_server->waitForFinished(10000)) {
            m_server->kill();
            m_server->waitForFinished(5000);
        }
    }
    m_server.reset();
}

// Stops the server cleanly, copies its cluster into the cache (unless another process was quicker)
// and starts it again. A failure only costs the next process the full set-up.
void PgHarness::publishCache()
{
    if (QFileInfo::exists(m_cacheDir))
        return; // made by another process (or not ours to use)
    // The data files of a running server change underneath a copy, so it must be down for the
    // whole of it.
    stopServer();
    // The pid keeps parallel test processes apart and lets sweepAbandonedFolders() recognise
    // leftovers. A folder already there under this name comes from an earlier process with the
    // same pid.
    const QString staging = m_cacheDir + QStringLiteral(".tmp-") + QString::number(getpid());
    QDir(staging).removeRecursively();
    // mkdir() fails on an existing entry instead of adopting it, and mode 0755 leaves out the
    // group and other write bits that ownedByUs() rejects.
    if (::mkdir(QFile::encodeName(staging).constData(), 0755) != 0) {
        // The server was stopped above, so this early way out has to start it again too.
        QString error;
        if (!startServer(&error))
            qWarning("[PgHarness] restarting failed: %s", qPrintable(error));
        return;
    }
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), dataDir(), staging + QStringLiteral("/data")});
    bool ok = copy.waitForFinished(60000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
    if (ok) {
        QFile ready(staging + QStringLiteral("/ready"));
        ok = ready.open(QIODevice::WriteOnly) && ready.write("1") == 1;
        ready.close();
    }
    // The rename puts the cache in place in one step: other processes see either no cache or a
    // complete one. If another process got there first, renaming onto its filled folder fails and
    // this copy is discarded.
    if (!ok || ::rename(QFile::encodeName(staging).constData(), QFile::encodeName(m_cacheDir).constData()) != 0) {
        QDir(staging).removeRecursively();
    } else {
        // Caches of earlier migrations are of no further use.
        const QDir tmp(QStringLiteral("/tmp"));
        const QString mine = QStringLiteral("orbek-pgcache-%1-*").arg(geteuid());
        for (const QString& name : tmp.entryList({mine}, QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString path = tmp.filePath(name);
            // Names with ".tmp-" are left alone, since a running process may still be filling
            // them.
            if (path != m_cacheDir && !name.contains(QLatin1String(".tmp-")) && ownedByUs(path))
                QDir(path).removeRecursively();
        }
    }
    QString error;
    if (!startServer(&error))
        qWarning("[PgHarness] restarting after caching failed: %s", qPrintable(error));
}

bool PgHarness::loadTemplate(QString* error)
{
    const QString bootstrap = readText(bootstrapFile(), error);
    if (bootstrap.isEmpty())
        return false;
    try {
        {
            // Connects to the built-in postgres database, as the template does not exist yet.
            PgConnection admin(conninfo(QStringLiteral("postgres")));
            admin.exec(QStringLiteral("create database %1").arg(templateDatabase()));
        }
        // PostgreSQL will not clone a database while other sessions are connected to it, so this
        // connection lives only within this function.
        PgConnection db(conninfo(templateDatabase()));
        db.exec(QStringLiteral("set client_min_messages = warning"));
        // The scripts have their own handlers so that the message can name the file and line; the
        // outer one covers connecting, creating the database and installing the triggers.
        try {
            db.execScript(bootstrap);
        } catch (const PgError& e) {
            *error = QStringLiteral("bootstrap.sql: ") + describe(e, bootstrap);
            return false;
        }
        QDir migrations(migrationsDir());
        // File names decide the order in which migrations run.
        const QStringList files = migrations.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
        if (files.isEmpty()) {
            *error = QStringLiteral("no migrations in ") + migrations.path();
            return false;
        }
        for (const QString& name : files) {
            const QString script = readText(migrations.filePath(name), error);
            if (script.isEmpty())
                return false;
            try {
                db.execScript(script);
            } catch (const PgError& e) {
                *error = name + QStringLiteral(": ") + describe(e, script);
                return false;
            }
        }
        // Comes last, once everything the migrations create is in place.
        db.exec(QStringLiteral("select _double.install_triggers()"));
    } catch (const PgError& e) {
        *error = QStringLiteral("loading the template: ") + QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

QString PgHarness::conninfo(const QString& database, const QString& user) const
{
    // Values are ours (folder, fixed names); quoted as libpq wants anyway.
    auto quote = [](QString v) {
        // Backslashes are doubled first; the other way round, the backslash placed before a quote
        // would be doubled as well. The value it's becomes 'it\'s'.
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    // A host beginning with a slash is taken by libpq as a socket folder, not a network name.
    // Filling in all four values in one arg() call keeps a % inside one of them from being
    // replaced again.
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 connect_timeout=10")
        .arg(quote(m_socketDir), QString::number(m_port), quote(database), quote(user));
}

QString PgHarness::createDatabase(QString* error)
{
    if (!ensureStarted(error))
        return {};
    // The first name is orbek_test_1. The number is used up even if creation fails, and stop()
    // does not reset it.
    const QString name = QStringLiteral("orbek_test_%1").arg(++m_databases);
    try {
        PgConnection admin(conninfo(QStringLiteral("postgres")));
        // file_copy: quicker than the WAL-logged copy for a small template
        admin.exec(QStringLiteral("create database %1 template %2 strategy file_copy").arg(name, templateDatabase()));
    } catch (const PgError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return {};
    }
    return name;
}

void PgHarness::dropDatabase(const QString& name)
{
    // After stop() there is nothing to drop, as the databases went with the data folder.
    if (!m_ready || name.isEmpty())
        return;
    try {
        PgConnection admin(conninfo(QStringLiteral("postgres")));
        // PostgreSQL refuses to drop a database that is in use; "force" ends the sessions a test
        // left open. A failure is only logged, so clean-up does not throw PgError at the caller.
        admin.exec(QStringLiteral("drop database if exists %1 with (force)").arg(name));
    } catch (const PgError& e) {
        qWarning("[PgHarness] dropping %s failed: %s", qPrintable(name), e.what());
    }
}

void PgHarness::stop()
{
    m_ready = false;
    // The server goes before the folder because its data, socket and log are in there, and pg_ctl
    // needs the data path. Repeated calls do nothing, and ensureStarted() can build everything
    // anew afterwards.
    stopServer();
    m_dir.reset(); // removes the data folder
}

void PgEnvironment::SetUp()
{
    QString error;
    if (!PgHarness::shared().ensureStarted(&error)) {
        // A failed set-up would only skip the tests, and CTest would count them as skipped: fail loudly.
        std::fprintf(stderr, "PostgreSQL for the backend tests did not start: %s\n", qPrintable(error));
        std::exit(1);
    }
}

void PgEnvironment::TearDown()
{
    // The post routine may call stop() again later, which then finds nothing to do.
    PgHarness::shared().stop();
}

} // namespace orbek::test
