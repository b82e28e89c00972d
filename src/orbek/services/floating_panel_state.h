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

// What the shell's floating panels share: open state, the top-left corner within the main window's
// body (empty: the layout's default place), stored under two preference keys, and the body that
// the presentation tab registers.
class FloatingPanelState : public QObject
{
    Q_OBJECT
public:
    bool isOpen() const { return m_isOpen; }
    const std::optional<QPointF>& position() const { return m_position; }
    const PanelContentBuilder& contentBuilder() const { return m_contentBuilder; }

    void toggle();
    // Closing keeps the position. Does nothing (and notifies nobody) when closed.
    void close();
    // A corner with a coordinate that is not a finite number is ignored.
    void setPosition(const QPointF& corner);
    // Writes the corner when there is one.
    virtual void savePosition();

    // Neither notifies: the panel shows the builder at its next rebuild.
    void setContentBuilder(PanelContentBuilder builder) { m_contentBuilder = std::move(builder); }
    // Clears the builder only while it is still `own`; one registered since stays.
    void clearContentBuilder(const PanelContentBuilder& own);

    // A stored number that is a finite number, else nothing.
    static std::optional<double> readNumber(const Prefs& prefs, const char* key);

signals:
    void changed();

protected:
    // Reads the stored corner.
    FloatingPanelState(Prefs& prefs, const char* xKey, const char* yKey, QObject* parent);

    Prefs& m_prefs;
    bool m_isOpen = false;

private:
    const char* m_xKey;
    const char* m_yKey;
    std::optional<QPointF> m_position;
    PanelContentBuilder m_contentBuilder;
};

} // namespace orbek
