#pragma once

#include "orbek/services/floating_panel_state.h"

namespace orbek {

// The "Media" floating panel, with its height. Corner and height survive restarts in
// "media_panel_x" / "media_panel_y" / "media_panel_height".
class MediaPanelState : public FloatingPanelState
{
    Q_OBJECT
public:
    static constexpr double minHeight = 200;
    static constexpr double maxHeight = 900;
    static constexpr double defaultHeight = 560;

    // Reads the stored corner and height from prefs; tests pass their own.
    explicit MediaPanelState(Prefs& prefs, QObject* parent = nullptr);

    static MediaPanelState& instance();

    double height() const { return m_height; }

    // Does nothing (and notifies nobody) when already open.
    void open();
    // Clamped to 200..900; a value that is not a finite number is ignored.
    void setHeight(double height);
    // Writes the corner when there is one, and the height always.
    void savePosition() override;

    // The panel's body must be built again (the media library changed what it shows).
    void notifyContentChanged() { emit changed(); }

    static double clampHeight(double height);

private:
    double m_height = defaultHeight;
};

} // namespace orbek
