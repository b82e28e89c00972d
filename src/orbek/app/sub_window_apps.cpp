/*
 * Holds the process-wide starter registry, built on first use.
 */
#include "orbek/app/sub_window_apps.h"

namespace orbek {

SubWindowApps& SubWindowApps::instance()
{
    static SubWindowApps apps;
    return apps;
}

} // namespace orbek
