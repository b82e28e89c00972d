#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbek {

// One folder or file of the local document tree. Set once when the tree is read; a reload makes
// new nodes instead of changing these.
class FileSystemNode
{
public:
    QString path; // absolute
    bool isDirectory = false;
    QString name;                   // with its extension
    QList<FileSystemNode> children; // in display order; empty for a file
    // Documents only: the payload's scheduled date, else the file's modification time. Empty for
    // folders, other files and documents that cannot be read.
    std::optional<QDateTime> scheduledDate;
    // Documents only: the items of all its keynote folders, or, while those hold none, its plan
    // items and roster roles together.
    std::optional<int> itemCount;

    // The name, without its extension for a document.
    QString displayName() const;
    bool isZephaneFile() const;
    bool isNotesFile() const;
    bool isServiceFile() const;

    bool operator==(const FileSystemNode&) const = default;

    // The date and count of a document from its payload. The date comes first: a failing step
    // (a value of the wrong type) leaves its own value and every later one empty.
    struct Summary
    {
        std::optional<QDateTime> scheduledDate;
        std::optional<int> itemCount;
    };
    static Summary summarize(const nlohmann::ordered_json& payload, const QDateTime& modified);

    // Lower-case extension of a document file name (".zps", ".zpn", ".zpc", ".zp_service", ".zp_notes"),
    // or empty for any other name.
    static QString documentExtension(const QString& fileName);
};

} // namespace orbek
