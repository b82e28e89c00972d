#pragma once

#include <QApplication>

#include <functional>

namespace orbek {

// The applications of the projector and stage windows. They register a starter here; the entry
// runs the one the launch argument names.
class SubWindowApps
{
public:
    // Runs the window's application and returns the process exit code.
    using Starter = std::function<int(QApplication& app, const QString& launchArgument)>;

    static SubWindowApps& instance();

    void setStageStarter(Starter starter) { m_stage = std::move(starter); }
    void setProjectorStarter(Starter starter) { m_projector = std::move(starter); }
    const Starter& stage() const { return m_stage; }
    const Starter& projector() const { return m_projector; }

private:
    Starter m_stage;
    Starter m_projector;
};

} // namespace orbek
