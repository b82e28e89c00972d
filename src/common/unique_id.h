#pragma once

#include <QString>

namespace orbek {

// Ids made of a prefix and the milliseconds since the epoch. Unique within the process: when the
// same millisecond comes again for the same prefix, "_2", "_3", ... is appended.
class UniqueId
{
public:
    static QString make(const QString& prefix);
    // The same with a given time, for tests and callers that already read the clock.
    static QString make(const QString& prefix, qint64 millisSinceEpoch);
};

} // namespace orbek
