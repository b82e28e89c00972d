#include "orbek/platform/sub_window_channel.h"
#include "common/json_parse.h"

#include "common/log_categories.h"
#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace orbek {

namespace {

// One line of the channel: compact JSON, invalid UTF-8 replaced rather than thrown on.
QByteArray encodeLine(const Json& line)
{
    std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    text.push_back('\n');
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

SubWindowChannel& SubWindowChannel::forThisProcess()
{
    static SubWindowChannel* channel = [] {
        // The main window may go away while we write: a broken pipe must not kill the window.
        std::signal(SIGPIPE, SIG_IGN);
        // Keep the real stdout for the channel and point fd 1 at stderr, so that stray prints of
        // this process or its libraries (libmpv, fontconfig) can never corrupt a message line.
        int out = ::dup(STDOUT_FILENO);
        if (out < 0) {
            qCWarning(lcSubWindow).noquote()
                << "[SubWindowChannel] Cannot duplicate stdout: " + QString::fromLocal8Bit(std::strerror(errno));
            out = STDOUT_FILENO;
        } else {
            ::fflush(stdout);
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
        }
        return new SubWindowChannel(STDIN_FILENO, out, QCoreApplication::instance());
    }();
    return *channel;
}

SubWindowChannel::SubWindowChannel(int readFd, int writeFd, QObject* parent)
    : QObject(parent), m_readFd(readFd), m_writeFd(writeFd)
{
    m_notifier = new QSocketNotifier(qintptr(m_readFd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SubWindowChannel::readAvailable);
}

SubWindowChannel::~SubWindowChannel() = default;

void SubWindowChannel::sendReady()
{
    writeLine(Json{{"ready", true}});
}

void SubWindowChannel::reply(qint64 id, const Json& result)
{
    Json line = Json::object();
    line["id"] = id;
    line["result"] = result;
    writeLine(line);
}

void SubWindowChannel::sendEvent(const QString& name, const Json& data)
{
    Json line = Json::object();
    line["event"] = json::toStd(name);
    if (data.is_object()) {
        for (auto it = data.begin(); it != data.end(); ++it) {
            if (it.key() != "event")
                line[it.key()] = it.value();
        }
    } else if (!data.is_null()) {
        line["data"] = data;
    }
    writeLine(line);
}

void SubWindowChannel::readAvailable()
{
    // The notifier says the descriptor is readable, so one read() does not block.
    char chunk[65536];
    ssize_t n;
    do {
        n = ::read(m_readFd, chunk, sizeof chunk);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    const bool atEnd = n <= 0;
    if (n > 0)
        m_buffer.append(chunk, qsizetype(n));

    // Handle every complete line; at the end of the input a last line without a line break too.
    while (true) {
        qsizetype nl = m_buffer.indexOf('\n');
        if (nl < 0) {
            if (!atEnd || m_buffer.trimmed().isEmpty())
                break;
            nl = m_buffer.size();
        }
        const QByteArray line = m_buffer.left(nl).trimmed();
        m_buffer.remove(0, qMin(nl + 1, m_buffer.size()));
        if (line.isEmpty())
            continue;

        std::string error;
        Json message = json::parseOrDiscarded(line, &error);
        if (message.is_discarded() || !message.is_object()) {
            qCWarning(lcSubWindow).noquote() << "[SubWindowChannel] Ignoring a line that is no JSON object (" +
                                                    QString::fromStdString(error) +
                                                    "): " + QString::fromUtf8(line.left(200));
            continue;
        }
        const auto id = message.find("id");
        if (id == message.end() || !id->is_number_integer()) {
            qCWarning(lcSubWindow).noquote() << "[SubWindowChannel] Ignoring a message without an integer id";
            continue;
        }
        const qint64 requestId = id->get<qint64>();
        const auto method = message.find("method");
        if (method == message.end() || !method->is_string()) {
            // Nothing can handle it; answer with no value so the caller does not wait for its time-out.
            reply(requestId, nullptr);
            continue;
        }
        const auto arg = message.find("arg");
        emit request(requestId, json::toQString(method->get<std::string>()), arg == message.end() ? Json() : *arg);
    }

    if (atEnd) {
        m_notifier->setEnabled(false);
        emit closed();
    }
}

void SubWindowChannel::writeLine(const Json& line)
{
    const QByteArray bytes = encodeLine(line);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_writeFd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A non-blocking descriptor whose pipe is full: wait for the reader briefly.
                ::usleep(1000);
                continue;
            }
            // The main window is gone (EPIPE): our stdin reaches its end soon and closed() follows.
            return;
        }
        data += n;
        left -= n;
    }
}

} // namespace orbek
