/*
 * Creates the widget for a tab according to its type. Builders are stored as functions, so this
 * code needs no knowledge of the screens they make, and a type without a usable builder gets a
 * text label instead. Presentation tabs have their path sorted into a file or a cloud id before
 * their builder runs.
 */
#include "orbek/widgets/tabs/tab_screen_factory.h"

#include "orbek/services/zp_file_service.h"
#include "orbek/widgets/tabs/welcome_page.h"

#include <QFileInfo>
#include <QLabel>

namespace orbek {

namespace {
// Shown when this build has no screen of the tab's kind.
QWidget* unavailableScreen(const TabData& tab, QWidget* parent)
{
    auto* label = new QLabel(QString("“%1” cannot be shown in this version of Orbek.").arg(tab.title), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: #666666; font-size: 14px;");
    return label;
}
} // namespace

TabScreenFactory& TabScreenFactory::instance()
{
    static TabScreenFactory factory;
    return factory;
}

PresentationScreenArgs TabScreenFactory::presentationArgs(const TabData& tab)
{
    PresentationScreenArgs args;
    args.tabId = tab.id;
    args.isNotesTab = tab.type == TabType::notesPresentation;
    if (!tab.dataPath)
        return args;
    const QString& path = *tab.dataPath;
    const QString fileName = QFileInfo(path).fileName();
    // The file name must suit the tab: a notes tab accepts only what isNotesFile() recognises.
    // With a path present, exactly one of filePath and programId is set; without one, both stay
    // empty.
    const bool ofItsKind =
        args.isNotesTab ? ZpFileService::isNotesFile(fileName) : ZpFileService::isServiceFile(fileName);
    if (!TabData::isCloudId(path) && ofItsKind)
        args.filePath = path;
    else
        args.programId = path;
    return args;
}

QWidget* TabScreenFactory::build(const TabData& tab, QWidget* parent) const
{
    QWidget* screen = nullptr;
    switch (tab.type) {
    case TabType::welcome:
        return new WelcomePage(parent);
    case TabType::presentation:
    case TabType::notesPresentation:
        if (m_presentation)
            screen = m_presentation(presentationArgs(tab), parent);
        break;
    case TabType::programEditor:
        if (m_program)
            screen = m_program(tab.id, tab.dataPath, parent);
        break;
    case TabType::newProgram:
        // The planning builder serves new and existing programs alike; passing no path, whatever
        // the tab holds, marks a new one.
        if (m_program)
            screen = m_program(tab.id, std::nullopt, parent);
        break;
    case TabType::songEditor:
        if (m_songsLibrary)
            screen = m_songsLibrary(tab.id, parent);
        break;
    }
    // A null screen means that the builder was not registered or that it returned null.
    return screen ? screen : unavailableScreen(tab, parent);
}

} // namespace orbek
