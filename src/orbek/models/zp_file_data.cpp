/*
 * Keeps archive entries in a vector for their order, with a hash from name to position for lookup.
 * The insert variants go through the two-argument insert(), which keeps index and vector in step.
 */
#include "orbek/models/zp_file_data.h"

namespace orbek {

bool EntryMap::contains(const QString& name) const
{
    return m_index.contains(name);
}

const QByteArray* EntryMap::find(const QString& name) const
{
    const auto it = m_index.constFind(name);
    // The pointer leads into the vector, so a later insert may leave it dangling.
    return it == m_index.cend() ? nullptr : &m_entries[*it].second;
}

bool EntryMap::insert(const QString& name, const QByteArray& bytes)
{
    if (m_index.contains(name))
        return false;
    // The size before the append is the new entry's position, so this must come before
    // emplace_back().
    m_index.insert(name, m_entries.size());
    m_entries.emplace_back(name, bytes);
    return true;
}

bool EntryMap::insert(const QString& name, const QByteArray& bytes, std::shared_ptr<const void> holder)
{
    if (!insert(name, bytes))
        return false;
    // Reached only for an added entry; a refused duplicate does not keep its holder alive.
    if (holder)
        m_holders.push_back(std::move(holder));
    return true;
}

bool EntryMap::insertCarried(const QString& name)
{
    // The empty entry reserves the name, so a later insert() with real bytes is refused.
    if (!insert(name, QByteArray()))
        return false;
    m_carried.insert(name);
    return true;
}

QStringList EntryMap::names() const
{
    QStringList result;
    result.reserve(qsizetype(m_entries.size()));
    for (const auto& entry : m_entries)
        result.append(entry.first);
    return result;
}

ZpFileData::ZpFileData(Json payload_, QString type_, std::optional<Json> config_, EntryMap images_, EntryMap media_)
    : type(std::move(type_)), payload(std::move(payload_)), config(std::move(config_)), images(std::move(images_)),
      media(std::move(media_))
{
    // A record made from nothing starts as an empty document rather than a JSON null.
    if (payload.is_null())
        payload = Json::object();
}

} // namespace orbek
