#pragma once

#include <QString>

#include <optional>

namespace orbek {

// The screen a tab shows. The order is significant: it is the index other code stores.
enum class TabType
{
    welcome,
    newProgram,
    programEditor,
    presentation,
    notesPresentation,
    songEditor,
};

// "TabType." followed by the member name.
QString tabTypeName(TabType type);

// One open tab. Never edited in place: a change puts a new record in the tab's slot.
struct TabData
{
    QString id;
    QString title;
    TabType type = TabType::welcome;
    // Path of the edited document; a value without "\" or "/" is the id of a cloud service.
    std::optional<QString> dataPath;

    bool operator==(const TabData&) const = default;

    static bool isCloudId(const QString& dataPath);

    // Tab ids and the records of the fixed tabs.
    static QString presentId(const QString& path) { return "present_" + path; }
    static QString notesId(const QString& path) { return "notes_" + path; }
    static QString editId(const QString& path) { return "edit_" + path; }
    static QString newServiceId(qint64 millisSinceEpoch) { return "new_service_" + QString::number(millisSinceEpoch); }
    static TabData welcomeTab();
    static TabData songsLibraryTab();
    static TabData createSongTab();
};

} // namespace orbek
