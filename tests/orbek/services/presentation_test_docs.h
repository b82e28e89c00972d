#pragma once

// Shared by the presentation tests: documents written with the real container code into temporary
// folders, and waits on the document queues.
#include "orbek/models/keynote_item.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/zp_file_service.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace orbek::test {

inline Json parse(const char* text)
{
    return Json::parse(text);
}

// The items' ids in order.
inline QStringList idsOf(const std::vector<KeynoteItem>& items)
{
    QStringList ids;
    for (const KeynoteItem& item : items)
        ids << item.id;
    return ids;
}

// Stand-in picture bytes; the container embeds by extension and content hash, not by format.
inline QByteArray pictureBytes(const char* label, int size = 2048)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes += label;
    while (bytes.size() < size)
        bytes += char('a' + bytes.size() % 26);
    return bytes;
}

// Writes the container; pictures named by a payload or config reference are embedded the way a
// save embeds them, so the document holds them as "images/..." entries.
inline void writeDocument(const QString& path, Json payload, const QString& type = QStringLiteral("service"),
                          std::optional<Json> config = std::nullopt, const EntryMap& otherEntries = {})
{
    ZpFileData data(std::move(payload), type, std::move(config));
    data.otherEntries = otherEntries;
    ZpFileService::embedAllImages(data);
    ZpFileService::writeSync(path, data);
}

inline ZpFileData readDocument(const QString& path)
{
    return ZpFileService::readSync(path);
}

// Until every document queue of the process is idle: loads, write-backs and saves included.
inline bool waitIdle(int timeoutMs = 15000)
{
    return QTest::qWaitFor([] { return !DocumentQueue::anyBusy(); }, timeoutMs);
}

inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace orbek::test
