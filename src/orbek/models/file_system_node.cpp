#include "orbek/models/file_system_node.h"

#include <QStringList>

namespace orbek {

namespace {

QString lowerExtension(const QString& fileName)
{
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    return dot <= 0 ? QString() : name.mid(dot).toLower();
}

// Entries of one payload list; absent or null counts 0. Empty for any other type.
std::optional<int> listSize(const nlohmann::ordered_json& payload, const char* key)
{
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null())
        return 0;
    if (!it->is_array())
        return std::nullopt;
    return int(it->size());
}

// Items of all keynote folders together; a folder that is not an object, or whose items are not a
// list, holds none. Empty when keynotes is not a list.
std::optional<int> keynoteItemCount(const nlohmann::ordered_json& payload)
{
    const auto keynotes = payload.find("keynotes");
    if (keynotes == payload.end() || keynotes->is_null())
        return 0;
    if (!keynotes->is_array())
        return std::nullopt;
    int count = 0;
    for (const auto& folder : *keynotes) {
        if (!folder.is_object())
            continue;
        const auto items = folder.find("items");
        if (items != folder.end() && items->is_array())
            count += int(items->size());
    }
    return count;
}

} // namespace

QString FileSystemNode::documentExtension(const QString& fileName)
{
    static const QStringList kinds = {".zps", ".zpn", ".zpc", ".zp_service", ".zp_notes"};
    const QString ext = lowerExtension(fileName);
    return kinds.contains(ext) ? ext : QString();
}

QString FileSystemNode::displayName() const
{
    if (isDirectory)
        return name;
    const QString ext = documentExtension(name);
    return ext.isEmpty() ? name : name.left(name.size() - ext.size());
}

bool FileSystemNode::isZephaneFile() const
{
    return !isDirectory && !documentExtension(name).isEmpty();
}

bool FileSystemNode::isNotesFile() const
{
    const QString ext = isDirectory ? QString() : documentExtension(name);
    return ext == QLatin1String(".zpn") || ext == QLatin1String(".zp_notes");
}

bool FileSystemNode::isServiceFile() const
{
    const QString ext = isDirectory ? QString() : documentExtension(name);
    return ext == QLatin1String(".zps") || ext == QLatin1String(".zp_service");
}

FileSystemNode::Summary FileSystemNode::summarize(const nlohmann::ordered_json& payload, const QDateTime& modified)
{
    Summary summary;
    if (!payload.is_object())
        return summary;

    const auto date = payload.find("scheduledDate");
    if (date == payload.end() || date->is_null()) {
        summary.scheduledDate = modified;
    } else if (date->is_string()) {
        // Date alone (local midnight) or a date-time with or without a zone.
        const QDateTime parsed =
            QDateTime::fromString(QString::fromStdString(date->get<std::string>()), Qt::ISODateWithMs);
        summary.scheduledDate = parsed.isValid() ? parsed : modified;
    } else {
        return summary;
    }

    int plan = 0;
    for (const char* key : {"items", "roster"}) {
        const std::optional<int> size = listSize(payload, key);
        if (!size)
            return summary;
        plan += *size;
    }
    const std::optional<int> shown = keynoteItemCount(payload);
    if (!shown)
        return summary;
    // What the presentation tab lists once it has any; a plan not yet opened there counts its plan
    // items and roster roles. Folders are no entries: a new service has two and holds nothing.
    summary.itemCount = *shown > 0 ? *shown : plan;
    return summary;
}

} // namespace orbek
