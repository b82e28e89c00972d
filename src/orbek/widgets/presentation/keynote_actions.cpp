/*
 * Runs the dialogs behind the keynote panel's actions and passes what the user picks to the
 * session's controllers, which do the work. A file action asks one of the replaceable callbacks
 * from fileDialogs() for a path, then looks the controller up again through a QPointer, because
 * the session may be gone once the dialog closes. The cloud save works asynchronously instead:
 * cloudSaveUi() bundles callbacks that report a choice through done(). Results of imports and
 * configuration files come back later as controller signals, so connectNotices() must have been
 * called for the user to see them as toasts.
 */
#include "orbek/widgets/presentation/keynote_actions.h"

#include "orbek/services/cloud_state.h"
#include "orbek/services/presentation/config_file.h"
#include "orbek/services/presentation/import_controller.h"
#include "orbek/services/presentation/keynote_panel_controller.h"
#include "orbek/services/presentation/notes_import.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/reflow_controller.h"
#include "orbek/widgets/presentation/cloud_save_dialogs.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/presentation/reflow_editor_dialog.h"
#include "orbek/widgets/presentation/schedule_dialog.h"
#include "orbek/widgets/shell/toast.h"

#include "orbek/widgets/shell/file_dialogs.h"

#include <QFileDialog>
#include <QPointer>

namespace orbek::keynote_actions {

namespace {

QString documentsFolder()
{
    // The qualified name is needed: plain FileDialogs in this namespace is the struct of
    // callbacks, not the class with startFolder().
    return orbek::FileDialogs::startFolder();
}

FileDialogs systemDialogs()
{
    // Fills in all four callbacks. Each reports a cancelled dialog as an empty string, which the
    // callers take as "do nothing".
    FileDialogs dialogs;
    dialogs.importFile = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Import from File"), documentsFolder(),
                                            QStringLiteral("Text or PowerPoint (*.txt *.pptx)"));
    };
    dialogs.picture = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Import from Picture"), documentsFolder(),
                                            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.tiff *.gif)"));
    };
    dialogs.saveConfig = [](QWidget* parent, const QString& suggested) {
        // A dialog object is used here instead of the static getSaveFileName() because a default
        // suffix can be set on it: typing "sunday" yields "sunday.zpc".
        QFileDialog dialog(parent, QStringLiteral("Export Configuration"),
                           documentsFolder() + QLatin1Char('/') + suggested, QStringLiteral("Configuration (*.zpc)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("zpc"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    dialogs.openConfig = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Import Configuration"), documentsFolder(),
                                            QStringLiteral("Configuration (*.zpc)"));
    };
    return dialogs;
}

void toast(QWidget* anchor, bool success, const QString& message)
{
    // Callers pass a QPointer that turns null when its widget is deleted, so a late message is
    // dropped instead of shown.
    if (anchor)
        Toast::show(anchor, success ? Toast::Kind::success : Toast::Kind::failure, message);
}

} // namespace

FileDialogs& fileDialogs()
{
    // Built on the first call and shared from then on. Callers get a reference, so a callback
    // replaced through it applies to all later actions.
    static FileDialogs dialogs = systemDialogs();
    return dialogs;
}

void importFromFile(PresentationSession& session, QWidget* parent)
{
    // The file dialog runs its own event loop, in which the session can be deleted. The reference
    // must not be used after the dialog returns; the guard tells whether it is still alive.
    QPointer<PresentationSession> guard(&session);
    // A callback that was left unset counts as a cancelled dialog; calling an empty std::function
    // would throw.
    const QString path = fileDialogs().importFile ? fileDialogs().importFile(parent) : QString();
    if (!path.isEmpty() && guard)
        guard->controller<KeynoteImportController>().importFile(path);
}

void importFromPicture(PresentationSession& session, QWidget* parent)
{
    QPointer<PresentationSession> guard(&session);
    const QString path = fileDialogs().picture ? fileDialogs().picture(parent) : QString();
    if (!path.isEmpty() && guard)
        guard->controller<KeynoteImportController>().importPicture(path);
}

void exportConfig(PresentationSession& session, QWidget* parent)
{
    QPointer<PresentationSession> guard(&session);
    // This reference only serves to get the suggested name before the dialog opens. After the
    // dialog the controller is fetched again through the guard, since it may have gone with the
    // session.
    ConfigFileController& config = session.controller<ConfigFileController>();
    const QString path =
        fileDialogs().saveConfig ? fileDialogs().saveConfig(parent, config.suggestedFileName()) : QString();
    if (!path.isEmpty() && guard)
        guard->controller<ConfigFileController>().exportTo(path);
}

void importConfig(PresentationSession& session, QWidget* parent)
{
    QPointer<PresentationSession> guard(&session);
    const QString path = fileDialogs().openConfig ? fileDialogs().openConfig(parent) : QString();
    if (!path.isEmpty() && guard)
        guard->controller<ConfigFileController>().importFrom(path);
}

void addSlide(PresentationSession& session, const QString& itemId)
{
    // An id the session does not know changes nothing, not even the current item.
    if (!session.findItem(itemId))
        return;
    // The item is made current before the key action runs, because that call receives the session
    // but no item id. The fallback names the item itself.
    session.setCurrentItemId(itemId);
    if (!PresentationPanels::instance().runKeyAction(session, PresentationKeyAction::addEmptySlide))
        session.controller<KeynotePanelController>().appendBlankSlide(itemId);
}

void showReflowEditor(PresentationSession& session, const QString& itemId, QWidget* parent)
{
    ReflowEditorDialog::open(session, itemId, parent);
}

CloudSaveUi cloudSaveUi(PresentationSession& session, QWidget* parent)
{
    // The callbacks below run after this function has returned, so they hold guarded pointers by
    // value and not the references passed in.
    QPointer<PresentationSession> guard(&session);
    QPointer<QWidget> anchor(parent);
    CloudSaveUi ui;
    ui.chooseDestinations = [guard, anchor](bool multi,
                                            std::function<void(std::optional<CloudSaveUi::Destinations>)> done) {
        // Without a session, a cloud state or an anchor no dialog can open. done() is still
        // called, with no value, so the caller gets an answer.
        CloudState* cloud = guard ? guard->environment().cloud : nullptr;
        if (!cloud || !anchor) {
            done(std::nullopt);
            return;
        }
        auto* dialog = new CloudDestinationDialog(*cloud, multi, anchor);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once and the answer arrives here. Deletion on close goes through
        // deleteLater(), so the dialog still exists when chosen() is read.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
            if (result == QDialog::Accepted)
                done(dialog->chosen());
            else
                done(std::nullopt);
        });
        dialog->open();
    };
    ui.chooseSchedule = [guard, anchor](const CloudSaveUi::Destinations& destinations,
                                        std::function<void(std::optional<ScheduleResult>)> done) {
        if (!guard || !anchor) {
            done(std::nullopt);
            return;
        }
        // The callback is moved into the dialog call, so it must not be used here afterwards.
        ScheduleDialog::open(*guard, destinations, anchor, std::move(done));
    };
    ui.notify = [anchor](bool success, const QString& message) { toast(anchor, success, message); };
    return ui;
}

void saveToCloud(PresentationSession& session, QWidget* parent)
{
    session.controller<CloudSaveController>().saveToCloud(cloudSaveUi(session, parent));
}

void connectNotices(PresentationSession& session, QWidget* anchor)
{
    // The anchor is the receiver of the connections below, so Qt drops them when it is deleted.
    // Calling this twice for one anchor would show each message twice.
    QPointer<QWidget> target(anchor);
    const auto failure = [target](const QString& message) { toast(target, false, message); };
    QObject::connect(&session.controller<KeynoteImportController>(), &KeynoteImportController::importFailed, anchor,
                     failure);
    QObject::connect(&session.controller<NotesImportController>(), &NotesImportController::importFailed, anchor,
                     failure);
    ConfigFileController& config = session.controller<ConfigFileController>();
    QObject::connect(&config, &ConfigFileController::failed, anchor, failure);
    QObject::connect(&config, &ConfigFileController::exported, anchor, [target](const QString& name) {
        toast(target, true, QStringLiteral("Config exported to ") + name);
    });
    // The signal's flag is ignored: the same message appears for either value.
    QObject::connect(&config, &ConfigFileController::applied, anchor,
                     [target](bool) { toast(target, true, QStringLiteral("Configuration applied")); });
    QObject::connect(&session.controller<ReflowController>(), &ReflowController::songBreaksFailed, anchor,
                     [target](const QString&, const QString& error) {
                         toast(target, false, QStringLiteral("The song's slide breaks could not be saved: ") + error);
                     });
}

} // namespace orbek::keynote_actions
