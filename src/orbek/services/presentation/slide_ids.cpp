/*
 * Builds slide ids that are free in the session's document and turns the id-based selection into
 * positions within the open item.
 */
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
    // Counting starts at 2 because the plain id stands for the first; with "a" and "a_2" taken,
    // the result is "a_3".
    for (int n = 2;; ++n) {
        const QString candidate = id + QLatin1Char('_') + QString::number(n);
        if (!session.findSlide(candidate))
            return candidate;
    }
}

std::vector<int> selectedIndices(PresentationSession& session)
{
    std::vector<int> out;
    const KeynoteItem* item = session.currentItem();
    if (!item)
        return out;
    const QSet<QString>& selected = session.selectedSlideIds();
    // Walking the slides rather than the set gives ascending indices and drops selected ids that
    // the item does not hold.
    for (std::size_t i = 0; i < item->slides.size(); ++i) {
        if (selected.contains(item->slides[i].id))
            out.push_back(int(i));
    }
    return out;
}

} // namespace orbek::slide_ids
