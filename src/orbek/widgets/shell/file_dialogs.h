#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace orbek {

// The system file dialogs the shell asks. Each answers an empty result when cancelled. Tests
// replace the members with their own answers.
struct FileDialogs
{
    // One existing file; filter as QFileDialog takes it ("Services (*.zps)").
    std::function<QString(QWidget* parent, const QString& title, const QString& filter)> openFile;
    // Several existing files.
    std::function<QStringList(QWidget* parent, const QString& title, const QString& filter)> openFiles;
    // A path to write, proposing a name.
    std::function<QString(QWidget* parent, const QString& title, const QString& filter, const QString& proposed)>
        saveFile;
    // An existing folder, starting in start (the documents folder when empty).
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> openFolder;

    // QFileDialog's, unless replaced. They open in startFolder(); a proposed bare name is put there.
    static FileDialogs& instance();
    // The user's documents folder.
    static QString startFolder();
};

} // namespace orbek
