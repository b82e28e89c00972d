#pragma once

#include "orbek/models/artboard_theme.h"
#include "orbek/models/slide_data.h"
#include "orbek/services/presentation/document_settings.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace orbek {

class PresentationSession;

// What a configuration file (.zpc) sets in a tab. A key that is missing or null leaves the tab's
// value as it is.
struct ConfigValues
{
    std::optional<quint32> slideColor;
    std::optional<quint32> scriptureColor;
    std::optional<ArtboardTheme> artboardTheme;
    std::optional<double> quickTextScale; // clamped to 100..400
    std::optional<QString> defaultFont;
    std::optional<bool> preRollAutoplay;
    std::optional<double> preRollInterval;
    std::optional<std::vector<SlideData>> preRollSlides;

    // Reads every key before anything is applied: a value of the wrong type throws
    // (JsonTypeError) and the tab keeps all of its values.
    static ConfigValues read(const Json& config);
};

// Export and import of configuration files: a document's colours, artboard theme, text defaults and
// pre-roll, carried from one document to another. The dialogs belong to the caller.
class ConfigFileController : public QObject
{
    Q_OBJECT
public:
    // The document's file name without extension, "config" without a document.
    QString baseName() const;
    // What the save dialog suggests: base + "_config.zpc".
    QString suggestedFileName() const { return baseName() + QStringLiteral("_config.zpc"); }
    // The path with ".zpc" appended unless it already ends so (in any case).
    static QString withExtension(const QString& path);

    // The payload of a configuration file (keys in the stored order).
    static Json buildPayload(const DocumentTheme& theme, const DocumentMetadata& metadata, const QString& title,
                             const QString& exportedAt);

    // Writes the file on a worker (the theme's pictures embedded). A name made longer by the
    // added extension never replaces an existing file.
    void exportTo(const QString& path);
    // Reads the file on a worker; its pictures are extracted beside the document; then every key
    // is applied at once and the document saved.
    void importFrom(const QString& path);

signals:
    void exported(const QString& fileName);
    void applied(bool preRollReplaced);
    void failed(const QString& message);

private:
    friend class PresentationSession; // builds it
    explicit ConfigFileController(PresentationSession& session);

    void apply(const ConfigValues& values);

    PresentationSession& m_session;
};

} // namespace orbek
