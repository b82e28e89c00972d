// The overlay server's HTTP routes and the pages it builds.
#include "orbek/services/obs_overlay.h"

#include "orbek/services/live_output.h"
#include "orbek/services/obs_overlay_pages.h"
#include "orbek/services/obs_overlay_server.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrlQuery>

namespace orbek {

namespace {

// Text that is not valid UTF-8 gets replacement characters; the default error handler would throw
// instead.
QByteArray dumped(const Json& value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The state changes with the live slide or the countdown, so a browser must not reuse an earlier
// answer.
OverlayReply jsonReply(const Json& value)
{
    OverlayReply reply = OverlayReply::json(200, dumped(value));
    reply.headers.emplaceBack("Cache-Control", "no-cache, no-store");
    return reply;
}

// Goes by the extension alone, in any case: "photo.JPG" gives image/jpeg. The server sends nosniff
// with every reply, so the type named here is the one the browser works with.
QByteArray imageType(const QString& path)
{
    const QString ext = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    if (ext == u"png")
        return "image/png";
    if (ext == u"jpg" || ext == u"jpeg")
        return "image/jpeg";
    if (ext == u"webp")
        return "image/webp";
    if (ext == u"gif")
        return "image/gif";
    if (ext == u"svg")
        return "image/svg+xml";
    return "application/octet-stream";
}

} // namespace

QByteArray ObsOverlay::fontCss() const
{
    return obs_pages::fontFaceCss(m_fonts.families ? m_fonts.families() : QStringList());
}

// A page with a filter keeps that type's theme even while another type is live, but its texts are
// then empty. With filter "song" and a live "scriptural" slide, the song theme is sent with empty
// title, body and text, and slideType still says "scriptural".
QByteArray ObsOverlay::obsHtmlPage(const std::optional<QString>& filter) const
{
    const QString liveType = m_live.currentType().isEmpty() ? QStringLiteral("slide") : m_live.currentType();
    std::optional<ObsTheme> theme = obsThemeFor(filter.value_or(liveType));
    if (!theme)
        theme = ObsTheme::defaults().first();
    // The object is const, so looking up a missing key is undefined in nlohmann::json:
    // buildObsSlideData() has to supply title, body and text in every case.
    const Json data = buildObsSlideData();
    const bool matches = !filter || *filter == liveType;
    Json init = Json::object();
    init["theme"] = theme->toJson();
    init["title"] = matches ? data["title"] : Json("");
    init["body"] = matches ? data["body"] : Json("");
    init["text"] = matches ? data["text"] : Json("");
    init["slideType"] = json::toStd(liveType);
    init["filter"] = filter ? Json(json::toStd(*filter)) : Json(nullptr);
    return obs_pages::slidePage(init, fontCss());
}

QByteArray ObsOverlay::customOverlayHtmlPage(const CustomOverlay& overlay) const
{
    Json init = customOverlayState(overlay, false);
    init["overlayId"] = json::toStd(overlay.id);
    return obs_pages::customOverlayPage(init, fontCss());
}

// Pages and data routes match the whole path, while images and fonts match by prefix. Nothing is
// changed here, so a HEAD request can take the same way as a GET; the server leaves out the body.
OverlayReply ObsOverlay::handleRequest(const OverlayRequest& request) const
{
    const QString& path = request.path;
    // Undoes the percent-encoding, so the "My%20Font" written into the font rules arrives as "My
    // Font", the form that serveFont() compares.
    auto param = [&](const char* name) {
        return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    // A missing and an empty type both mean no filter, and the page then follows whatever is live.
    auto filter = [&]() -> std::optional<QString> {
        const QString type = param("type");
        return type.isEmpty() ? std::nullopt : std::optional<QString>(type);
    };

    if (path == u"/obs-data") {
        const Json data = buildObsSlideData();
        const std::optional<QString> f = filter();
        if (f && *f != m_live.currentType())
            return jsonReply(blankSlide(*f));
        return jsonReply(data);
    }
    if (path == u"/obs" || path == u"/obs/")
        return OverlayReply::html(obsHtmlPage(filter()));
    if (path == u"/obs-custom-data") {
        const CustomOverlay* overlay = findOverlay(param("id"));
        if (!overlay)
            return OverlayReply::json(404, R"({"error":"not found"})");
        return jsonReply(customOverlayState(*overlay, false));
    }
    if (path == u"/obs-custom" || path == u"/obs-custom/") {
        const CustomOverlay* overlay = findOverlay(param("id"));
        if (!overlay)
            return OverlayReply::text(404, "Custom overlay not found");
        return OverlayReply::html(customOverlayHtmlPage(*overlay));
    }
    if (path.startsWith(u"/obs-bg"))
        return serveImage(param("f"));
    if (path.startsWith(u"/obs-font"))
        return serveFont(param("f"));
    return OverlayReply::text(404, "Not found");
}

OverlayReply ObsOverlay::serveImage(const QString& path) const
{
    // Only a path that the overlays reference, exactly as stored: nothing is joined onto a folder.
    QSet<QString> referenced;
    for (const ObsTheme& theme : m_themes) {
        referenced.insert(theme.title.bgImage);
        referenced.insert(theme.body.bgImage);
        for (const ObsImageElement& image : theme.imageElements)
            referenced.insert(image.imagePath);
    }
    for (const CustomOverlay& overlay : m_overlays)
        for (const CustomOverlayElement& element : overlay.elements)
            referenced.insert(element.imagePath);
    const QFileInfo info(path);
    // The empty test is needed in its own right, since an element without a picture can put an
    // empty path into the set. A folder or a file that has gone fails isFile() and gets the same
    // 404.
    if (path.isEmpty() || !referenced.contains(path) || !info.isFile())
        return OverlayReply::text(404, "Image not found");
    OverlayReply reply;
    reply.contentType = imageType(path);
    reply.headers.emplaceBack("Cache-Control", "max-age=3600");
    // Only the path is handed on; the server opens the file when it answers, and a failure there
    // becomes a 500.
    reply.filePath = path;
    return reply;
}

OverlayReply ObsOverlay::serveFont(const QString& family) const
{
    if (family.isEmpty())
        return OverlayReply::text(400, "Missing font name");
    const QDir folder(m_fonts.folder);
    // An empty folder name is tested first because QDir takes it as the working directory, which
    // exists.
    if (m_fonts.folder.isEmpty() || !folder.exists())
        return OverlayReply::text(500, "Error loading font");
    // The name is compared with the folder's listing; it never becomes part of a path.
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        // The base name keeps inner dots ("Open.Sans.ttf" gives "Open.Sans") and must match in
        // case too. The listing is sorted by name, so of "A.otf" and "A.ttf" the first one is
        // served.
        if (file.completeBaseName() != family)
            continue;
        OverlayReply reply;
        reply.contentType = file.suffix().toLower() == u"otf" ? "font/otf" : "font/ttf";
        reply.headers.emplaceBack("Cache-Control", "max-age=86400");
        reply.filePath = file.absoluteFilePath();
        return reply;
    }
    return OverlayReply::text(404, "Font not found");
}

} // namespace orbek
