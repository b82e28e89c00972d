#include "orbek/services/obs_json.h"

#include "common/json_parse.h"

namespace orbek {

Json parseOutsideJson(const QString& text)
{
    return json::parse(text);
}

} // namespace orbek
