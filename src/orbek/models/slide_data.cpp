/*
 * Reads and writes slides in two forms, the full one with eight keys and the pre-roll one with
 * four. Each reader puts the keys its form does not know into extras, and the matching writer adds
 * them after the known keys, so a read and a write keep them. Each list of known keys must
 * therefore match what its writer puts out.
 */
#include "orbek/models/slide_data.h"

#include "common/unique_id.h"

#include <algorithm>
#include <utility>

namespace orbek {

namespace {

// The keys toPreRollJson writes itself. One written there but not listed here would also land in
// extras on reading.
const std::vector<std::string> kPreRollKeys = {"id", "content", "label", "elements"};

bool contains(const std::vector<std::string>& keys, const std::string& key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::vector<Json> readElements(const Json& obj)
{
    std::vector<Json> elements;
    if (const Json* list = json::findArray(obj, "elements")) {
        elements.reserve(list->size());
        for (const Json& element : *list) {
            json::expectObject(element, "elements");
            elements.push_back(element);
        }
    }
    return elements;
}

// With the pre-roll keys, {"id": "a", "color": 5} gives {"color": 5}; with the full list it gives
// an empty object.
Json extrasOf(const Json& obj, const std::vector<std::string>& known)
{
    Json extras = Json::object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!contains(known, it.key()))
            extras[it.key()] = it.value();
    }
    return extras;
}

} // namespace

SlideData::SlideData(QString id, QString content, QString label, quint32 color, QString slideType, quint32 tagColor,
                     QString group, std::vector<Json> elements)
    : id(std::move(id)), content(std::move(content)), label(std::move(label)), color(color),
      slideType(std::move(slideType)), tagColor(tagColor), group(std::move(group)), elements(std::move(elements))
{
}

const std::vector<std::string>& SlideData::keys()
{
    static const std::vector<std::string> keys = {"id",        "content",  "label", "color",
                                                  "slideType", "tagColor", "group", "elements"};
    return keys;
}

Json SlideData::toJson() const
{
    Json obj = Json::object();
    obj["id"] = json::toStd(id);
    obj["content"] = json::toStd(content);
    obj["label"] = json::toStd(label);
    obj["color"] = color;
    obj["slideType"] = json::toStd(slideType);
    obj["tagColor"] = tagColor;
    obj["group"] = json::toStd(group);
    obj["elements"] = Json::array();
    for (const Json& element : elements)
        obj["elements"].push_back(element);
    json::appendUnknownKeys(obj, extras);
    return obj;
}

SlideData SlideData::fromJson(const Json& obj)
{
    json::expectObject(obj, "slide");
    // C++ does not fix the order in which these arguments are read, so with several bad keys any
    // one of them may be the one reported.
    SlideData slide(json::requireString(obj, "id"), json::readString(obj, "content"), json::readString(obj, "label"),
                    json::readColor(obj, "color", defaultColor), json::readString(obj, "slideType", defaultSlideType),
                    json::readColor(obj, "tagColor", 0), json::readString(obj, "group"), readElements(obj));
    slide.extras = extrasOf(obj, keys());
    return slide;
}

// A colour set on the slide is not stored: 0xFF112233 comes back as the default 0xFF333333.
Json SlideData::toPreRollJson() const
{
    Json obj = Json::object();
    obj["id"] = json::toStd(id);
    obj["content"] = json::toStd(content);
    obj["label"] = json::toStd(label);
    obj["elements"] = Json::array();
    for (const Json& element : elements)
        obj["elements"].push_back(element);
    json::appendUnknownKeys(obj, extras);
    return obj;
}

SlideData SlideData::fromPreRollJson(const Json& obj, const QString& idWhenMissing)
{
    json::expectObject(obj, "preRollSlides");
    auto id = json::readOptionalString(obj, "id");
    // A stored id wins, then idWhenMissing, then a generated one. Only a missing or null id gets
    // here.
    if (!id)
        id = idWhenMissing.isEmpty() ? UniqueId::make(QStringLiteral("preroll_")) : idWhenMissing;
    // Colour, type, tag colour and group stay at the constructor's defaults, even when the object
    // has such keys; those go to extras.
    SlideData slide(*id, json::readString(obj, "content"), json::readString(obj, "label"));
    slide.elements = readElements(obj);
    slide.extras = extrasOf(obj, kPreRollKeys);
    return slide;
}

} // namespace orbek
