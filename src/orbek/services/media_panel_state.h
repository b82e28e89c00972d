#pragma once

#include "orbek/services/top_sheet_state.h"

#include <QObject>
#include <QPointF>

#include <optional>

namespace orbek {

class Prefs;

// The "Media" floating panel: open state, the top-left corner within the main window's body (empty:
// the layout's default place), its height and the body that the presentation tab registers. Corner
// and height survive restarts in "media_panel_x" / "media_panel_y" / "media_panel_height".
class MediaPanelState : public QObject
{
    Q_OBJECT
public:
    static constexpr double minHeight = 200;
    static constexpr double maxHeight = 900;
    static constexpr double defaultHeight = 560;

    // Reads the stored corner and height from prefs; tests pass their own.
    explicit MediaPanelState(Prefs& prefs, QObject* parent = nullptr);

    static MediaPanelState& instance();

    bool isOpen() const { return m_isOpen; }
    const std::optional<QPointF>& position() const { return m_position; }
    double height() const { return m_height; }
    const PanelContentBuilder& contentBuilder() const { return m_contentBuilder; }

    // Does nothing (and notifies nobody) when already open.
    void open();
    void toggle();
    // Closing keeps the position. Does nothing (and notifies nobody) when closed.
    void close();
    // Clamped to 200..900; a value that is not a finite number is ignored.
    void setHeight(double height);
    // A corner with a coordinate that is not a finite number is ignored.
    void setPosition(const QPointF& corner);
    // Writes the corner when there is one, and the height always.
    void savePosition();

    // The panel's body must be built again (the media library changed what it shows).
    void notifyContentChanged() { emit changed(); }

    // Neither notifies: the panel shows the builder at its next rebuild.
    void setContentBuilder(PanelContentBuilder builder) { m_contentBuilder = std::move(builder); }
    // Clears the builder only while it is still `own`; one registered since stays.
    void clearContentBuilder(const PanelContentBuilder& own);

    static double clampHeight(double height);

signals:
    void changed();

private:
    void loadPosition();

    Prefs& m_prefs;
    bool m_isOpen = false;
    std::optional<QPointF> m_position;
    double m_height = defaultHeight;
    PanelContentBuilder m_contentBuilder;
};

} // namespace orbek
