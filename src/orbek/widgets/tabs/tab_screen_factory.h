#pragma once

#include "orbek/models/tab_data.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace orbek {

// What a presentation screen is opened on: a service or notes document, or a cloud service id.
struct PresentationScreenArgs
{
    QString tabId;
    std::optional<QString> filePath;
    std::optional<QString> programId;
    bool isNotesTab = false;

    bool operator==(const PresentationScreenArgs&) const = default;
};

// Builds the screen of a tab. The presentation, planning and songs library screens register
// their builders here; the welcome page is built in.
class TabScreenFactory
{
public:
    using PresentationBuilder = std::function<QWidget*(const PresentationScreenArgs&, QWidget* parent)>;
    using ProgramBuilder =
        std::function<QWidget*(const QString& tabId, const std::optional<QString>& dataPath, QWidget* parent)>;
    using SongsLibraryBuilder = std::function<QWidget*(const QString& tabId, QWidget* parent)>;

    static TabScreenFactory& instance();

    void setPresentationBuilder(PresentationBuilder builder) { m_presentation = std::move(builder); }
    void setProgramBuilder(ProgramBuilder builder) { m_program = std::move(builder); }
    void setSongsLibraryBuilder(SongsLibraryBuilder builder) { m_songsLibrary = std::move(builder); }

    QWidget* build(const TabData& tab, QWidget* parent) const;

    // A document path goes into filePath when it is a document of the tab's kind; anything else
    // (no path, no separator, another extension) is handed over as a cloud service id.
    static PresentationScreenArgs presentationArgs(const TabData& tab);

private:
    PresentationBuilder m_presentation;
    ProgramBuilder m_program;
    SongsLibraryBuilder m_songsLibrary;
};

} // namespace orbek
