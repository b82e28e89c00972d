#pragma once

#include <stdexcept>
#include <string>

namespace orbek {

// A message from the main window that a projector or stage window cannot read. The window logs it
// and keeps showing what it showed.
class WindowMessageError : public std::runtime_error
{
public:
    explicit WindowMessageError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace orbek
