/*
 * Keeps one set of services per presentation session, held in a QObject child so that it is
 * destroyed with the session. The first request creates the set from the default provider, or an
 * empty one when no provider is installed, and later requests return the same object. A new
 * default provider therefore affects only sessions that have no set yet.
 */
#include "orbek/services/presentation/keynote_services.h"

#include "orbek/services/arrangement_service.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"

#include <QCoreApplication>
#include <QDir>

namespace orbek {

namespace {

// A function-local static is built on first use, so it works even when called during static
// initialisation.
std::function<KeynoteServices()>& defaultProvider()
{
    static std::function<KeynoteServices()> provider;
    return provider;
}

// Holds a session's services as its child.
class KeynoteServicesHolder : public QObject
{
public:
    KeynoteServicesHolder(KeynoteServices services, QObject* parent) : QObject(parent), services(std::move(services))
    {
        setObjectName(QStringLiteral("keynoteServices"));
    }
    KeynoteServices services;
};

KeynoteServicesHolder* holderOf(PresentationSession& session)
{
    // The holder has no Q_OBJECT macro, so qobject_cast cannot identify it and dynamic_cast is
    // used.
    for (QObject* child : session.children()) {
        if (auto* holder = dynamic_cast<KeynoteServicesHolder*>(child))
            return holder;
    }
    return nullptr;
}

} // namespace

// The QPointer turns null once the session is destroyed, which lets queued jobs call this late.
QString documentPathNow(const QPointer<PresentationSession>& session, const QString& fallback)
{
    if (session) {
        if (const std::optional<QString> path = session->filePath())
            return *path;
    }
    return fallback;
}

QObject& sessionObject(PresentationSession& session)
{
    return session;
}

QString KeynoteServices::ocrHelper() const
{
    // A configured path is returned unchecked; otherwise the helper is expected beside the
    // executable.
    if (!ocrHelperPath.isEmpty())
        return ocrHelperPath;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ocr_helper"));
}

KeynoteServices KeynoteServices::fromInstances()
{
    KeynoteServices services;
    services.projector = &ProjectorState::instance();
    services.mediaPanel = &MediaPanelState::instance();
    services.cloud = &CloudState::instance();
    services.localSongs = &LocalSongsState::instance();
    services.fonts = &CustomFontService::instance();
    // A callable rather than a stored value, so the colours are read afresh on each call.
    services.sectionColors = [] { return ArrangementService::instance().sectionColors(); };
    return services;
}

void KeynoteServices::setDefaultProvider(std::function<KeynoteServices()> provider)
{
    defaultProvider() = std::move(provider);
}

const KeynoteServices& KeynoteServices::forSession(PresentationSession& session)
{
    if (KeynoteServicesHolder* holder = holderOf(session))
        return holder->services;
    const auto& provider = defaultProvider();
    return (new KeynoteServicesHolder(provider ? provider() : KeynoteServices{}, &session))->services;
}

void KeynoteServices::setForSession(PresentationSession& session, KeynoteServices services)
{
    // Assigning into the existing holder keeps references returned by forSession() valid, and they
    // then see the new services.
    if (KeynoteServicesHolder* holder = holderOf(session))
        holder->services = std::move(services);
    else
        new KeynoteServicesHolder(std::move(services), &session);
}

} // namespace orbek
