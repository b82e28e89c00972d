/*
 * Routes file questions through one shared, replaceable set of functions, which by default open
 * the QFileDialog dialogs.
 */
#include "orbek/widgets/shell/file_dialogs.h"

#include "common/app_paths.h"

#include <QDir>
#include <QFileDialog>

namespace orbek {

FileDialogs& FileDialogs::instance()
{
    // Built on the first call and kept for the process, so a replaced member stays replaced. The
    // functions must follow the order in which the struct declares its members.
    static FileDialogs dialogs{
        [](QWidget* parent, const QString& title, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, title, startFolder(), filter);
        },
        [](QWidget* parent, const QString& title, const QString& filter) {
            return QFileDialog::getOpenFileNames(parent, title, startFolder(), filter);
        },
        [](QWidget* parent, const QString& title, const QString& filter, const QString& proposed) {
            // filePath() puts a bare name into the start folder but leaves an absolute path as it
            // is.
            return QFileDialog::getSaveFileName(parent, title, QDir(startFolder()).filePath(proposed), filter);
        },
        [](QWidget* parent, const QString& title, const QString& start) {
            return QFileDialog::getExistingDirectory(parent, title, start.isEmpty() ? startFolder() : start);
        },
    };
    return dialogs;
}

QString FileDialogs::startFolder()
{
    // Not the working directory, which is wherever the program happened to be started from.
    return AppPaths::documentsDir();
}

} // namespace orbek
