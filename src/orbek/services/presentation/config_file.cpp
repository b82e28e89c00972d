/*
 * Carries a document's colours, artboard theme, text defaults and pre-roll to and from a
 * configuration file. Export copies the session's values into a JSON payload and hands it to a
 * worker, which embeds the images and writes the file. Import checks the file on a worker,
 * extracts its images and media, and passes the parsed ConfigValues to apply, which changes the
 * session and saves it. Both jobs are queued under the absolute path of the file, and their
 * callbacks hold a QPointer because the controller may be gone when they run.
 */
#include "orbek/services/presentation/config_file.h"

#include "common/log_categories.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/worker_job.h"
#include "orbek/services/zp_file_service.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <cmath>

#include <algorithm>

namespace orbek {

// Each field stays unset when its key gives no value, which apply takes as leaving the document's
// value alone.
ConfigValues ConfigValues::read(const Json& config)
{
    json::expectObject(config, "configuration");
    ConfigValues values;
    values.slideColor = json::readOptionalColor(config, "slideColor");
    values.scriptureColor = json::readOptionalColor(config, "scriptureColor");
    if (const Json* theme = json::find(config, "artboardTheme"))
        values.artboardTheme = ArtboardTheme::fromJson(*theme);
    // A scale out of range is pulled to the nearest limit, not refused.
    if (const std::optional<double> scale = json::readOptionalDouble(config, "quickTextScale"))
        values.quickTextScale =
            std::clamp(*scale, DocumentMetadata::minQuickTextScale, DocumentMetadata::maxQuickTextScale);
    values.defaultFont = json::readOptionalString(config, "defaultFont");
    values.preRollAutoplay = json::readOptionalBool(config, "preRollAutoplay");
    values.preRollInterval = json::readOptionalDouble(config, "preRollInterval");
    // A missing array leaves the field unset, while an empty one sets an empty list, and apply
    // then clears the document's pre-roll.
    if (const Json* slides = json::findArray(config, "preRollSlides")) {
        std::vector<SlideData> roll;
        for (const Json& slide : *slides) {
            json::expectObject(slide, "preRollSlides[]");
            roll.push_back(SlideData::fromPreRollJson(slide));
        }
        values.preRollSlides = std::move(roll);
    }
    return values;
}

// The session is also the QObject parent, so it deletes this controller.
ConfigFileController::ConfigFileController(PresentationSession& session) : QObject(&session), m_session(session) {}

QString ConfigFileController::baseName() const
{
    const std::optional<QString> path = m_session.filePath();
    if (!path)
        return QStringLiteral("config");
    const QString name = QFileInfo(*path).fileName();
    // Only the last extension is cut: "service.v2.zp" gives "service.v2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString ConfigFileController::withExtension(const QString& path)
{
    return path.endsWith(QStringLiteral(".zpc"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".zpc");
}

// The keys must agree with those in ConfigValues::read. Title and exportedAt are written for
// information and not read back, so a new setting needs a line here, in read and in apply.
Json ConfigFileController::buildPayload(const DocumentTheme& theme, const DocumentMetadata& metadata,
                                        const QString& title, const QString& exportedAt)
{
    Json payload = Json::object();
    payload["title"] = title.toStdString();
    payload["exportedAt"] = exportedAt.toStdString();
    payload["slideColor"] = theme.slideColor;
    payload["scriptureColor"] = theme.scriptureColor;
    payload["artboardTheme"] = theme.artboardTheme.toJson();
    payload["quickTextScale"] = metadata.quickTextScale;
    payload["defaultFont"] = metadata.defaultFont.toStdString();
    payload["preRollAutoplay"] = metadata.preRollAutoplay;
    payload["preRollInterval"] = metadata.preRollInterval;
    Json roll = Json::array();
    for (const SlideData& slide : metadata.preRollSlides)
        roll.push_back(slide.toPreRollJson());
    payload["preRollSlides"] = std::move(roll);
    return payload;
}

void ConfigFileController::exportTo(const QString& chosen)
{
    const QString path = QFileInfo(withExtension(chosen)).absoluteFilePath();
    // True only when the extension was added and the longer name is taken: typing "backup" while
    // "backup.zpc" exists ends here with failed and no write.
    if (path != QFileInfo(chosen).absoluteFilePath() && QFileInfo::exists(path)) {
        // The dialog confirmed the name typed, not this one.
        const QString message =
            QStringLiteral("%1 already exists; nothing was replaced.").arg(QFileInfo(path).fileName());
        qCWarning(lcPresentation).noquote() << "[ConfigFile] Error exporting config: " + message;
        emit failed(message);
        return;
    }
    const QString exportedAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Built here from the live session, so the worker gets its own copy and later edits don't
    // reach the file.
    const Json payload =
        buildPayload(m_session.theme(), m_session.metadata(), baseName() + " Configuration", exportedAt);
    QPointer<ConfigFileController> self(this);
    DocumentQueue::forKey(path)->enqueue([self, path, payload] {
        return runOnWorker<bool>(
            [path, payload] {
                // The same payload is passed as payload and as config; on import config is
                // preferred and payload is the fallback.
                ZpFileData data(payload, QStringLiteral("config"), payload);
                ZpFileService::embedAllImages(data);
                ZpFileService::writeSync(path, data);
                return true;
            },
            [self, path](bool) {
                if (self)
                    emit self->exported(QFileInfo(path).fileName());
            },
            [self](const WorkerFailure& failure) {
                // Logged before self is tested, so a failure is recorded even after the controller
                // is gone.
                qCWarning(lcPresentation).noquote() << "[ConfigFile] Error exporting config: " + failure.detail;
                if (self)
                    emit self->failed(QStringLiteral("The configuration could not be exported: ") + failure.message());
            });
    });
}

// The steps on the worker run in a fixed order: read, check, extract, resolve, parse. A throw in
// the check stops the import before a file is extracted.
void ConfigFileController::importFrom(const QString& path)
{
    // Both cases return silently, with neither applied nor failed emitted.
    if (path.isEmpty() || m_session.isReadOnly())
        return;
    // The folder is worked out before the job is queued, so the worker doesn't touch the session.
    // It stays empty for a document without a file path.
    const std::optional<QString> document = m_session.filePath();
    const QString folder = document ? QFileInfo(*document).absolutePath() : QString();
    const QString source = QFileInfo(path).absoluteFilePath();
    QPointer<ConfigFileController> self(this);
    DocumentQueue::forKey(source)->enqueue([self, source, folder] {
        return runOnWorker<ConfigValues>(
            [source, folder] {
                ZpFileData data = ZpFileService::readSync(source);
                // Checked before anything is extracted: a file of the wrong form leaves no files behind.
                (void)ConfigValues::read(data.config ? *data.config : data.payload);
                // Without a folder there is nowhere to put the files, so extraction is skipped and
                // the settings are still imported.
                if (!folder.isEmpty()) {
                    ZpFileService::PathMap paths = ZpFileService::extractAllImages(data, folder);
                    paths.insert(ZpFileService::extractAllMedia(data, folder));
                    ZpFileService::resolveImagePaths(data, paths);
                }
                // Parsed a second time because the first result was read before the paths were
                // resolved.
                return ConfigValues::read(data.config ? *data.config : data.payload);
            },
            [self](ConfigValues values) {
                if (self)
                    self->apply(values);
            },
            [self](const WorkerFailure& failure) {
                qCWarning(lcPresentation).noquote() << "[ConfigFile] Error importing config: " + failure.detail;
                if (self)
                    emit self->failed(QStringLiteral("The configuration could not be imported: ") +
                                      failure.message(QStringLiteral("This file is damaged and can't be opened.")));
            });
    });
}

void ConfigFileController::apply(const ConfigValues& values)
{
    // Tested again because the session may have been disposed or made read-only while the worker
    // ran.
    if (m_session.isDisposed() || m_session.isReadOnly())
        return;
    DocumentTheme& theme = m_session.theme();
    DocumentMetadata& metadata = m_session.metadata();
    if (values.slideColor)
        theme.slideColor = *values.slideColor;
    if (values.scriptureColor)
        theme.scriptureColor = *values.scriptureColor;
    if (values.artboardTheme)
        theme.artboardTheme = *values.artboardTheme;
    if (values.quickTextScale)
        metadata.quickTextScale = *values.quickTextScale;
    // The font goes into the metadata and, when the environment has a font service, to that
    // service too.
    if (values.defaultFont) {
        metadata.defaultFont = *values.defaultFont;
        if (CustomFontService* fonts = m_session.environment().fonts)
            fonts->setDefaultFont(*values.defaultFont);
    }
    if (values.preRollAutoplay)
        metadata.preRollAutoplay = *values.preRollAutoplay;
    // Unlike the text scale, a bad interval is ignored, not clamped: NaN, infinity and values
    // below the minimum keep the document's own.
    if (values.preRollInterval && std::isfinite(*values.preRollInterval) &&
        *values.preRollInterval >= DocumentMetadata::minPreRollInterval)
        metadata.preRollInterval = *values.preRollInterval;
    if (values.preRollSlides)
        metadata.preRollSlides = *values.preRollSlides;
    // Runs after all fields are set, so listeners and both saves see the complete configuration.
    m_session.notifyChanged();
    m_session.saveLocalKeynotes();
    m_session.saveServiceMetadata();
    // Reports that the file held a pre-roll list, so it is true for an empty list as well.
    emit applied(values.preRollSlides.has_value());
}

} // namespace orbek
