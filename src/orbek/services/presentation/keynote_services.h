#pragma once

#include "orbek/utils/section_colors.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace orbek {

class CloudState;
class CustomFontService;
class LocalSongsState;
class MediaPanelState;
class PresentationSession;
class ProjectorState;

// What the keynote panel, the imports, the cloud save and the reflow editor use of the rest of
// the program. Any pointer may be null: the operation that needs it then does nothing. Tests give
// their own; the program's come from the process-wide services.
struct KeynoteServices
{
    ProjectorState* projector = nullptr;
    MediaPanelState* mediaPanel = nullptr;
    CloudState* cloud = nullptr;
    LocalSongsState* localSongs = nullptr;
    CustomFontService* fonts = nullptr;
    std::function<SectionColors()> sectionColors; // the default table when unset
    QString ocrHelperPath;                        // empty: "ocr_helper" beside the running program
    int ocrTimeoutMs = 60000;

    SectionColors colors() const { return sectionColors ? sectionColors() : SectionColors::defaults(); }
    QString ocrHelper() const;

    // The program's own services.
    static KeynoteServices fromInstances();

    // What a session gets when nothing was set for it: set once by the panel registration (the
    // program's services); empty services until then.
    static void setDefaultProvider(std::function<KeynoteServices()> provider);

    // The services of this session's keynote controllers.
    static const KeynoteServices& forSession(PresentationSession& session);
    static void setForSession(PresentationSession& session, KeynoteServices services);
};

// The session's document path when a queued job starts (a rename queued before the job has moved
// the file by then), or the fallback once the session is gone.
QString documentPathNow(const QPointer<PresentationSession>& session, const QString& fallback);

// The session as the owner of its controllers.
QObject& sessionObject(PresentationSession& session);

// The controller of type T that belongs to the session, made on first use as the session's child
// so it lives and dies with it.
template <typename T> T& sessionController(PresentationSession& session)
{
    if (T* found = sessionObject(session).findChild<T*>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new T(session);
}

} // namespace orbek
