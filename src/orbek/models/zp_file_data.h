#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orbek {

using Json = nlohmann::ordered_json;

// Archive entries by name, kept in insertion order (the writer emits them in that order).
class EntryMap
{
public:
    using Entry = std::pair<QString, QByteArray>;

    bool contains(const QString& name) const;
    const QByteArray* find(const QString& name) const;
    // Adds the entry unless the name is present; the bytes stored first stay. Returns whether it was added.
    bool insert(const QString& name, const QByteArray& bytes);
    // The same for bytes the map does not own (a mapped file): holder keeps them valid while the map
    // or a copy of it lives.
    bool insert(const QString& name, const QByteArray& bytes, std::shared_ptr<const void> holder);
    // Lists an entry of the container the data was read from without its bytes: a save copies it
    // from that container as it is stored (see ZpContainerReader's carrying read). Its bytes read as
    // empty here.
    bool insertCarried(const QString& name);
    bool isCarried(const QString& name) const { return m_carried.contains(name); }
    bool hasCarried() const { return !m_carried.isEmpty(); }
    bool isEmpty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    QStringList names() const;

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    bool operator==(const EntryMap& other) const { return m_entries == other.m_entries; }

private:
    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_index; // name -> position in m_entries
    QSet<QString> m_carried;
    std::vector<std::shared_ptr<const void>> m_holders;
};

// One service, notes or configuration document in memory.
class ZpFileData
{
public:
    ZpFileData(Json payload, QString type, std::optional<Json> config = std::nullopt, EntryMap images = {},
               EntryMap media = {});

    QString type;               // "service", "note" or "config"; other text is carried through
    Json payload;               // always a JSON object
    std::optional<Json> config; // the configuration part, when present
    EntryMap images;            // "images/<hash><ext>" -> bytes
    EntryMap media;             // "media/<hash><ext>" -> bytes
    // Entries this program does not read (other names in the archive); written back unchanged.
    EntryMap otherEntries;

    // Some entry is carried (listed without its bytes).
    bool hasCarriedEntries() const
    {
        return images.hasCarried() || media.hasCarried() || otherEntries.hasCarried();
    }
};

} // namespace orbek
