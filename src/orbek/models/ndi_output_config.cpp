#include "orbek/models/ndi_output_config.h"

#include "common/prefs.h"
#include "common/unique_id.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace orbek {

namespace {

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
    o.handle = 0;
    return o;
}

QList<NdiOutputConfig> NdiOutputConfig::listFromJsonString(const QString& text, QStringList* problems)
{
    QList<NdiOutputConfig> out;
    const QByteArray utf8 = text.toUtf8();
    const Json list = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (list.is_discarded()) {
        if (problems)
            problems->append(QStringLiteral("the stored text is not JSON"));
        return out;
    }
    if (!list.is_array()) {
        if (problems)
            problems->append(QStringLiteral("the stored value is not a list"));
        return out;
    }
    QSet<QString> ids;
    for (size_t i = 0; i < list.size(); ++i) {
        try {
            NdiOutputConfig o = fromJson(list[i]);
            if (ids.contains(o.id)) {
                const QString fresh = UniqueId::make(QStringLiteral("ndi_"));
                if (problems)
                    problems->append(QStringLiteral("entry %1: id %2 is taken, given %3").arg(i).arg(o.id, fresh));
                o.id = fresh;
            }
            ids.insert(o.id);
            out.append(o);
        } catch (const std::exception& e) {
            if (problems)
                problems->append(QStringLiteral("entry %1 skipped: %2").arg(i).arg(QString::fromUtf8(e.what())));
        }
    }
    return out;
}

QString NdiOutputConfig::listToJsonString(const QList<NdiOutputConfig>& outputs)
{
    Json list = Json::array();
    for (const auto& o : outputs)
        list.push_back(o.toJson());
    return QString::fromStdString(list.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QList<NdiOutputConfig> NdiOutputConfig::load(Prefs& prefs, const QString& key, const QString& logPrefix)
{
    const QString text = prefs.getString(key);
    if (text.trimmed().isEmpty())
        return {};
    QStringList problems;
    QList<NdiOutputConfig> outputs = listFromJsonString(text, &problems);
    if (!problems.isEmpty()) {
        for (const QString& p : problems)
            qWarning().noquote() << logPrefix + p;
        prefs.setString(key + QStringLiteral("_backup"), text);
        prefs.sync();
    }
    return outputs;
}

} // namespace orbek
