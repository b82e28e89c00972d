/*
 * Passes a document path from a second launch to the running instance over a loopback socket and
 * opens documents in tabs. The sender writes the UTF-8 path and closes; the receiver gathers
 * chunks per connection until the peer disconnects or time runs out, then finishConnection()
 * decodes and checks the text and gives it to openDocument(). isListening() and serverPort() both
 * read m_server, so they report a listener only after startListening() has succeeded.
 */
#include "orbek/services/file_open_service.h"

#include "common/log_categories.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace orbek {

namespace {
// A path is short; anything longer is not one of our peers.
constexpr qsizetype kMaxMessageBytes = 64 * 1024;
constexpr int kConnectionTimeoutMs = 5000;
constexpr int kSendTimeoutMs = 3000;
const char* kBufferProperty = "orbekHandOffBuffer";
} // namespace

FileOpenService::FileOpenService(quint16 port, UiState* uiState, QObject* parent)
    : QObject(parent), m_port(port), m_uiState(uiState)
{
}

FileOpenService& FileOpenService::instance()
{
    static FileOpenService service(handOffPort());
    return service;
}

quint16 FileOpenService::handOffPort()
{
    bool ok = false;
    const uint port = qEnvironmentVariable("ORBEK_FILE_OPEN_PORT").toUInt(&ok);
    // An unset variable, a non-number, 0 or a value such as 70000 falls back to the default; the
    // range check comes before the cast, which would wrap 70000 to 4464.
    return ok && port > 0 && port <= 65535 ? quint16(port) : kDefaultPort;
}

void FileOpenService::startListening()
{
    if (m_server)
        return;
    auto* server = new QTcpServer(this);
    // m_server is set only after listen() succeeds, so a failed attempt leaves it null and a later
    // call tries again.
    if (!server->listen(QHostAddress::LocalHost, m_port)) {
        qCDebug(lcFiles).noquote() << "[FileOpenService] Could not start server: " + server->errorString();
        delete server;
        return;
    }
    m_server = server;
    connect(m_server, &QTcpServer::newConnection, this, &FileOpenService::acceptConnection);
    qCDebug(lcFiles).noquote() << QString("[FileOpenService] Listening on port %1").arg(m_server->serverPort());
}

bool FileOpenService::isListening() const
{
    return m_server != nullptr;
}

quint16 FileOpenService::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void FileOpenService::acceptConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // The sender writes the whole path and closes; a path may arrive in several chunks, so it is
        // collected until the peer is done (or the time-out ends a connection that stays open).
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // The bytes so far live in a property of the socket, so simultaneous connections do
            // not mix and the buffer goes with its socket.
            QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
            if (buffer.size() > kMaxMessageBytes) {
                qCDebug(lcFiles) << "[FileOpenService] Ignoring an oversized message";
                // Emptied before abort(), which emits disconnected and so runs finishConnection();
                // that then finds no text and opens nothing.
                socket->setProperty(kBufferProperty, QByteArray());
                socket->abort();
                return;
            }
            socket->setProperty(kBufferProperty, buffer);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { finishConnection(socket); });
        // The socket is the timer's context, so the timer does nothing once the socket is deleted.
        QTimer::singleShot(kConnectionTimeoutMs, socket, [this, socket] { finishConnection(socket); });
    }
}

void FileOpenService::finishConnection(QTcpSocket* socket)
{
    // Both the timer and disconnected lead here, and the abort() below can emit disconnected
    // again; the flag lets only the first call through.
    if (socket->property("orbekDone").toBool())
        return;
    socket->setProperty("orbekDone", true);
    const QByteArray bytes = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    socket->abort();
    socket->deleteLater();

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Stateless makes a sequence cut off at the end an error. The conversion to QString runs the
    // decoder, so hasError() means something only after it.
    const QString text = QString(decoder(bytes)).trimmed();
    if (decoder.hasError() || text.isEmpty())
        return;
    if (!looksLikeDocumentPath(text)) {
        qCDebug(lcFiles).noquote() << "[FileOpenService] Ignoring forwarded text that is no document path";
        return;
    }
    // A document that is missing is said so: the user double-clicked something and expects a tab.
    openDocument(text);
}

bool FileOpenService::isAcceptablePath(const QString& path)
{
    return looksLikeDocumentPath(path) && QFileInfo(path).isFile();
}

bool FileOpenService::looksLikeDocumentPath(const QString& path)
{
    return QFileInfo(path).isAbsolute() && ZpFileService::isZephaneFile(path);
}

void FileOpenService::openDocument(const QString& path)
{
    // Tested here as well because openFileInTab() returns silently for a missing file.
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcFiles).noquote() << "[FileOpenService] Document to open not found: " + path;
        emit openFailed(QStringLiteral("The document “%1” could not be found. It may have been moved, renamed or "
                                       "deleted.")
                            .arg(QFileInfo(path).fileName()));
        return;
    }
    openFileInTab(path, m_uiState ? *m_uiState : UiState::instance());
}

bool FileOpenService::sendToRunningInstance(const QString& path, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kSendTimeoutMs))
        return false;
    const QByteArray bytes = path.toUtf8();
    if (socket.write(bytes) != bytes.size())
        return false;
    // write() may only queue the bytes. The time-out applies to each wait, not to the whole
    // transfer, and true means the path was sent, not that a tab opened.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kSendTimeoutMs))
            return false;
    }
    socket.disconnectFromHost();
    return true;
}

void FileOpenService::openFileInTab(const QString& path)
{
    openFileInTab(path, UiState::instance());
}

void FileOpenService::openFileInTab(const QString& path, UiState& uiState)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    const bool isNotes = ZpFileService::isNotesFile(info.fileName());
    // Drops the last extension only: "Sunday.v2.abc" shows as "Sunday.v2".
    const QString displayName = info.completeBaseName();
    qCDebug(lcFiles).noquote() << "[FileOpenService] Opening file in tab: " + path;
    uiState.selectService(path, displayName);
    if (isNotes)
        uiState.addTab({TabData::notesId(path), displayName, TabType::notesPresentation, path});
    else
        uiState.addTab({TabData::presentId(path), displayName, TabType::presentation, path});
}

} // namespace orbek
