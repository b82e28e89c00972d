/*
 * Keeps one open presentation in memory, loads it from a document file or a cloud record, and
 * writes it back. For a file, loading, resyncing and saving are jobs on m_queue: a worker does the
 * file access, and the callbacks reach the session through a QPointer because the tab may be
 * closed by then. Edits go from the canvas into the folder tree, start m_autoSaveTimer, and are
 * stored as JSON built from that tree. Controllers share this state and learn of changes through
 * the session's signals. init must come before any of this is saved, and dispose makes the last
 * save.
 */
#include "orbek/services/presentation/presentation_session.h"

#include "common/log_categories.h"
#include "common/prefs.h"
#include "core/backend_error.h"
#include "orbek/services/presentation/bible_column_controller.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/canvas_media_service.h"
#include "orbek/services/companion/copilot_server.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/services/local_storage_state.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/presentation/canvas_settings_controller.h"
#include "orbek/services/companion/tunora_server.h"
#include "orbek/services/presentation/cloud_save_controller.h"
#include "orbek/services/presentation/companion_controller.h"
#include "orbek/services/presentation/config_file.h"
#include "orbek/services/presentation/controller_panel_controller.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/presentation/import_controller.h"
#include "orbek/services/presentation/inscription_controller.h"
#include "orbek/services/presentation/keynote_document_io.h"
#include "orbek/services/presentation/keynote_panel_controller.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/loaded_document.h"
#include "orbek/services/presentation/media_library_controller.h"
#include "orbek/services/presentation/notes_import.h"
#include "orbek/services/presentation/pre_roll_controller.h"
#include "orbek/services/presentation/presentation_artboard_host.h"
#include "orbek/services/presentation/reflow_controller.h"
#include "orbek/services/presentation/slide_artboard_link.h"
#include "orbek/services/presentation/slide_clipboard.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/presentation/slide_history.h"
#include "orbek/services/presentation/slide_tag_controller.h"
#include "orbek/services/presentation/streaming_panel_controller.h"
#include "orbek/services/presentation/worker_job.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orbek {

namespace {

// A file path wins over a program id and is made absolute, so relative spellings of one file give
// one key. The "cloud:" prefix keeps record ids apart from paths. A source with neither gives an
// empty key, and the constructor then leaves the session without a queue.
QString queueKeyFor(const PresentationSource& source)
{
    if (source.filePath)
        return QFileInfo(*source.filePath).absoluteFilePath();
    if (source.programId)
        return QStringLiteral("cloud:") + *source.programId;
    return {};
}

// After a save moved the document (a legacy extension, or renamed to its title): later saves follow
// it, the document tree is read again when asked, and the tab shows the new path.
void followMove(const QPointer<PresentationSession>& self, QString& path, DocumentQueue& queue,
                const QPointer<UiState>& ui, const QString& oldPath, const QString& newPath,
                const std::function<void()>& refreshTree)
{
    // The reference leads to the string behind the session's shared m_path. Jobs already waiting
    // in the queue read that string when they start, so they write to the new place even if the
    // session has been destroyed meanwhile.
    path = newPath;
    queue.rekey(newPath);
    if (self)
        emit self->filePathChanged(newPath);
    if (refreshTree)
        refreshTree();
    if (ui)
        ui->updateTabByDataPath(oldPath, newPath, QFileInfo(newPath).completeBaseName());
}

} // namespace

PresentationSession::Environment PresentationSession::Environment::fromInstances()
{
    Environment env;
    env.uiState = &UiState::instance();
    env.prefs = &Prefs::instance();
    env.fonts = &CustomFontService::instance();
    env.projector = &ProjectorState::instance();
    env.media = &CanvasMediaService::instance();
    env.mediaPanel = &MediaPanelState::instance();
    env.cloud = &CloudState::instance();
    env.localSongs = &LocalSongsState::instance();
    env.obs = &ObsWebSocketService::instance();

    env.coPilot = &CoPilotServer::instance();
    // This callback and those below look their service up when they are called, not now, so each
    // call works with the songs, colours and programs loaded by then.
    env.sectionColors = [] { return ArrangementService::instance().sectionColors(); };
    env.lineupSources = [] {
        LineupBuilder::Sources sources;
        sources.cloudSongs = CloudState::instance().songs();
        sources.localSongs = LocalSongsState::instance().songs();
        sources.localSongById = [](const QString& id) { return LocalSongsState::instance().getSongById(id); };
        sources.colors = ArrangementService::instance().sectionColors();
        return sources;
    };
    // The optional holds a copy of the record, so the caller can go on reading it whatever happens
    // to the list it came from. An unknown id gives nullopt, which loadCloudProgram turns into a
    // failed load.
    env.findProgram = [](const QString& id) -> std::optional<Program> {
        for (const Program& program : CloudState::instance().programs()) {
            if (program.id == id)
                return program;
        }
        return std::nullopt;
    };
    env.saveCloudKeynotes = [](const QString& programId, const Json& keynotes) {
        return CloudState::instance().saveCloudKeynotes(programId, keynotes);
    };
    env.refreshDocumentTree = [] { LocalStorageState::instance().refresh(); };
    env.tunora = &TunoraServer::instance();
    env.sectionShortcuts = [] { return ArrangementService::instance().shortcuts(); };
    return env;
}

// A path set in the environment wins; otherwise the helper is expected in the directory of the
// running executable.
QString PresentationSession::Environment::ocrHelper() const
{
    if (!ocrHelperPath.isEmpty())
        return ocrHelperPath;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ocr_helper"));
}

// For work that may outlive the tab or a rename: a living session gives the path as it is now,
// while the fallback serves when the session is gone or has no file.
QString documentPathNow(const QPointer<PresentationSession>& session, const QString& fallback)
{
    if (session) {
        if (const std::optional<QString> path = session->filePath())
            return *path;
    }
    return fallback;
}

PresentationSession::PresentationSession(PresentationSource source, Environment environment, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_env(std::move(environment))
{
    // Held through a shared pointer because save jobs keep it too: when a save moves the file,
    // followMove changes this one string and the session and the waiting jobs all see it.
    if (m_source.filePath)
        m_path = std::make_shared<QString>(QFileInfo(*m_source.filePath).absoluteFilePath());
    if (const QString key = queueKeyFor(m_source); !key.isEmpty())
        m_queue = DocumentQueue::forKey(key);
    if (m_env.fonts)
        m_metadata.defaultFont = m_env.fonts->defaultFontFamily();
    m_canvas = new ArtboardCanvas(this);
    // The canvas is given a lookup by id instead of a slide pointer. Slides live in vectors that a
    // load replaces and a resync may change, which would leave a stored pointer dangling.
    m_canvas->setSlideLocator([this](const QString& id) { return findSlide(id); });
    m_canvas->setQuickTextScaleSource([this] { return static_cast<int>(std::lround(m_metadata.quickTextScale)); });
    // Every completed edit of the artboard reaches the document.
    connect(m_canvas, &ArtboardCanvas::editCompleted, this, [this] {
        // Written into the slide at once, so code that reads the tree before the timer fires
        // already sees the edit; just the write to storage waits.
        m_canvas->saveCanvasToSlide();
        triggerAutoSave();
    });
    if (CanvasMediaService* media = m_env.media) {
        connect(m_canvas, &ArtboardCanvas::mediaPlayersReset, media, &CanvasMediaService::disposeAll);
        connect(m_canvas, &ArtboardCanvas::mediaElementLoaded, media,
                [media](const QString& id, const QString& path, bool isVideo, bool loop, double volume) {
                    media->ensurePlayer(id, path, isVideo, loop, volume);
                });
        connect(m_canvas, &ArtboardCanvas::mediaElementRemoved, media, &CanvasMediaService::disposeElement);
    }
    // Single shot, so one burst of edits ends in one save; triggerAutoSave starts the timer again
    // for every edit.
    m_autoSaveTimer.setSingleShot(true);
    m_autoSaveTimer.setInterval(m_env.autoSaveDelayMs);
    connect(&m_autoSaveTimer, &QTimer::timeout, this, [this] {
        // The canvas goes first: the JSON is built from the folder tree, so an edit still held by
        // the canvas would be missing from the save.
        saveCanvasToSlide();
        saveLocalKeynotes();
    });
    // Last, because the controllers get a reference to this session and may use it while they are
    // constructed; PresentationArtboardHost, for one, reads the environment there. The canvas and
    // m_env have to be ready by now.
    buildControllers();
}

// Fills the controller tuple by type and wires the controllers to each other. A connection can be
// made once both of its ends exist, which is why the ones created later, such as the inscription
// and the pre-roll, are connected right after their own construction. A new controller that is a
// signal's sender or receiver has to be created above that connect call.
void PresentationSession::buildControllers()
{
    // The artboard link first: the slide controllers open and write back slides through it.
    std::get<SlideArtboardLink*>(m_controllers) = new SlideArtboardLink(*this);
    std::get<SlideHistory*>(m_controllers) = new SlideHistory(*this);
    std::get<SlideGridController*>(m_controllers) = new SlideGridController(*this);
    std::get<SlideClipboard*>(m_controllers) = new SlideClipboard(*this);
    std::get<SlideTagController*>(m_controllers) = new SlideTagController(*this);
    std::get<LiveSlideController*>(m_controllers) = new LiveSlideController(*this);
    std::get<KeynotePanelController*>(m_controllers) = new KeynotePanelController(*this);
    std::get<KeynoteImportController*>(m_controllers) = new KeynoteImportController(*this);
    std::get<NotesImportController*>(m_controllers) = new NotesImportController(*this);
    std::get<CloudSaveController*>(m_controllers) = new CloudSaveController(*this);
    std::get<ConfigFileController*>(m_controllers) = new ConfigFileController(*this);
    std::get<ReflowController*>(m_controllers) = new ReflowController(*this);
    std::get<CanvasSettingsController*>(m_controllers) = new CanvasSettingsController(*this);
    std::get<PresentationArtboardHost*>(m_controllers) = new PresentationArtboardHost(*this);
    std::get<ControllerPanelController*>(m_controllers) = new ControllerPanelController(*this);
    std::get<MediaLibraryController*>(m_controllers) = new MediaLibraryController(*this);
    std::get<StreamingPanelController*>(m_controllers) = new StreamingPanelController(*this);

    auto* inscription = new InscriptionController(*this);
    std::get<InscriptionController*>(m_controllers) = inscription;
    // The tag bar's changes reach the note: highlight colours and a sermon's details.
    connect(&controller<SlideTagController>(), &SlideTagController::slideHighlightsRecolored, inscription,
            &InscriptionController::recolorHighlights);
    // The signal carries an id, not a pointer, so the item is looked up when it arrives; if it has
    // been removed from the tree, nothing is refreshed.
    connect(&controller<SlideTagController>(), &SlideTagController::sermonAutoFillRequested, inscription,
            [this, inscription](const QString& itemId) {
                if (KeynoteItem* item = findItem(itemId))
                    inscription->refreshSermonAutoFill(*item);
            });
    // Slides made from dropped verses are linked into the note as they are inserted.
    connect(this, &PresentationSession::noteLinkRequested, inscription, &InscriptionController::linkSlideById);
    auto* preRoll = new PreRollController(*this, m_env.clock);
    std::get<PreRollController*>(m_controllers) = preRoll;
    // The operator taking the output over stops the loop; another selection ends the card's.
    connect(&controller<LiveSlideController>(), &LiveSlideController::preRollStopRequested, preRoll,
            &PreRollController::stop);
    connect(&controller<SlideGridController>(), &SlideGridController::preRollSelectionCleared, preRoll,
            &PreRollController::clearSelection);
    auto* companion = new CompanionController(*this);
    std::get<CompanionController*>(m_controllers) = companion;
    // New slides from the reflow editor: the companion tab starts again at its first row.
    connect(&controller<ReflowController>(), &ReflowController::reflowApplied, companion,
            [companion](const QString&) { companion->setRouletteIndex(0); });
    auto* bible = new BibleColumnController(*this);
    std::get<BibleColumnController*>(m_controllers) = bible;
    connect(&controller<SlideGridController>(), &SlideGridController::verseDropRequested, bible,
            &BibleColumnController::handleBibleVerseDrop);
    // A config file that leaves the pre-roll alone keeps the card's selection; a replaced pre-roll
    // clears it, since the selected slides may no longer exist.
    connect(&controller<ConfigFileController>(), &ConfigFileController::applied, preRoll,
            [preRoll](bool preRollReplaced) {
                if (preRollReplaced)
                    preRoll->clearSelection();
            });
}

// Covers a session destroyed without an explicit dispose. The members that dispose reads still
// exist inside this body, and after an earlier dispose the call returns at once.
PresentationSession::~PresentationSession()
{
    dispose();
}

std::optional<QString> PresentationSession::filePath() const
{
    if (!m_path)
        return std::nullopt;
    return *m_path;
}

// Cuts the last extension and nothing more: "a.b.c" gives "a.b", and a name without a dot stays
// whole. Loading uses the result as the document's title, so renaming the file renames the
// document.
QString PresentationSession::baseName() const
{
    if (!m_path)
        return {};
    const QString name = QFileInfo(*m_path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// ---- life cycle ------------------------------------------------------------------------------

void PresentationSession::init()
{
    // A second call would load the document over the user's edits and connect the signals twice,
    // so that each change would be handled two times.
    if (m_initialised)
        return;
    m_initialised = true;
    initKeynotes();
    if (m_env.uiState) {
        // Remembered before connecting, so that a change signal about something else is not taken
        // for a new service revision and does not start a needless resync.
        m_lastServiceRevision = m_env.uiState->serviceRevision();
        connect(m_env.uiState, &UiState::changed, this, &PresentationSession::onServiceChanged);
    }
    if (m_env.fonts) {
        m_env.fonts->init();
        connect(m_env.fonts, &CustomFontService::defaultFontChanged, this, [this](const QString& family) {
            // Also ends the round trip from applyServiceDocument: that method stores the
            // document's font in m_metadata first and then passes it to the font service, so a
            // signal coming back carries the same family and causes no save.
            if (family == m_metadata.defaultFont)
                return;
            m_metadata.defaultFont = family;
            emit changed();
            saveServiceMetadata();
        });
    }
    loadKeynoteSettings();
    controller<MediaLibraryController>().loadCachedFolder();
}

void PresentationSession::dispose()
{
    if (m_isDisposed)
        return;
    // Set before anything else, because it switches other paths off: load results are dropped,
    // triggerAutoSave returns early, and the final save below no longer marks the cloud copy as
    // dirty or emits changed for it.
    m_isDisposed = true;
    controller<PreRollController>().stop();
    if (m_env.uiState)
        disconnect(m_env.uiState, nullptr, this, nullptr);
    if (m_env.fonts)
        disconnect(m_env.fonts, nullptr, this, nullptr);
    // A pending auto-save is not lost by this, as the same two steps, canvas and then keynotes,
    // follow at once below.
    m_autoSaveTimer.stop();
    // A session that was never initialised has loaded nothing. Saving here would write its empty
    // tree over the stored document.
    if (!m_initialised)
        return;
    saveCanvasToSlide();
    saveLocalKeynotes();
    // Leaving the tab stops the artboard's audio and video; the live output stays as it is.
    if (m_env.media)
        m_env.media->disposeAll();
}

// ---- loading ---------------------------------------------------------------------------------

void PresentationSession::initKeynotes()
{
    // Where the content comes from is decided in this order: a file path, then a program id, then
    // nothing at all. A file load merely queues a job and returns, so the tree stays empty until
    // the job's callback. The other two have finished when this method returns.
    m_folders.clear();
    if (m_source.filePath) {
        if (m_source.isNotesTab)
            loadLocalNotesKeynotes();
        else
            loadLocalKeynotes();
        return;
    }
    if (m_source.programId) {
        loadCloudProgram();
        return;
    }
    m_folders = LineupBuilder::defaultFolders();
    m_loadState = LoadState::loaded;
}

// The common end of a load that went wrong: the detail goes to the log, the user message to
// m_loadError. The state is set before the signals, so listeners that ask for it already see the
// failure, and loadFinished is sent for failures as for successes.
void PresentationSession::failLoad(const QString& logPrefix, const QString& detail, const QString& userMessage)
{
    qCWarning(lcPresentation).noquote() << "[PresentationSession] " + logPrefix + detail;
    m_loadState = LoadState::failed;
    m_loadError = userMessage;
    emit changed();
    emit loadFinished();
}

// Works on the record found through the environment, without the queue or a worker, so the tree is
// complete when it returns. A record without stored keynotes gets a lineup built from the plan;
// stored keynotes are read and then matched with the plan, which may have changed since they were
// saved.
void PresentationSession::loadCloudProgram()
{
    const std::optional<Program> program = m_env.findProgram ? m_env.findProgram(*m_source.programId) : std::nullopt;
    if (!program) {
        // Nothing to show, and nothing to save over: the record is not among the loaded ones.
        m_loadState = LoadState::failed;
        m_loadError = QStringLiteral("This service is not among the loaded cloud services.");
        emit loadFinished();
        return;
    }
    const LineupBuilder builder = lineupBuilder();
    std::vector<KeynoteItem> lineup;
    try {
        // Absent, null and an empty array all mean that no slides were stored yet, so the plan's
        // items are turned into a first lineup.
        if (!program->keynotes || program->keynotes->is_null() ||
            (program->keynotes->is_array() && program->keynotes->empty())) {
            for (const ServiceItem& item : program->items)
                builder.addServiceItemToLineup(item, lineup);
            m_folders = LineupBuilder::defaultFolders(std::move(lineup));
        } else {
            KeynotesReadResult read = KeynotesJson::read(*program->keynotes, KeynoteSource::cloudService);
            m_folders = std::move(read.folders);
            m_savedVerses = std::move(read.savedVerses);
            auto folder = std::find_if(m_folders.begin(), m_folders.end(),
                                       [](const KeynoteFolder& f) { return f.id == QStringLiteral("lineup"); });
            if (folder != m_folders.end()) {
                // The ids are collected before the loop because the builder is given this same
                // vector to change, and growing it may move the items.
                QSet<QString> known;
                for (const KeynoteItem& item : folder->items)
                    known.insert(item.id);
                QSet<QString> planIds;
                for (const ServiceItem& item : program->items) {
                    planIds.insert(item.id);
                    if (!known.contains(item.id))
                        builder.addServiceItemToLineup(item, folder->items);
                }
                // Songs dropped from the plan leave the lineup, while items with another id prefix
                // stay, since the plan does not decide about them. With item_song_a, item_song_b
                // and custom_1 stored and a plan of item_song_b and item_song_c, item_song_a goes,
                // custom_1 stays, and item_song_c was handed to the builder above.
                std::erase_if(folder->items, [&](const KeynoteItem& item) {
                    return item.id.startsWith(QStringLiteral("item_song_")) && !planIds.contains(item.id);
                });
            }
        }
    } catch (const std::exception& error) {
        // The stored keynotes cannot be read: show the plan's lineup, but never save it over the
        // record, which still holds what the user made.
        m_folders = LineupBuilder::defaultFolders(std::move(lineup));
        failLoad(QStringLiteral("Error loading program for presentation: "), QString::fromUtf8(error.what()),
                 QStringLiteral("The slides stored with this service are damaged and can't be shown."));
        return;
    }
    // The first item of the first folder opens the tab. If that folder is empty, no item is
    // current, even when a later folder has some.
    if (!m_folders.empty() && !m_folders.front().items.empty())
        m_currentItemId = m_folders.front().items.front().id;
    m_loadState = LoadState::loaded;
    emit loadFinished();
}

void PresentationSession::loadLocalKeynotes()
{
    loadDocument(
        QStringLiteral("Error loading local keynotes: "), KeynoteSource::serviceDocument,
        [](PresentationSession& session, LoadedDocument loaded) { session.applyServiceDocument(std::move(loaded)); });
}

// Shared by service and notes documents, which differ in the source kind and in the apply
// function. Needs m_path and m_queue, which the constructor sets for any source with a file path.
// The job returns the worker's future, so later jobs of this document, such as a resync asked for
// meanwhile, wait for the load.
void PresentationSession::loadDocument(const QString& errorPrefix, KeynoteSource source, Apply apply)
{
    const QString path = *m_path;
    QPointer<PresentationSession> self(this);
    m_queue->enqueue([self, path, source, errorPrefix, apply] {
        // The keynotes become folders, items and slides on the worker too: for a large service that
        // is most of the opening.
        return runOnWorker<std::optional<LoadedDocument>>(
            [path, source] { return LoadedDocument::load(path, source); },
            [self, path, errorPrefix, apply](std::optional<LoadedDocument> data) {
                // The tab may have been closed while the worker was reading; its session is then
                // gone or has already made its last save, and must not be filled again.
                if (!self || self->m_isDisposed)
                    return;
                if (!data) {
                    // The file is gone: nothing to show and nothing to write back.
                    self->failLoad(errorPrefix, QStringLiteral("The document no longer exists: ") + path,
                                   QStringLiteral("The document no longer exists."));
                    return;
                }
                // The apply functions may throw on content of the wrong form. They parse into
                // locals before they assign members, so the session still has its earlier state
                // when failLoad marks it as failed.
                try {
                    apply(*self, std::move(*data));
                } catch (const std::exception& error) {
                    // The file parsed, but its content is not of the form a document has.
                    self->failLoad(errorPrefix, QString::fromUtf8(error.what()),
                                   userMessageOf(error, QStringLiteral("This file is damaged and can't be opened.")));
                }
            },
            [self, errorPrefix](const WorkerFailure& failure) {
                if (self && !self->m_isDisposed)
                    self->failLoad(errorPrefix, failure.detail,
                                   failure.message(QStringLiteral("This file is damaged and can't be opened.")));
            });
    });
}

void PresentationSession::applyServiceDocument(LoadedDocument loaded)
{
    const ZpFileData& data = loaded.data;
    // Everything is read into locals first: a document of the wrong form changes nothing.
    DocumentTheme theme = m_theme;
    // Without a stored theme part the current theme stays, including a scripture colour that
    // loadKeynoteSettings has taken from the preferences.
    if (const Json* part = DocumentTheme::storedPart(data))
        theme = DocumentTheme::read(*part, m_theme);
    const QString base = baseName();
    DocumentMetadata metadata = DocumentMetadata::read(data.payload, base, m_metadata);
    const CloudLink link = CloudLink::read(data.payload);
    const QString storedTitle = json::readString(data.payload, "title");

    const Json* itemsValue = json::findArray(data.payload, "items");
    // A document without an items array is treated as one with an empty plan.
    const Json items = itemsValue ? *itemsValue : Json::array();

    // Uses the scale and font just read from the document. lineupBuilder() would take them from
    // m_metadata, which still holds the values from before the load.
    LineupBuilder::TextStyle style{metadata.quickTextScale, metadata.defaultFont};
    LineupBuilder builder(m_env.lineupSources ? m_env.lineupSources() : LineupBuilder::Sources{}, style);

    std::vector<KeynoteFolder> folders;
    SavedVerses savedVerses;
    const bool hasKeynotes = loaded.keynotes.has_value();
    bool lineupSynced = false;
    if (hasKeynotes) {
        folders = std::move(loaded.keynotes->folders);
        savedVerses = std::move(loaded.keynotes->savedVerses);
        // The lineup's ids are compared before and after the sync. If they are the same, the JSON
        // that came with the document can be reused for the save at the end instead of being built
        // again from the tree.
        const QStringList before = LineupBuilder::lineupIds(folders);
        builder.syncLineup(folders, items);
        lineupSynced = LineupBuilder::lineupIds(folders) != before;
    } else {
        std::vector<KeynoteItem> lineup;
        int position = 0;
        for (const Json& entry : items)
            builder.addServiceItemToLineup(ServiceItem::fromJson(entry, position++), lineup);
        folders = LineupBuilder::defaultFolders(std::move(lineup));
    }

    // Has to be worked out before m_metadata is replaced below. The payload must name a font
    // itself: a document without the key, or with null there, must not change the font service's
    // default.
    const bool fontChanged = metadata.defaultFont != m_metadata.defaultFont &&
                             json::find(data.payload, "defaultFont") &&
                             !json::find(data.payload, "defaultFont")->is_null();
    m_theme = std::move(theme);
    m_metadata = std::move(metadata);
    m_cloudLink = link;
    // The file name counts as the title. If the payload still says "Sunday" but the file is now
    // called "Easter", the linked cloud copy has the old title and is marked as needing an update.
    if (!m_cloudLink.destinations.empty() && !base.isEmpty() && storedTitle != base)
        m_cloudDirty = true;
    if (m_cloudLink.cloudProgramId)
        m_hasScheduleConflict = false;
    m_folders = std::move(folders);
    m_savedVerses = std::move(savedVerses);
    m_currentItemId.reset();
    if (!m_folders.empty() && !m_folders.front().items.empty())
        m_currentItemId = m_folders.front().items.front().id;
    m_loadState = LoadState::loaded;
    // Comes after m_metadata has been assigned, because the handler connected in init compares the
    // announced family with it and would otherwise save the metadata for a font that the document
    // already has.
    if (fontChanged && m_env.fonts)
        m_env.fonts->setDefaultFont(m_metadata.defaultFont);
    emit changed();
    emit loadFinished();
    // Runs after the state is loaded and the signals are out. A document that had keynotes is
    // written back, from its own JSON if the lineup is unchanged and from the tree if the sync
    // altered it. One without keynotes is not written just because it was opened.
    if (hasKeynotes && !lineupSynced && loaded.keynotesJson)
        saveLocalKeynotes(std::move(*loaded.keynotesJson));
    else if (hasKeynotes)
        saveLocalKeynotes();
}

void PresentationSession::loadLocalNotesKeynotes()
{
    loadDocument(
        QStringLiteral("Error loading local notes keynotes: "), KeynoteSource::notesDocument,
        [](PresentationSession& session, LoadedDocument loaded) { session.applyNotesDocument(std::move(loaded)); });
}

// Simpler than a service document: there is no plan to match, no theme or cloud link is taken
// over, and nothing is written back. Without stored keynotes the tab starts with one empty folder.
void PresentationSession::applyNotesDocument(LoadedDocument loaded)
{
    const ZpFileData& data = loaded.data;
    std::vector<KeynoteFolder> folders;
    SavedVerses savedVerses;
    if (loaded.keynotes) {
        folders = std::move(loaded.keynotes->folders);
        savedVerses = std::move(loaded.keynotes->savedVerses);
    } else {
        folders.emplace_back(QStringLiteral("notes"), QStringLiteral("Notes"));
    }
    // A notes tab takes its title (the file name) and its pre-roll loop from the payload; its saves
    // leave the schedule keys and the config part as stored.
    const QString base = baseName();
    const QString title = base.isEmpty() ? json::readString(data.payload, "title") : base;
    // Changed as a copy, so that an exception while the pre-roll is read leaves the session's
    // metadata as it was.
    DocumentMetadata metadata = m_metadata;
    DocumentMetadata::readPreRoll(data.payload, metadata);
    metadata.title = title;
    m_metadata = std::move(metadata);
    m_folders = std::move(folders);
    m_savedVerses = std::move(savedVerses);
    m_currentItemId.reset();
    if (!m_folders.empty() && !m_folders.front().items.empty())
        m_currentItemId = m_folders.front().items.front().id;
    m_loadState = LoadState::loaded;
    emit changed();
    emit loadFinished();
}

// Built anew for each use, so it works with the current songs, colours, scale and font. Without a
// lineupSources callback the builder gets empty sources.
LineupBuilder PresentationSession::lineupBuilder() const
{
    return LineupBuilder(m_env.lineupSources ? m_env.lineupSources() : LineupBuilder::Sources{},
                         {m_metadata.quickTextScale, m_metadata.defaultFont});
}

// ---- resync ----------------------------------------------------------------------------------

void PresentationSession::onServiceChanged()
{
    if (!m_env.uiState || m_isDisposed)
        return;
    const int revision = m_env.uiState->serviceRevision();
    // UiState sends one general signal for its changes, so the revision number decides whether the
    // service itself was touched. Without this test each unrelated change would cause a file read
    // and a save.
    if (revision == m_lastServiceRevision)
        return;
    m_lastServiceRevision = revision;
    syncLineupFromFile();
}

// Reads the plan from the file on a worker and merges it into the tree in the callback. A notes
// tab has no plan, and a failed load has no tree worth matching. If the read fails, the tree stays
// as it is and the error is logged.
void PresentationSession::syncLineupFromFile()
{
    // Asked while the document is still loading, the resync queues behind the load and then
    // works on the loaded tree.
    if (!m_path || m_source.isNotesTab || m_loadState == LoadState::failed)
        return;
    const QString path = *m_path;
    QPointer<PresentationSession> self(this);
    m_queue->enqueue([self, path] {
        return runOnWorker<std::optional<Json>>(
            [path]() -> std::optional<Json> {
                // A missing file gives nullopt, and the callback then leaves the lineup alone.
                // This differs from a file without an items array, which gives an empty array and
                // is synced as an empty plan.
                if (!QFileInfo(path).isFile())
                    return std::nullopt;
                const ZpFileData data = ZpFileService::readForRewrite(path);
                const Json* items = json::findArray(data.payload, "items");
                return items ? *items : Json::array();
            },
            [self](std::optional<Json> items) {
                if (!self || self->m_isDisposed || self->m_loadState != LoadState::loaded || !items)
                    return;
                const QSet<QString> removed = self->lineupBuilder().syncLineup(self->m_folders, *items);
                // The open item may be one that the plan no longer has. Its id and the active
                // slide's are dropped together, as that slide belonged to the removed item.
                if (self->m_currentItemId && removed.contains(*self->m_currentItemId)) {
                    self->m_currentItemId.reset();
                    self->m_selectedSlideId.reset();
                }
                emit self->changed();
                self->saveLocalKeynotes();
            },
            [](const WorkerFailure& failure) {
                qCWarning(lcPresentation).noquote()
                    << "[PresentationSession] Error syncing lineup from file: " + failure.detail;
            });
    });
}

// ---- tree and selection ----------------------------------------------------------------------

KeynoteItem* PresentationSession::findItem(const QString& id)
{
    // The pointer returned leads into a folder's vector, so it is valid just until items are
    // added, removed or reloaded. Keep the id across such changes and look the item up again. With
    // a duplicate id the first match in folder order wins.
    for (KeynoteFolder& folder : m_folders) {
        for (KeynoteItem& item : folder.items) {
            if (item.id == id)
                return &item;
        }
    }
    return nullptr;
}

// Null when nothing is open, and also when the stored id no longer matches an item, so callers
// must test the result in both cases.
KeynoteItem* PresentationSession::currentItem()
{
    return m_currentItemId ? findItem(*m_currentItemId) : nullptr;
}

SlideData* PresentationSession::findSlide(const QString& id)
{
    for (KeynoteFolder& folder : m_folders) {
        for (KeynoteItem& item : folder.items) {
            for (SlideData& slide : item.slides) {
                if (slide.id == id)
                    return &slide;
            }
        }
    }
    // Pre-roll slides are stored in the metadata, outside the folders, but the canvas finds its
    // slides through this method, so they are searched as well. If an id occurred in both places,
    // the folder's slide would win.
    for (SlideData& slide : m_metadata.preRollSlides) {
        if (slide.id == id)
            return &slide;
    }
    return nullptr;
}

// Everything tied to the item shown before is reset: folder, slide selection, live slide and
// canvas. The fields are set directly, so listeners get a single changed signal after the last
// step instead of one for each field. The id is not checked here; an unknown one makes currentItem
// return null.
void PresentationSession::openItem(const QString& itemId)
{
    m_currentItemId = itemId;
    m_selectedFolderId.reset();
    m_selectedSlideId.reset();
    m_selectedSlideIds.clear();
    m_liveSlideId.reset();
    m_canvas->detach();
    emit changed();
}

void PresentationSession::selectOnlySlide(const QString& slideId)
{
    setSlideSelection({slideId}, slideId);
}

// Replaces the whole selection. The active slide is stored as given, without a test that it is
// among the ids, so the caller has to keep the two in agreement.
void PresentationSession::setSlideSelection(const QSet<QString>& ids, const std::optional<QString>& active)
{
    m_selectedSlideIds = ids;
    m_selectedSlideId = active;
    notifySelectionChanged();
}

void PresentationSession::notifySelectionChanged()
{
    // Only the views of the selection follow it: a rebuild of the whole tab per click or arrow key
    // would cost more than the send itself.
    emit selectionChanged();
}

void PresentationSession::notifySlidesChanged()
{
    emit slidesChanged();
    emit changed();
}

// Sends one signal of each kind after both slides and selection have been changed, so no listener
// sees new slides with the old selection.
void PresentationSession::notifySlidesAndSelectionChanged()
{
    emit selectionChanged();
    emit slidesChanged();
    emit changed();
}

// Announces itself through its own signal and leaves out changed, which would refresh the whole
// tab. The signal is also sent when the id is the same as before.
void PresentationSession::setLiveSlideId(const std::optional<QString>& id)
{
    m_liveSlideId = id;
    emit liveSlideChanged();
}

// Sets the item alone: unlike openItem it keeps the slide selection, the live slide and the canvas
// as they are.
void PresentationSession::setCurrentItemId(const std::optional<QString>& id)
{
    m_currentItemId = id;
    emit changed();
}

void PresentationSession::setSelectedFolderId(const std::optional<QString>& id)
{
    m_selectedFolderId = id;
    emit changed();
}

void PresentationSession::setAutoLive(bool on)
{
    // Here and in the setters below an unchanged value returns early, because changed makes the
    // whole tab refresh.
    if (m_autoLive == on)
        return;
    m_autoLive = on;
    emit changed();
}

void PresentationSession::setCloudDirty(bool dirty)
{
    if (m_cloudDirty == dirty)
        return;
    m_cloudDirty = dirty;
    emit changed();
}

void PresentationSession::setHasScheduleConflict(bool conflict)
{
    if (m_hasScheduleConflict == conflict)
        return;
    m_hasScheduleConflict = conflict;
    emit changed();
}

// setBottomTabIndex refers to positions in this list and does not check its range. The tab a notes
// document lacks is the last one, so the other two have the same index in both kinds of document.
QStringList PresentationSession::bottomTabs() const
{
    if (m_source.isNotesTab)
        return {QStringLiteral("Artboard"), QStringLiteral("Inscription")};
    return {QStringLiteral("Artboard"), QStringLiteral("Inscription"), QStringLiteral("Tunora")};
}

void PresentationSession::setBottomTabIndex(int index)
{
    if (m_bottomTabIndex == index)
        return;
    m_bottomTabIndex = index;
    emit changed();
}

void PresentationSession::setBottomAreaRatio(double ratio)
{
    // Limited before the comparison, to the same range that MainAreaHeights::dragRatio uses.
    // Setting 0.9 stores 0.85, and setting 0.9 again finds 0.85 already stored and emits nothing.
    ratio = std::clamp(ratio, 0.15, 0.85);
    if (m_bottomAreaRatio == ratio)
        return;
    m_bottomAreaRatio = ratio;
    emit changed();
}

void PresentationSession::setKeynotePanelExpanded(bool expanded)
{
    if (m_keynotePanelExpanded == expanded)
        return;
    m_keynotePanelExpanded = expanded;
    emit changed();
}

void PresentationSession::setBibleColumnExpanded(bool expanded)
{
    if (m_bibleColumnExpanded == expanded)
        return;
    m_bibleColumnExpanded = expanded;
    emit changed();
}

void PresentationSession::setSpaceHeld(bool held)
{
    // A held key is reported again and again by the system; just the first press and the release
    // get past this test.
    if (m_isSpaceHeld == held)
        return;
    m_isSpaceHeld = held;
    emit changed();
}

// ---- saving ----------------------------------------------------------------------------------

void PresentationSession::saveCanvasToSlide()
{
    m_canvas->saveCanvasToSlide();
}

Json PresentationSession::buildKeynotesJson() const
{
    return KeynotesJson::build(m_folders, m_savedVerses);
}

// Emits changed on the step from clean to dirty and not for later edits, so it can be called for
// each one.
void PresentationSession::markCloudDirtyIfLinked()
{
    if (m_cloudLink.isLinked() && !m_cloudDirty) {
        m_cloudDirty = true;
        emit changed();
    }
}

void PresentationSession::triggerAutoSave()
{
    if (m_isDisposed || isReadOnly())
        return;
    markCloudDirtyIfLinked();
    // Starting a running timer begins the wait again. With a delay of 1000 ms, edits at 0 and 300
    // ms lead to one save at 1300 ms. The cloud mark above does not wait for this.
    m_autoSaveTimer.start(m_env.autoSaveDelayMs);
}

void PresentationSession::flushAutoSave()
{
    // An inactive timer means that no auto-save is pending. Otherwise the timer's work is done
    // now, in the same order, but the file is still written by a queued job and may not be
    // finished when this returns.
    if (!m_autoSaveTimer.isActive())
        return;
    m_autoSaveTimer.stop();
    saveCanvasToSlide();
    saveLocalKeynotes();
}

void PresentationSession::saveLocalKeynotes()
{
    // Tested here as well as in the overload, to avoid building the JSON of a large service when
    // it could not be saved.
    if (isReadOnly() || !m_queue)
        return;
    saveLocalKeynotes(buildKeynotesJson());
}

// Queues the given keynotes for storage, in the file if there is one and otherwise in the cloud
// record. applyServiceDocument calls this overload directly with the JSON it has just loaded, so
// the checks are repeated here. The outcome arrives later through saveProblem and saveFinished.
void PresentationSession::saveLocalKeynotes(Json keynotes)
{
    if (isReadOnly() || !m_queue)
        return;
    if (!m_isDisposed)
        markCloudDirtyIfLinked();
    QPointer<PresentationSession> self(this);

    if (m_path) {
        // Shared, not copied, on its way to the worker: a large service's keynotes are megabytes.
        auto save = std::make_shared<const keynote_document_io::KeynotesSave>(
            keynote_document_io::KeynotesSave{std::move(keynotes), m_theme, m_metadata, m_source.isNotesTab});
        // The job holds the path string and the queue itself, because dispose queues the last save
        // and the session may be destroyed before that job runs.
        auto path = m_path;
        auto queue = m_queue;
        QPointer<UiState> ui = m_env.uiState;
        // The document tree shows each document's item count: read it again when that changed.
        int items = 0;
        for (const KeynoteFolder& folder : m_folders)
            items += int(folder.items.size());
        std::function<void()> refresh;
        // The exchange stores the new count and returns the previous one. Going from 5 items to 6
        // sets the callback; staying at 6 leaves it empty, and the completion handler then skips
        // the refresh.
        if (std::exchange(m_listedItemCount, items) != items)
            refresh = m_env.refreshDocumentTree;
        m_queue->enqueue([self, save, path, queue, ui, refresh] {
            // Read when the job starts, not when it is queued: a save ahead of it may have renamed
            // the file, and the old path would then look like a deleted document.
            const QString oldPath = *path;
            return runOnWorker<keynote_document_io::KeynotesSaveResult>(
                [oldPath, save] { return keynote_document_io::saveKeynotes(oldPath, *save); },
                [self, path, queue, ui, oldPath, refresh](keynote_document_io::KeynotesSaveResult result) {
                    // With a new path the refresh is left to followMove below, so the tree is not
                    // read twice for one save.
                    if (result.written && refresh && !result.newPath)
                        refresh();
                    if (!result.written && self) {
                        // Not recreated behind the user's back, but not passed off as saved either.
                        emit self->saveProblem(QStringLiteral("“%1” no longer exists; the changes were not saved.")
                                                   .arg(QFileInfo(oldPath).fileName()));
                    }
                    if (result.problem && self)
                        emit self->saveProblem(*result.problem);
                    // Done before saveFinished is emitted, so that listeners who ask for the file
                    // path then get the new one.
                    if (result.newPath)
                        followMove(self, *path, *queue, ui, oldPath, *result.newPath, refresh);
                    if (self)
                        emit self->saveFinished();
                },
                [self](const WorkerFailure& failure) {
                    qCWarning(lcPresentation).noquote()
                        << "[PresentationSession] Error saving local keynotes: " + failure.detail;
                    if (self) {
                        emit self->saveProblem(QStringLiteral("The document could not be saved: ") + failure.message());
                        emit self->saveFinished();
                    }
                });
        });
        return;
    }
    if (m_source.programId && m_env.saveCloudKeynotes) {
        // Cloud saves of one record go out one at a time too, so the last edit is the last written.
        const QString programId = *m_source.programId;
        auto saveCloud = m_env.saveCloudKeynotes;
        // The JSON is captured by value, so the save still goes out if the tab closes before the
        // job's turn.
        m_queue->enqueue([self, programId, keynotes, saveCloud] {
            QFuture<void> sent = saveCloud(programId, keynotes);
            // A living session is needed to report the outcome but not to send it. The future is
            // returned in either case, as the queue waits for it before the next save.
            if (self) {
                whenDone(
                    self.data(), sent, [self] { emit self->saveFinished(); },
                    [self](std::exception_ptr error) {
                        emit self->saveProblem(QStringLiteral("The service could not be saved to the cloud. ") +
                                               plainReason(error));
                        emit self->saveFinished();
                    });
            }
            return sent;
        });
    }
}

// Saves title, font and the other metadata together with the keynotes. It applies to documents
// with a file; a cloud record is left alone here. The save may also rename the file after its
// title, which is why the result can carry a new path.
void PresentationSession::saveServiceMetadata()
{
    if (!m_path || isReadOnly())
        return;
    // Built now and copied into the job, so it holds the state at the time of the call even if the
    // user edits on while earlier jobs run.
    keynote_document_io::MetadataSave save{buildKeynotesJson(), m_metadata, m_source.isNotesTab};
    QPointer<PresentationSession> self(this);
    auto path = m_path;
    auto queue = m_queue;
    QPointer<UiState> ui = m_env.uiState;
    auto refresh = m_env.refreshDocumentTree;
    m_queue->enqueue([self, save, path, queue, ui, refresh] {
        const QString oldPath = *path;
        return runOnWorker<keynote_document_io::MetadataSaveResult>(
            [oldPath, save] { return keynote_document_io::saveMetadata(oldPath, save); },
            [self, path, queue, ui, refresh, oldPath](keynote_document_io::MetadataSaveResult result) {
                // A refused rename is reported as a problem, yet the handler continues to
                // saveFinished, so code waiting for the end of a save is released in this case
                // too.
                if (result.renameRefused && self)
                    emit self->saveProblem(*result.renameRefused);
                // The refresh callback is used just for a rename here, since a save that keeps the
                // file's name needs no new listing on that account.
                if (result.renamedTo)
                    followMove(self, *path, *queue, ui, oldPath, *result.renamedTo, refresh);
                if (self)
                    emit self->saveFinished();
            },
            [self](const WorkerFailure& failure) {
                qCWarning(lcPresentation).noquote()
                    << "[PresentationSession] Error saving service metadata: " + failure.detail;
                // A failure also ends with saveFinished, after the problem, so listeners get an
                // end signal for each job whose session still exists.
                if (self) {
                    emit self->saveProblem(QStringLiteral("The document could not be saved: ") + failure.message());
                    emit self->saveFinished();
                }
            });
    });
}

// ---- the scripture colour preference ---------------------------------------------------------

void PresentationSession::loadKeynoteSettings()
{
    // Read before the document's config part arrives (the load is asynchronous), so a document
    // that brings its own colour overrides the preference.
    if (!m_env.prefs || !m_env.prefs->contains(scriptureTagColorKey))
        return;
    // Stored as a signed int by this program, as an unsigned ARGB value by older versions: both
    // keep their low 32 bits. Text that is no number leaves the colour alone.
    bool ok = false;
    const qlonglong stored = m_env.prefs->getString(scriptureTagColorKey).trimmed().toLongLong(&ok);
    if (!ok) {
        qCWarning(lcPresentation).noquote()
            << "[PresentationSession] Ignoring unreadable preference " + scriptureTagColorKey;
        return;
    }
    // A negative number widened to 64 bits has its upper half filled with ones, which the mask
    // removes. -16711936 and 4278255360 therefore both give 0xFF00FF00.
    m_theme.scriptureColor = static_cast<quint32>(static_cast<quint64>(stored) & 0xFFFFFFFFu);
    emit changed();
}

void PresentationSession::saveKeynoteSettings()
{
    // As a signed int a colour with the top bit set turns negative: 0xFF00FF00 is stored as
    // -16711936. loadKeynoteSettings reverses this with its mask.
    if (m_env.prefs)
        m_env.prefs->setInt(scriptureTagColorKey, static_cast<int>(m_theme.scriptureColor));
}

} // namespace orbek
