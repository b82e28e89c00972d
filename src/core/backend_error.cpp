/*
 * Builds backend errors and turns a failure held in an exception_ptr into text, either with code
 * and status for logs or as the bare message for the user.
 */
#include "core/backend_error.h"

#include <QStringList>

namespace orbek {

// m_what reads m_message, not the parameter, which has been moved from; m_message must therefore
// stay declared before it.
BackendError::BackendError(Kind kind, int status, QString code, QString message, QString details, QString hint)
    : m_kind(kind), m_status(status), m_code(std::move(code)), m_message(std::move(message)),
      m_details(std::move(details)), m_hint(std::move(hint)), m_what(m_message.toStdString())
{
}

// Message "Denied" with code "42501" and status 403 gives "Denied (42501, HTTP 403)"; without
// both, the message stands alone.
QString BackendError::toString() const
{
    QStringList parts;
    if (!m_code.isEmpty())
        parts << m_code;
    if (m_status != 0)
        parts << QStringLiteral("HTTP %1").arg(m_status);
    if (parts.isEmpty())
        return m_message;
    return QStringLiteral("%1 (%2)").arg(m_message, parts.join(QStringLiteral(", ")));
}

// The pointer must not be null. BackendError is caught first because it is also a std::exception.
QString describe(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BackendError& error) {
        return error.toString();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString plainReason(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BackendError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace orbek
