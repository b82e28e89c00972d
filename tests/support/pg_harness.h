#pragma once

// A real PostgreSQL server for the tests, started in a temporary folder and reached over a Unix
// socket in that folder (nothing listens on the network). The first start runs initdb and loads a
// template database with the test backend's bootstrap and the project's migrations; every test then
// gets its own database copied from that template. The initialised cluster is kept in /tmp, keyed by
// the server binaries and the SQL loaded, so the next test process copies it instead of running
// initdb and the migrations again. Running as root (CI), the server runs as the
// "postgres" user, because initdb refuses root.

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class QProcess;

namespace orbek::test {

class PgHarness
{
public:
    // The process-wide server, stopped at the latest when the process ends.
    static PgHarness& shared();

    PgHarness();
    ~PgHarness();
    PgHarness(const PgHarness&) = delete;
    PgHarness& operator=(const PgHarness&) = delete;

    // Starts the server and loads the template unless that has been done. False with a reason when
    // PostgreSQL cannot be found or started, or the migrations do not load.
    bool ensureStarted(QString* error = nullptr);
    bool isRunning() const;
    // Stops the server and removes its folder.
    void stop();

    // libpq connection string for a database of the running server.
    QString conninfo(const QString& database, const QString& user = QStringLiteral("postgres")) const;
    // A new database copied from the template (bootstrap + migrations loaded); empty on failure.
    QString createDatabase(QString* error = nullptr);
    void dropDatabase(const QString& name);

    static QString templateDatabase() { return QStringLiteral("orbek_template"); }
    // The project's migrations, applied in file name order, and the bootstrap run before them.
    static QString migrationsDir();
    static QString bootstrapFile();
    // Folder of initdb, postgres and pg_ctl: ORBEK_PG_BINDIR, else the newest
    // /usr/lib/postgresql/<version>/bin. Empty when none is found.
    static QString binDir();

private:
    bool prepareFolder(QString* error);
    bool initCluster(QString* error);
    bool startServer(QString* error);
    void stopServer();
    bool loadTemplate(QString* error);
    void publishCache();
    bool runTool(const QString& tool, const QStringList& args, QString* error);
    QString dataDir() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_server;
    QString m_binDir;
    QString m_socketDir;
    int m_port = 54329; // names the socket file only
    bool m_ready = false;
    bool m_fromCache = false;
    QString m_cacheDir; // an initialised cluster with the template, shared by the runs of this user
    int m_databases = 0;
    // Set when running as root: the account the server runs under.
    bool m_switchUser = false;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
};

// A gtest environment that starts the shared server once per test binary and stops it at the end:
//   ::testing::AddGlobalTestEnvironment(new orbek::test::PgEnvironment);
class PgEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
};

} // namespace orbek::test
