#pragma once
// Lists of records kept in a preference as one JSON array text, read entry by entry.

#include "common/json_read.h"
#include "common/prefs.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace orbek::stored_list {

// With problems: logs each after logPrefix and keeps text under backupKey.
void keepIfUnread(Prefs& prefs, const QString& backupKey, const QString& text, const QStringList& problems,
                  const QString& logPrefix);

// The JSON array in text, or nothing with one problem when the text is not JSON or not a list.
std::optional<Json> parseArray(const QString& text, QStringList* problems);

// Each entry of a stored list made by decode(entry, index); an entry it throws on is skipped and
// described in problems, the others load. Text that is not a JSON array gives nothing and one problem.
template <typename T, typename Decode> QList<T> decode(const QString& text, QStringList* problems, Decode decode)
{
    QList<T> out;
    const std::optional<Json> list = parseArray(text, problems);
    if (!list)
        return out;
    for (size_t i = 0; i < list->size(); ++i) {
        try {
            out.append(decode((*list)[i], i));
        } catch (const std::exception& e) {
            if (problems)
                problems->append(QStringLiteral("entry %1 skipped: %2").arg(i).arg(QString::fromUtf8(e.what())));
        }
    }
    return out;
}

// The records' toJson() as one JSON array text.
template <typename T> QString encode(const QList<T>& items)
{
    Json list = Json::array();
    for (const T& item : items)
        list.push_back(item.toJson());
    return QString::fromStdString(list.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The text stored under key, read by readList(text, &problems); empty when missing or blank. Problems
// are logged after logPrefix and the raw text is kept under backupKey; key itself is never written.
template <typename T, typename ReadList>
QList<T> load(Prefs& prefs, const QString& key, const QString& backupKey, const QString& logPrefix, ReadList readList)
{
    const QString text = prefs.getString(key);
    if (text.trimmed().isEmpty())
        return {};
    QStringList problems;
    QList<T> items = readList(text, &problems);
    keepIfUnread(prefs, backupKey, text, problems, logPrefix);
    return items;
}

} // namespace orbek::stored_list
