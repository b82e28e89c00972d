#pragma once

// One logging category per subsystem, so a subsystem's lines can be switched off on their own, e.g.
// QT_LOGGING_RULES="orbek.projector.debug=false". Every line also starts with its bracketed prefix
// ("[ProjectorState] ", "[CloudState] ", ...). Never log a token, key or password.

#include <QLoggingCategory>

namespace orbek {

Q_DECLARE_LOGGING_CATEGORY(lcBackend)      // orbek.backend: backend client, session store, realtime, repositories
Q_DECLARE_LOGGING_CATEGORY(lcSettings)     // orbek.settings: lists stored in the preferences
Q_DECLARE_LOGGING_CATEGORY(lcImport)       // orbek.import: text, PPTX, notes and picture imports
Q_DECLARE_LOGGING_CATEGORY(lcMedia)        // orbek.media: players and thumbnails
Q_DECLARE_LOGGING_CATEGORY(lcSubWindow)    // orbek.subwindow: child window processes and their channel
Q_DECLARE_LOGGING_CATEGORY(lcNdi)          // orbek.ndi: NDI host, senders and frames
Q_DECLARE_LOGGING_CATEGORY(lcProjector)    // orbek.projector: live output, slide rendering, projector window
Q_DECLARE_LOGGING_CATEGORY(lcStage)        // orbek.stage: stage screen and its layout
Q_DECLARE_LOGGING_CATEGORY(lcCloud)        // orbek.cloud: the hosted backend's state
Q_DECLARE_LOGGING_CATEGORY(lcPresentation) // orbek.presentation: the presentation session and its controllers
Q_DECLARE_LOGGING_CATEGORY(lcLocalStore)   // orbek.localstore: local records, songs, arrangements and fonts
Q_DECLARE_LOGGING_CATEGORY(lcFiles)        // orbek.files: documents, the file-open server and the workspace
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)       // orbek.update: update checks and downloads
Q_DECLARE_LOGGING_CATEGORY(lcBible)        // orbek.bible: Bible files, versions, the catalog and downloads
Q_DECLARE_LOGGING_CATEGORY(lcApp)          // orbek.app: start, loading, quitting and the shell
Q_DECLARE_LOGGING_CATEGORY(lcObs)          // orbek.obs: the OBS client, automatic scenes and triggers
Q_DECLARE_LOGGING_CATEGORY(lcCompanion)    // orbek.companion: the companion and co-pilot servers, the companion tab

} // namespace orbek
