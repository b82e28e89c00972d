#pragma once

#include <QException>
#include <QString>

namespace orbek {

// Failure of a document read or write. Derives from QException so that it travels through
// QtConcurrent futures and is rethrown by QFuture::result()/waitForFinished().
class DocumentError : public QException
{
public:
    DocumentError(QString message, QString path = {});

    const QString& message() const { return m_message; }
    const QString& path() const { return m_path; }
    // "message: path", or the message alone.
    QString describe() const;

    const char* what() const noexcept override;
    void raise() const override { throw *this; }
    DocumentError* clone() const override { return new DocumentError(*this); }

private:
    QString m_message;
    QString m_path;
    QByteArray m_what;
};

} // namespace orbek
