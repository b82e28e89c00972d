/*
 * Creates, stores and loads NDI output settings. Values passed to makeNew are clamped into range,
 * while values read from JSON are refused when out of range. Lists go through stored_list, with
 * listFromJsonString supplying the per-entry decoding and keeping ids distinct; load passes that
 * same function on, so stored lists follow the same rules.
 */
#include "orbek/models/ndi_output_config.h"

#include "common/prefs.h"
#include "common/unique_id.h"
#include "orbek/models/stored_list.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace orbek {

namespace {

// The range is tested on the 64-bit value before narrowing. 4294967312 cut to int would be 16 and
// pass as a width; here it throws.
int readSide(const Json& value, const char* key, int fallback, int lo, int hi)
{
    const qint64 v = json::readInt(value, key, fallback);
    if (v < lo || v > hi)
        throw std::invalid_argument(std::string(key) + " must be between " + std::to_string(lo) + " and " +
                                    std::to_string(hi) + ", got " + std::to_string(v));
    return int(v);
}

} // namespace

NdiOutputConfig NdiOutputConfig::makeNew(const QString& name, int width, int height, int fps)
{
    NdiOutputConfig o;
    o.id = UniqueId::make(QStringLiteral("ndi_"));
    o.name = name;
    // A width of 10 becomes 16 and one of 8000 becomes 7680, so a new output can be read back by
    // fromJson without a range error.
    o.width = std::clamp(width, minSide, maxWidth);
    o.height = std::clamp(height, minSide, maxHeight);
    o.fps = std::clamp(fps, 1, maxFps);
    return o;
}

Json NdiOutputConfig::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["name"] = json::toStd(name);
    out["width"] = width;
    out["height"] = height;
    out["fps"] = fps;
    out["enabled"] = enabled;
    return out;
}

NdiOutputConfig NdiOutputConfig::fromJson(const Json& value)
{
    json::expectObject(value, "NDI output");
    NdiOutputConfig o;
    o.id = json::requireString(value, "id");
    o.name = json::readString(value, "name", QString::fromLatin1(defaultName));
    o.width = readSide(value, "width", 1920, minSide, maxWidth);
    o.height = readSide(value, "height", 1080, minSide, maxHeight);
    o.fps = readSide(value, "fps", 30, 1, maxFps);
    o.enabled = json::readBool(value, "enabled", true);
    // toJson leaves the handle out, since it belongs to one run; a loaded output begins stopped.
    o.handle = 0;
    return o;
}

QList<NdiOutputConfig> NdiOutputConfig::listFromJsonString(const QString& text, QStringList* problems)
{
    // Lives outside the lambda so that it collects ids across all entries of this one decode. An
    // entry that throws in fromJson adds nothing to it.
    QSet<QString> ids;
    return stored_list::decode<NdiOutputConfig>(text, problems, [&](const Json& entry, size_t i) {
        NdiOutputConfig o = fromJson(entry);
        if (ids.contains(o.id)) {
            const QString fresh = UniqueId::make(QStringLiteral("ndi_"));
            if (problems)
                problems->append(QStringLiteral("entry %1: id %2 is taken, given %3").arg(i).arg(o.id, fresh));
            o.id = fresh;
        }
        // Comes after a possible replacement, so later entries are compared with the id really in
        // use. With two entries "ndi_1", the first keeps it and the second adds its fresh id.
        ids.insert(o.id);
        return o;
    });
}

QString NdiOutputConfig::listToJsonString(const QList<NdiOutputConfig>& outputs)
{
    return stored_list::encode(outputs);
}

QList<NdiOutputConfig> NdiOutputConfig::load(Prefs& prefs, const QString& key, const QString& logPrefix)
{
    return stored_list::load<NdiOutputConfig>(prefs, key, key + QStringLiteral("_backup"), logPrefix,
                                              &NdiOutputConfig::listFromJsonString);
}

} // namespace orbek
