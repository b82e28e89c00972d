/*
 * Builds the texts a failed document read or write carries and picks the sentence a user sees. The
 * constructor fixes every text up front, damaged() and notWritten() choose the user's sentence,
 * and userMessageOf() later takes it from a caught error or gives the caller's fallback.
 */
#include "orbek/services/document_error.h"

namespace orbek {

// Needs m_message and m_path declared before the other two members: m_userMessage may copy
// m_message, and m_what is encoded from describe(), which reads both.
DocumentError::DocumentError(QString message, QString path, QString userMessage)
    : m_message(std::move(message)), m_path(std::move(path)),
      m_userMessage(userMessage.isEmpty() ? m_message : std::move(userMessage)), m_what(describe().toUtf8())
{
}

DocumentError DocumentError::damaged(const QString& detail, const QString& path)
{
    return DocumentError(detail, path, QStringLiteral("This file is damaged and can't be opened."));
}

DocumentError DocumentError::notWritten(const QString& detail, const QString& reason, const QString& path)
{
    return DocumentError(detail, path, asSentence(reason));
}

QString DocumentError::describe() const
{
    return m_path.isEmpty() ? m_message : m_message + ": " + m_path;
}

const char* DocumentError::what() const noexcept
{
    return m_what.constData();
}

QString userMessageOf(const std::exception& error, const QString& fallback)
{
    if (const auto* document = dynamic_cast<const DocumentError*>(&error))
        return document->userMessage();
    return fallback;
}

QString userMessageOf(const std::exception_ptr& failure, const QString& fallback)
{
    // Rethrowing is how the type behind the pointer is reached; failure must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return userMessageOf(error, fallback);
    } catch (...) {
        return fallback;
    }
}

QString asSentence(const QString& reason)
{
    QString text = reason.trimmed();
    if (text.isEmpty())
        return QStringLiteral("The system gave no reason.");
    text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

} // namespace orbek
