#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QString>

class QFile;
class QSocketNotifier;

namespace orbek {

// The child side of the main-to-child message channel of projector and stage windows.
// The main window writes one JSON object per line to the child's standard input:
//   {"id":N,"method":"update_slide","arg":<any JSON>}
// and the child answers on its standard output, one object per line:
//   {"id":N,"result":<JSON, e.g. "ok", or null for a method it does not handle>}
// Besides answers the child sends two kinds of unsolicited lines:
//   {"ready":true}                                   once, when its window can take messages
//   {"event":"<name>", ...data}  e.g. {"event":"painted","id":<request id>,"monotonicNs":T}
// Standard output belongs to the channel: the constructor used for this process moves anything
// else that would print to stdout over to stderr.
class SubWindowChannel : public QObject
{
    Q_OBJECT
public:
    // The channel over this process's standard input and output.
    static SubWindowChannel& forThisProcess();
    // Over given file descriptors (tests).
    SubWindowChannel(int readFd, int writeFd, QObject* parent = nullptr);
    ~SubWindowChannel() override;

    void sendReady();
    void reply(qint64 id, const Json& result);
    void sendEvent(const QString& name, const Json& data = Json::object());

signals:
    // A message from the main window; answer it with reply(id, ...).
    void request(qint64 id, const QString& method, const Json& arg);
    // Standard input closed: the main window is gone.
    void closed();

private:
    void readAvailable();
    void writeLine(const Json& line);

    int m_readFd;
    int m_writeFd;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_buffer;
};

} // namespace orbek
