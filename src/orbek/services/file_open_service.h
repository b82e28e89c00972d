#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QTcpServer;
class QTcpSocket;

namespace orbek {

class UiState;

// Both ends of the hand-off that lets a second launch pass its document to the running instance
// over loopback, and opening a document in a tab.
class FileOpenService : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 47921;

    // Tests pass port 0 (any free port) and their own UiState.
    explicit FileOpenService(quint16 port = kDefaultPort, UiState* uiState = nullptr, QObject* parent = nullptr);

    // The process-wide service, on the hand-off port (ORBEK_FILE_OPEN_PORT overrides it for tests).
    static FileOpenService& instance();
    static quint16 handOffPort();

    // Binds the loopback listener; logs and runs on without one when the port is taken.
    void startListening();
    bool isListening() const;
    quint16 serverPort() const;

    // Second instance: sends the absolute path to the running one. Blocks briefly (there is no
    // event loop yet in that process); false on any failure.
    static bool sendToRunningInstance(const QString& path, quint16 port = handOffPort());

    // Opens a document in a tab, or focuses its open tab. A path that names no existing file is ignored.
    static void openFileInTab(const QString& path, UiState& uiState);
    static void openFileInTab(const QString& path);
    // Opens a document handed to this instance (forwarded or named on the command line); one that
    // does not exist is reported through openFailed.
    void openDocument(const QString& path);

    // The document named on the command line, opened once the main window is up.
    const std::optional<QString>& pendingFilePath() const { return m_pendingFilePath; }
    void setPendingFilePath(const std::optional<QString>& path) { m_pendingFilePath = path; }

    // Whether a forwarded text may be opened: an absolute path of an existing document file.
    static bool isAcceptablePath(const QString& path);
    // An absolute path with a document extension, whether or not the file exists.
    static bool looksLikeDocumentPath(const QString& path);

signals:
    // A plain sentence for the user.
    void openFailed(const QString& message);

private:
    void acceptConnection();
    void finishConnection(QTcpSocket* socket);

    quint16 m_port;
    UiState* m_uiState;
    QTcpServer* m_server = nullptr;
    std::optional<QString> m_pendingFilePath;
};

} // namespace orbek
