/*
 * Opens each kind of file dialog and checks that it starts in the documents folder. The calls
 * block until their dialog closes, so a ShownDialog is set to watch first; its timer fires inside
 * the dialog's own event loop, notes the folder and the proposed name, and rejects the dialog. The
 * blocked call then returns an empty result, and the test compares what was noted.
 */
#include "common/app_paths.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Reads the folder the open dialog shows (and the name it proposes), then cancels it.
struct ShownDialog
{
    QString folder;
    QString name;

    void watch()
    {
        QTimer::singleShot(50, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The dialog may not be up after 50 ms, so the timer is set again until it is.
            if (!dialog)
                return watch();
            folder = dialog->directory().absolutePath();
            const QStringList chosen = dialog->selectedFiles();
            // Nothing may be selected when opening, and first() needs a non-empty list.
            name = chosen.isEmpty() ? QString() : QFileInfo(chosen.first()).fileName();
            dialog->reject();
        });
    }
};

} // namespace

// The dialogs open in the documents folder, not wherever the program was started from.
TEST(FileDialogs, OpenInTheDocumentsFolder)
{
    test::TestRoot root;
    ASSERT_TRUE(QDir().mkpath(AppPaths::documentsDir()));
    const QString documents = QDir(AppPaths::documentsDir()).absolutePath();
    // If both folders were the same, the checks below could not tell them apart.
    ASSERT_NE(documents, QDir::current().absolutePath());
    FileDialogs& dialogs = FileDialogs::instance();

    ShownDialog open;
    open.watch();
    EXPECT_EQ(dialogs.openFile(nullptr, "Open", "Services (*.zps)"), QString());
    EXPECT_EQ(open.folder, documents);

    ShownDialog several;
    several.watch();
    EXPECT_TRUE(dialogs.openFiles(nullptr, "Open", "Pictures (*.png)").isEmpty());
    EXPECT_EQ(several.folder, documents);

    ShownDialog save;
    save.watch();
    EXPECT_EQ(dialogs.saveFile(nullptr, "Save As", "Services (*.zps)", "Sunday.zps"), QString());
    EXPECT_EQ(save.folder, documents);
    EXPECT_EQ(save.name, "Sunday.zps");
}
