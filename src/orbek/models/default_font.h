#pragma once

#include <QString>

namespace orbek {

// The process-wide default font family: what an element takes when no family is given. "Segoe UI"
// until the custom font service sets the user's choice. Safe to read from worker threads (renderers).
class DefaultFont
{
public:
    static QString family();
    static void setFamily(const QString& family);

    static constexpr const char* initialFamily = "Segoe UI";
};

} // namespace orbek
