#pragma once

#include <QString>

// Entry names of the document container, shared by its reader, its writer and the embedding rules.
namespace orbek::zp_container {

inline const QString kManifestName = QStringLiteral("manifest.json");
inline const QString kConfigName = QStringLiteral("config.json");
inline const QString kImagesPrefix = QStringLiteral("images/");
inline const QString kMediaPrefix = QStringLiteral("media/");

// The payload entry of a document type ("service", "note" or "config").
inline QString payloadEntryName(const QString& type)
{
    if (type == QLatin1String("note"))
        return QStringLiteral("note.json");
    if (type == QLatin1String("config"))
        return kConfigName;
    return QStringLiteral("service.json");
}

// Lower-case extension with its dot, or "" when the file name has none. A leading dot starts a
// hidden name, not an extension (".hidden" has none).
inline QString lowerExtension(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot).toLower();
}

} // namespace orbek::zp_container
