/*
 * Holds the parts of stored list reading that don't depend on the record type. The templates in
 * the header call parseArray() before decoding entries, and keepIfUnread() once all problems are
 * collected.
 */
#include "orbek/models/stored_list.h"
#include "common/json_parse.h"

#include "common/log_categories.h"
#include <QDebug>

namespace orbek::stored_list {

void keepIfUnread(Prefs& prefs, const QString& backupKey, const QString& text, const QStringList& problems,
                  const QString& logPrefix)
{
    if (problems.isEmpty())
        return;
    for (const QString& p : problems)
        qCWarning(lcSettings).noquote() << "[StoredList] " + logPrefix + p;
    prefs.setString(backupKey, text);
    prefs.sync();
}

std::optional<Json> parseArray(const QString& text, QStringList* problems)
{
    std::string error;
    // Bad JSON comes back as a discarded value, not an exception. It is tested before is_array(),
    // which is false for it too and would report the wrong problem.
    Json list = json::parseOrDiscarded(text.toUtf8(), &error);
    if (list.is_discarded()) {
        if (problems)
            problems->append(QStringLiteral("the stored text is not JSON: %1").arg(QString::fromStdString(error)));
        return std::nullopt;
    }
    if (!list.is_array()) {
        if (problems)
            problems->append(QStringLiteral("the stored value is not a list"));
        return std::nullopt;
    }
    return list;
}

} // namespace orbek::stored_list
