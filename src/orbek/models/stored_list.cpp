#include "orbek/models/stored_list.h"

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
    const QByteArray utf8 = text.toUtf8();
    Json list = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (list.is_discarded()) {
        if (problems)
            problems->append(QStringLiteral("the stored text is not JSON"));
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
