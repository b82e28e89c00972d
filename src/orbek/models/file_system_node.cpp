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

    int count = 0;
    for (const char* key : {"items", "roster", "keynotes"}) {
        const std::optional<int> size = listSize(payload, key);
        if (!size)
            return summary;
        count += *size;
    }
    summary.itemCount = count;
    return summary;
}

} // namespace orbek
