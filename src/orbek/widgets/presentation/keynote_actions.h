#pragma once

#include "orbek/services/presentation/cloud_save_controller.h"

#include <QString>

#include <functional>

class QWidget;

namespace orbek {

class PresentationSession;

// The keynote panel's actions that need a dialog or a toast: imports, configuration files, the
// cloud save, the reflow editor. The properties panel calls exportConfig and importConfig.
namespace keynote_actions {

// The file dialogs, replaceable (tests, other platforms). Each returns the chosen path or empty.
struct FileDialogs
{
    std::function<QString(QWidget* parent)> importFile; // .txt, .pptx
    std::function<QString(QWidget* parent)> picture;    // png, jpg, jpeg, bmp, tiff, gif
    std::function<QString(QWidget* parent, const QString& suggestedName)> saveConfig;
    std::function<QString(QWidget* parent)> openConfig;
};
FileDialogs& fileDialogs();

void importFromFile(PresentationSession& session, QWidget* parent);
void importFromPicture(PresentationSession& session, QWidget* parent);
void exportConfig(PresentationSession& session, QWidget* parent);
void importConfig(PresentationSession& session, QWidget* parent);

// "Add Slide": the item opens and the slide grid adds its blank slide (or, without a slide grid,
// the panel appends one).
void addSlide(PresentationSession& session, const QString& itemId);

// The reflow editor of a song item, over the window; nothing for an item without lines.
void showReflowEditor(PresentationSession& session, const QString& itemId, QWidget* parent);

// The dialogs and toasts of a cloud save started from this widget.
CloudSaveUi cloudSaveUi(PresentationSession& session, QWidget* parent);
void saveToCloud(PresentationSession& session, QWidget* parent);

// Shows the outcome of the session's imports and configuration files as toasts over the anchor's
// window, as long as the anchor lives.
void connectNotices(PresentationSession& session, QWidget* anchor);

} // namespace keynote_actions
} // namespace orbek
