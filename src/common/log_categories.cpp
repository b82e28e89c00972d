/*
 * Defines the logging categories, each once for the whole program. The quoted text is the name
 * that filter rules match, so renaming one makes existing rules miss it. No minimum level is
 * given, so debug lines are on until a rule turns them off.
 */
#include "common/log_categories.h"

namespace orbek {

Q_LOGGING_CATEGORY(lcBackend, "orbek.backend")
Q_LOGGING_CATEGORY(lcSettings, "orbek.settings")
Q_LOGGING_CATEGORY(lcImport, "orbek.import")
Q_LOGGING_CATEGORY(lcMedia, "orbek.media")
Q_LOGGING_CATEGORY(lcSubWindow, "orbek.subwindow")
Q_LOGGING_CATEGORY(lcNdi, "orbek.ndi")
Q_LOGGING_CATEGORY(lcProjector, "orbek.projector")
Q_LOGGING_CATEGORY(lcStage, "orbek.stage")
Q_LOGGING_CATEGORY(lcCloud, "orbek.cloud")
Q_LOGGING_CATEGORY(lcPresentation, "orbek.presentation")
Q_LOGGING_CATEGORY(lcLocalStore, "orbek.localstore")
Q_LOGGING_CATEGORY(lcFiles, "orbek.files")
Q_LOGGING_CATEGORY(lcUpdate, "orbek.update")
Q_LOGGING_CATEGORY(lcBible, "orbek.bible")
Q_LOGGING_CATEGORY(lcApp, "orbek.app")
Q_LOGGING_CATEGORY(lcObs, "orbek.obs")
Q_LOGGING_CATEGORY(lcCompanion, "orbek.companion")

} // namespace orbek
