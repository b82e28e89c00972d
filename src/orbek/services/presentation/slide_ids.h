#pragma once

#include <QString>

namespace orbek {

class PresentationSession;

namespace slide_ids {

// A new slide id: prefix and the milliseconds (unique within the process), then "_" and suffix when
// one is given. An id that some slide of the document already holds gets "_2", "_3", ... so two
// slides never share an id, whatever ids older documents bring.
QString make(PresentationSession& session, const QString& prefix, const QString& suffix = {});

} // namespace slide_ids
} // namespace orbek
