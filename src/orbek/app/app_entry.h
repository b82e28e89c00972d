#pragma once

namespace orbek {

// The program's entry: decides from the launch argument whether this process is the main window,
// a projector window or the stage window, and keeps the main window a single instance.
int runEntry(int argc, char** argv);

} // namespace orbek
