#pragma once

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace orbek {

class Prefs;

// Builds the body of a floating panel inside the given parent. Shared so that an owner can tell its
// own builder from one registered after it (compare the pointers).
using PanelContentBuilder = std::shared_ptr<const std::function<QWidget*(QWidget* parent)>>;

inline PanelContentBuilder makePanelContentBuilder(std::function<QWidget*(QWidget* parent)> build)
{
    return std::make_shared<const std::function<QWidget*(QWidget*)>>(std::move(build));
}

// The "Visualizer" floating panel: open state, the top-left corner within the main window's body
// (empty: the layout's default place) and the body that the presentation tab registers. The corner
// survives restarts in "visualizer_panel_x" / "visualizer_panel_y".
class TopSheetState : public QObject
{
    Q_OBJECT
public:
    static constexpr double panelHeight = 380;

    // Reads the stored corner from prefs; tests pass their own.
    explicit TopSheetState(Prefs& prefs, QObject* parent = nullptr);

    static TopSheetState& instance();

    bool isOpen() const { return m_isOpen; }
    const std::optional<QPointF>& position() const { return m_position; }
    const PanelContentBuilder& contentBuilder() const { return m_contentBuilder; }

    void toggle();
    // Closing keeps the position. Does nothing (and notifies nobody) when closed.
    void close();
    // A corner with a coordinate that is not a finite number is ignored.
    void setPosition(const QPointF& corner);
    // Writes the corner when there is one.
    void savePosition();

    // Neither notifies: the panel shows the builder at its next rebuild.
    void setContentBuilder(PanelContentBuilder builder) { m_contentBuilder = std::move(builder); }
    // Clears the builder only while it is still `own`; one registered since stays.
    void clearContentBuilder(const PanelContentBuilder& own);

signals:
    void changed();

private:
    void loadPosition();

    Prefs& m_prefs;
    bool m_isOpen = false;
    std::optional<QPointF> m_position;
    PanelContentBuilder m_contentBuilder;
};

namespace panel_prefs {
// Both coordinates as finite numbers, else nothing.
std::optional<QPointF> readCorner(const Prefs& prefs, const char* xKey, const char* yKey);
void writeCorner(Prefs& prefs, const char* xKey, const char* yKey, const QPointF& corner);
} // namespace panel_prefs

} // namespace orbek
