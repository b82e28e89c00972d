#pragma once

namespace orbek {

class ArrangementService;
class CloudState;
class CustomFontService;
class FileOpenService;
class LocalStorageState;
class MediaPanelState;
class Prefs;
class ProjectorState;
class QuitGate;
class TabScreenFactory;
class TopSheetState;
class UiState;
class UpdateService;

// The services the main window's shell reads and drives. The program passes the process-wide
// ones; tests pass their own.
struct ShellServices
{
    UiState& ui;
    const TabScreenFactory& tabScreens;
    TopSheetState& topSheet;
    MediaPanelState& mediaPanel;
    UpdateService& updates;
    CloudState& cloud;
    ProjectorState& projector;
    LocalStorageState& storage;
    ArrangementService& arrangements;
    CustomFontService& fonts;
    FileOpenService& fileOpen;
    QuitGate& quit;
    Prefs& prefs;

    // The process-wide services, with the tab screens of the given factory.
    static ShellServices process(const TabScreenFactory& tabScreens);
};

} // namespace orbek
