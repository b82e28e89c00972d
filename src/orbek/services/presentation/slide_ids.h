#pragma once

#include <QString>

#include <vector>

namespace orbek {

class PresentationSession;

namespace slide_ids {

// A new slide id: prefix and the milliseconds (unique within the process), then "_" and suffix when
// one is given. An id that some slide of the document already holds gets "_2", "_3", ... so two
// slides never share an id, whatever ids older documents bring.
QString make(PresentationSession& session, const QString& prefix, const QString& suffix = {});

// The selected slides of the open item in item order, hidden ones included (indices); none without
// an open item.
std::vector<int> selectedIndices(PresentationSession& session);

} // namespace slide_ids
} // namespace orbek
