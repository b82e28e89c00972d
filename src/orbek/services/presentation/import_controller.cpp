/*
 * Turns an outside file into a KeynoteItem and puts it into the session's tree. Text and pptx
 * files are parsed on a worker whose result goes straight to addItem; a picture goes to an
 * external process, and finishRecognition splits the text it prints into slides before it reaches
 * addItem too. Both routes refuse a read-only session at the start and look at the session again
 * before the tree is touched, because its state can change while the work runs. Failures end in
 * fail, which logs the technical line and emits importFailed with the sentence for the user.
 */
#include "orbek/services/presentation/import_controller.h"

#include "common/log_categories.h"
#include "orbek/services/presentation/import_pptx_archive.h"
#include "orbek/services/presentation/keynote_tree_ops.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/worker_job.h"
#include "orbek/utils/keynote_importer.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace orbek {

KeynoteImportController::KeynoteImportController(PresentationSession& session) : QObject(&session), m_session(session)
{
}

QString KeynoteImportController::extensionOf(const QString& path)
{
    // "Talk.PPTX" gives "pptx"; "notes." and a path without a dot both give an empty text, which
    // importFile then reads as plain text.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

void KeynoteImportController::fail(const QString& logLine, const QString& message)
{
    qCWarning(lcImport).noquote() << "[KeynoteImportController] " + logLine;
    emit importFailed(message);
}

void KeynoteImportController::importFile(const QString& path)
{
    if (path.isEmpty() || m_session.isReadOnly())
        return;
    qCDebug(lcImport).noquote() << "[KeynoteImportController] IMPORT: picked file = " + path;
    const QString extension = extensionOf(path);
    qCDebug(lcImport).noquote() << "[KeynoteImportController] IMPORT: extension = " + extension;
    // Fetched here, on the calling thread, and captured by value, so the worker's job never
    // touches the session.
    const SectionColors colors = m_session.environment().colors();
    // The controller can be gone before the job ends, so both callbacks test this guarded pointer
    // before they use it.
    QPointer<KeynoteImportController> self(this);
    runOnWorker<KeynoteItem>(
        [path, extension, colors] {
            // The extension is already in lower case, so this plain comparison also matches
            // ".PPTX".
            return extension == QLatin1String("pptx") ? ImportPptxArchive::importPptx(path)
                                                      : KeynoteImporter::importTxt(path, colors);
        },
        [self](KeynoteItem item) {
            qCDebug(lcImport).noquote() << QStringLiteral(
                                               "[KeynoteImportController] IMPORT: item name = %1, slides = %2")
                                               .arg(item.name)
                                               .arg(item.slides.size());
            for (std::size_t i = 0; i < item.slides.size(); ++i) {
                const SlideData& slide = item.slides[i];
                qCDebug(lcImport).noquote() << QStringLiteral("[KeynoteImportController]   [%1] %2 (%3 chars): %4")
                                                   .arg(i)
                                                   .arg(slide.label)
                                                   .arg(slide.content.size())
                                                   .arg(slide.content.left(50));
            }
            if (self)
                self->addItem(std::move(item));
        },
        [self, path](const WorkerFailure& failure) {
            if (self)
                self->fail(
                    "Error importing file: " + failure.detail,
                    QStringLiteral("%1 could not be imported: %2")
                        .arg(QFileInfo(path).fileName(),
                             failure.message(QStringLiteral("It is damaged or not a file that can be imported."))));
        });
}

// Starts one OCR run and returns at once; the outcome arrives later through one of the two process
// handlers connected below.
void KeynoteImportController::importPicture(const QString& imagePath)
{
    if (imagePath.isEmpty() || m_session.isReadOnly())
        return;
    const PresentationSession::Environment& services = m_session.environment();
    const QString helper = services.ocrHelper();
    const QFileInfo helperInfo(helper);
    // Checked before a process is made, so a missing or non-executable helper is reported with its
    // path and m_running stays as it was.
    if (!helperInfo.isFile() || !helperInfo.isExecutable()) {
        fail("OCR helper not found at: " + helper,
             QStringLiteral("Text recognition is not installed (%1).").arg(helper));
        return;
    }
    qCDebug(lcImport).noquote() << "[KeynoteImportController] OCR: Running " + helper + " on " + imagePath;

    // The parent deletes the process if the controller goes first. Otherwise the handler that sees
    // its end uses deleteLater, because a sender must not be deleted inside its own signal.
    auto* process = new QProcess(this);
    process->setProgram(helper);
    process->setArguments({imagePath});
    // Standard output carries the recognized text and standard error the reason for a failure;
    // merged, error lines would end up on slides.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // A child of the process, so the timer is deleted together with it and needs no clean-up of
    // its own.
    auto* deadline = new QTimer(process);
    deadline->setSingleShot(true);
    // Shared by two lambdas: killing the process also ends in finished(), and this flag is what
    // tells that handler it was a time-out.
    auto timedOut = std::make_shared<bool>(false);
    connect(deadline, &QTimer::timeout, process, [process, timedOut] {
        *timedOut = true;
        process->kill();
    });
    // Counted before start(), since a failed start may be reported at once and its handler
    // subtracts one again.
    ++m_running;
    const int timeoutMs = services.ocrTimeoutMs;
    connect(process, &QProcess::errorOccurred, this, [this, process, imagePath](QProcess::ProcessError error) {
        // A process that never started emits no finished(), so the clean-up must happen here. For
        // the other errors it must not, or m_running would go down twice for one run.
        if (error != QProcess::FailedToStart)
            return; // the end is reported by finished()
        --m_running;
        process->deleteLater();
        fail("Error importing picture: " + process->errorString(),
             QStringLiteral("%1 could not be read: %2").arg(QFileInfo(imagePath).fileName(), process->errorString()));
    });
    connect(process, &QProcess::finished, this,
            [this, process, imagePath, timedOut, timeoutMs](int exitCode, QProcess::ExitStatus status) {
                --m_running;
                process->deleteLater();
                const QString name = QFileInfo(imagePath).fileName();
                // Tested before the exit status: a killed process also ends abnormally and would
                // otherwise be reported as an OCR error.
                if (*timedOut) {
                    fail(QStringLiteral("OCR error: no result after %1 s").arg(timeoutMs / 1000.0),
                         QStringLiteral("Reading the text of %1 took too long.").arg(name));
                    return;
                }
                const QString errors = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
                // The exit code means something only after a normal exit, so both are tested.
                if (status != QProcess::NormalExit || exitCode != 0) {
                    fail("OCR error: " + errors,
                         QStringLiteral("The text of %1 could not be read: %2")
                             .arg(name, errors.isEmpty() ? QStringLiteral("the OCR program failed") : errors));
                    return;
                }
                finishRecognition(imagePath, QString::fromLocal8Bit(process->readAllStandardOutput()));
            });
    process->start();
    deadline->start(timeoutMs);
}

// Makes one slide of each recognized piece and hands the note to addItem. Output of nothing but
// blanks is reported as a failure instead of giving an empty note.
void KeynoteImportController::finishRecognition(const QString& imagePath, const QString& output)
{
    const QString text = output.trimmed();
    qCDebug(lcImport).noquote() << "[KeynoteImportController] OCR result: " + text;
    if (text.isEmpty()) {
        fail(QStringLiteral("OCR: No text recognized"),
             QStringLiteral("No text was found in %1.").arg(QFileInfo(imagePath).fileName()));
        return;
    }
    const QStringList pieces = KeynoteImporter::splitRecognizedText(text);
    if (pieces.isEmpty() || m_session.isDisposed() || m_session.isReadOnly())
        return;

    QString id;
    // The counter starts at 0 in each controller while the tree may already hold such ids: with
    // "note_1" and "note_2" present, the loop stops at "note_3".
    do {
        id = QStringLiteral("note_") + QString::number(++m_noteIdCounter);
    } while (keynote_tree::containsItemId(m_session.folders(), id));
    KeynoteItem item(id, KeynoteImporter::pictureNoteName(imagePath));
    // Read once, so the slides of one note share a time stamp and are told apart by their index i.
    const qint64 millis = QDateTime::currentMSecsSinceEpoch();
    const DocumentMetadata& metadata = m_session.metadata();
    for (int i = 0; i < pieces.size(); ++i)
        item.slides.push_back(
            KeynoteImporter::pictureSlide(pieces.at(i), i, millis, metadata.quickTextScale, metadata.defaultFont));
    addItem(std::move(item));
}

// The common end of both import routes: makes the id unique, stores the item, opens it and
// announces it.
void KeynoteImportController::addItem(KeynoteItem item)
{
    if (m_session.isDisposed() || m_session.isReadOnly())
        return;
    auto& folders = m_session.folders();
    // A second import of the same millisecond must not repeat an id.
    const QString base = item.id;
    // With "x" and "x_2" already in the tree, a new "x" becomes "x_3".
    for (int n = 2; keynote_tree::containsItemId(folders, item.id); ++n)
        item.id = base + QLatin1Char('_') + QString::number(n);
    // The id and the first slide's id are copied out now, because item is moved into the folder
    // below and must not be read after that.
    const QString id = item.id;
    const std::optional<QString> firstSlide =
        item.slides.empty() ? std::nullopt : std::optional<QString>(item.slides.front().id);
    keynote_tree::folderForNewItems(folders).items.push_back(std::move(item));
    // An item without slides clears the slide selection here. The signal comes last, so its
    // receivers find the item stored and open.
    m_session.setSelectedSlideId(firstSlide);
    m_session.setCurrentItemId(id);
    m_session.triggerAutoSave();
    emit imported(id);
}

} // namespace orbek
