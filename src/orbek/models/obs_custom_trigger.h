#pragma once

#include "common/json_read.h"

#include <QString>

namespace orbek {

// A named button bound to one OBS scene, fired by hand from the controller panel.
struct ObsCustomTrigger
{
    QString label;
    QString scene; // empty: the trigger does nothing

    // {"label": ..., "scene": ...}, in that order.
    Json toJson() const;
    // Both keys optional (empty when missing); a value that is not text throws JsonTypeError.
    static ObsCustomTrigger fromJson(const Json& json);

    bool operator==(const ObsCustomTrigger&) const = default;
};

} // namespace orbek
