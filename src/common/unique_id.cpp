/*
 * Builds ids from a prefix and a time, remembering the last time used per prefix under a mutex, so
 * that threads can share the counters.
 */
#include "common/unique_id.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>

namespace orbek {

QString UniqueId::make(const QString& prefix)
{
    return make(prefix, QDateTime::currentMSecsSinceEpoch());
}

QString UniqueId::make(const QString& prefix, qint64 millisSinceEpoch)
{
    static QMutex mutex;
    static QHash<QString, QPair<qint64, int>> last; // prefix -> (millis, times used)
    const QMutexLocker lock(&mutex);
    auto& entry = last[prefix];
    const QString base = prefix + QString::number(millisSinceEpoch);
    // Prefix "s" at 1000 gives "s1000", then "s1000_2"; at 1001 the count starts over.
    if (entry.first != millisSinceEpoch) {
        entry = {millisSinceEpoch, 1};
        return base;
    }
    ++entry.second;
    return base + "_" + QString::number(entry.second);
}

} // namespace orbek
