#pragma once

#include <QException>
#include <QString>

#include <exception>

namespace orbek {

// Failure of a document read or write. Derives from QException so that it travels through
// QtConcurrent futures and is rethrown by QFuture::result()/waitForFinished().
// It carries two texts: the technical one (message and path, with parser or system details) for
// the log, and a plain sentence for the user, without paths or parser output.
class DocumentError : public QException
{
public:
    // userMessage defaults to message, which must then be fit for a user already.
    DocumentError(QString message, QString path = {}, QString userMessage = {});

    // The file's content cannot be read as a document (bad JSON, a broken archive, wrong types).
    static DocumentError damaged(const QString& detail, const QString& path = {});
    // The system refused to write; reason is its own text ("No space left on device").
    static DocumentError notWritten(const QString& detail, const QString& reason, const QString& path);

    const QString& message() const { return m_message; }
    const QString& path() const { return m_path; }
    // "message: path", or the message alone.
    QString describe() const;
    // A plain sentence for a dialog or toast.
    const QString& userMessage() const { return m_userMessage; }

    const char* what() const noexcept override;
    void raise() const override { throw *this; }
    DocumentError* clone() const override { return new DocumentError(*this); }

private:
    QString m_message;
    QString m_path;
    QString m_userMessage;
    QByteArray m_what;
};

// The sentence a user sees for a failure: a DocumentError's own, fallback for any other error
// (whose text belongs in the log only).
QString userMessageOf(const std::exception& error, const QString& fallback);
QString userMessageOf(const std::exception_ptr& failure, const QString& fallback);

// A system reason as a sentence: "No space left on device."
QString asSentence(const QString& reason);

} // namespace orbek
