/*
 * Stores a trigger as a two-key object and reads it back, requiring an object but letting either
 * key be absent.
 */
#include "orbek/models/obs_custom_trigger.h"

#include <nlohmann/json.hpp>

namespace orbek {

Json ObsCustomTrigger::toJson() const
{
    Json out = Json::object();
    out["label"] = json::toStd(label);
    out["scene"] = json::toStd(scene);
    return out;
}

ObsCustomTrigger ObsCustomTrigger::fromJson(const Json& json)
{
    json::expectObject(json, "trigger");
    return {json::readString(json, "label"), json::readString(json, "scene")};
}

} // namespace orbek
