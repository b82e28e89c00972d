#include "orbek/widgets/shell/file_dialogs.h"

#include <QFileDialog>

namespace orbek {

FileDialogs& FileDialogs::instance()
{
    static FileDialogs dialogs{
        [](QWidget* parent, const QString& title, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, title, QString(), filter);
        },
        [](QWidget* parent, const QString& title, const QString& filter) {
            return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
        },
        [](QWidget* parent, const QString& title, const QString& filter, const QString& proposed) {
            return QFileDialog::getSaveFileName(parent, title, proposed, filter);
        },
    };
    return dialogs;
}

} // namespace orbek
