#pragma once

#include <QException>
#include <QString>

#include <exception>
#include <string>

namespace orbek {

// A failed backend call. Carried through QFuture (a QException, so continuations and result()
// rethrow it with its type) and thrown by nothing else. The message is the backend's own text when
// it sent one.
class BackendError : public QException
{
public:
    enum class Kind
    {
        Network,         // no HTTP answer: refused, dropped, timed out, TLS
        Auth,            // the authentication service refused (wrong password, bad refresh token, ...)
        Api,             // the REST service refused (PostgREST error object)
        Storage,         // the storage service refused
        InvalidResponse, // an answer that is not what the protocol promises
        InvalidRequest,  // refused before sending: a bad identifier, an unfiltered update, ...
        NothingChanged,  // an update or delete that reached no row: it is gone, or the access rules refuse it
    };

    BackendError(Kind kind, int status, QString code, QString message, QString details = {}, QString hint = {});

    Kind kind() const { return m_kind; }
    bool isAuthError() const { return m_kind == Kind::Auth; }
    int status() const { return m_status; } // HTTP status; 0 without an answer
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const QString& details() const { return m_details; }
    const QString& hint() const { return m_hint; }

    // "message (code, HTTP status)", for logs.
    QString toString() const;

    const char* what() const noexcept override { return m_what.c_str(); }
    void raise() const override { throw *this; }
    BackendError* clone() const override { return new BackendError(*this); }

private:
    Kind m_kind;
    int m_status;
    QString m_code;
    QString m_message;
    QString m_details;
    QString m_hint;
    std::string m_what;
};

// The failure a future carries, as text for a log line or a message: toString() for a backend
// error, what() for any other exception.
QString describe(const std::exception_ptr& failure);
// The same failure for a message the user reads: the backend's own sentence, without code or status.
QString plainReason(const std::exception_ptr& failure);

} // namespace orbek
