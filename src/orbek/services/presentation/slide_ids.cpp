#include "orbek/services/presentation/slide_ids.h"

#include "common/unique_id.h"
#include "orbek/services/presentation/presentation_session.h"

namespace orbek::slide_ids {

QString make(PresentationSession& session, const QString& prefix, const QString& suffix)
{
    QString id = UniqueId::make(prefix);
    if (!suffix.isEmpty())
        id += QLatin1Char('_') + suffix;
    if (!session.findSlide(id))
        return id;
    for (int n = 2;; ++n) {
        const QString candidate = id + QLatin1Char('_') + QString::number(n);
        if (!session.findSlide(candidate))
            return candidate;
    }
}

} // namespace orbek::slide_ids
