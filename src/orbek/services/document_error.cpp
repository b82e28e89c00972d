#include "orbek/services/document_error.h"

namespace orbek {

DocumentError::DocumentError(QString message, QString path)
    : m_message(std::move(message)), m_path(std::move(path)), m_what(describe().toUtf8())
{
}

QString DocumentError::describe() const
{
    return m_path.isEmpty() ? m_message : m_message + ": " + m_path;
}

const char* DocumentError::what() const noexcept
{
    return m_what.constData();
}

} // namespace orbek
