#pragma once

#include "orbek/models/keynote_folder.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/models/program.h"
#include "orbek/models/zp_file_data.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/document_settings.h"
#include "orbek/services/presentation/lineup_builder.h"
#include "orbek/services/presentation/loaded_document.h"
#include "orbek/utils/section_colors.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace orbek {

class BibleColumnController;
class CanvasMediaService;
class CoPilotServer;
class Clock;
class CanvasSettingsController;
class CloudSaveController;
class CloudState;
class CompanionController;
class ConfigFileController;
class ControllerPanelController;
class ObsWebSocketService;
class CustomFontService;
class DocumentQueue;
class InscriptionController;
class KeynoteImportController;
class KeynotePanelController;
class LiveSlideController;
class LocalSongsState;
class MediaLibraryController;
class MediaPanelState;
class NotesImportController;
class Prefs;
class PreRollController;
class PresentationArtboardHost;
class ProjectorState;
class ReflowController;
class SlideArtboardLink;
class SlideClipboard;
class SlideGridController;
class SlideHistory;
class SlideTagController;
class StreamingPanelController;
class TunoraServer;
class UiState;
class ZpFileData;

// What a presentation tab is opened on.
struct PresentationSource
{
    std::optional<QString> filePath;  // a service or notes document
    std::optional<QString> programId; // a cloud service
    bool isNotesTab = false;
};

// The shared state of one presentation tab: the open document's keynote tree, its theme and
// metadata, the open item, the slide selection and the live slide, and the loading and saving of the
// document. The tab's panels (keynote tree, slide grid, artboard, live control, companion,
// inscription, Bible column) work on it through their own controllers, which the session builds
// with it from its Environment; the widget only draws it, and a session without widgets can do
// everything a user can.
//
// The controllers share events through the session ("slides changed", "selection changed", "live
// slide changed"), never through each other.
//
// A document whose load failed is never saved over: the session turns read-only and says why.
class PresentationSession : public QObject
{
    Q_OBJECT
public:
    // What the session and its controllers need from the rest of the program; tests give their
    // own. Any service may be null: what needs it then does nothing.
    struct Environment
    {
        UiState* uiState = nullptr;
        Prefs* prefs = nullptr;
        CustomFontService* fonts = nullptr;
        ProjectorState* projector = nullptr; // where slides go live
        CanvasMediaService* media = nullptr; // the editor's media players
        MediaPanelState* mediaPanel = nullptr;
        CloudState* cloud = nullptr;
        LocalSongsState* localSongs = nullptr;
        std::function<LineupBuilder::Sources()> lineupSources;
        std::function<std::optional<Program>(const QString& id)> findProgram;
        std::function<QFuture<void>(const QString& programId, const Json& keynotes)> saveCloudKeynotes;
        std::function<void()> refreshDocumentTree;
        std::function<SectionColors()> sectionColors; // the default table when unset
        QString ocrHelperPath;                        // empty: "ocr_helper" beside the running program
        int ocrTimeoutMs = 60000;
        int autoSaveDelayMs = 2000;
        Clock* clock = nullptr;   // timed loops (pre-roll); the real clock when unset
        QString mediaCacheFolder; // media library thumbnails; the program's cache folder when empty
        ObsWebSocketService* obs = nullptr; // the OBS client the streaming panel drives
        CoPilotServer* coPilot = nullptr;   // the co-pilot devices that follow the note
        TunoraServer* tunora = nullptr;     // the companion server; the companion tab broadcasts nothing without
        // Section name to its one-letter shortcut, in the table's order (the companion tab's keys).
        std::function<QList<std::pair<QString, QString>>()> sectionShortcuts;

        SectionColors colors() const { return sectionColors ? sectionColors() : SectionColors::defaults(); }
        QString ocrHelper() const;

        // The program's own services.
        static Environment fromInstances();
    };

    enum class LoadState
    {
        loading,
        loaded,
        failed,
    };

    static inline const QString scriptureTagColorKey = QStringLiteral("scripture_tag_color");

    PresentationSession(PresentationSource source, Environment environment, QObject* parent = nullptr);
    ~PresentationSession() override;

    // Start-up: the keynote load, listeners, the preference and font loads.
    void init();
    // Leaving the tab: the canvas goes into its slide and a final save is queued; nothing fires
    // afterwards. Safe to call twice.
    void dispose();
    bool isDisposed() const { return m_isDisposed; }

    const Environment& environment() const { return m_env; }

    // The session's controller of type T, built with the session. The one way to reach a controller.
    template <typename T> T& controller() const { return *std::get<T*>(m_controllers); }

    // ---- source and load
    const PresentationSource& source() const { return m_source; }
    std::optional<QString> filePath() const;
    bool isNotesTab() const { return m_source.isNotesTab; }
    LoadState loadState() const { return m_loadState; }
    const QString& loadError() const { return m_loadError; }
    // Saving is refused until the document loaded, and for good once its load failed.
    bool isReadOnly() const { return m_loadState != LoadState::loaded; }

    // ---- keynote tree
    std::vector<KeynoteFolder>& folders() { return m_folders; }
    const std::vector<KeynoteFolder>& folders() const { return m_folders; }
    SavedVerses& savedVerses() { return m_savedVerses; }
    KeynoteItem* currentItem();
    const std::optional<QString>& currentItemId() const { return m_currentItemId; }
    KeynoteItem* findItem(const QString& id);
    // The first slide with this id in the tree, else among the pre-roll slides.
    SlideData* findSlide(const QString& id);
    // A tap on an item row: opens it and clears the folder, slide and live selection.
    void openItem(const QString& itemId);
    void setCurrentItemId(const std::optional<QString>& id);
    const std::optional<QString>& selectedFolderId() const { return m_selectedFolderId; }
    void setSelectedFolderId(const std::optional<QString>& id);

    // ---- slide selection (shared by the slide grid, live control and the Bible column)
    // The active slide and the selected ones may be changed in place; whoever does so then calls
    // notifySelectionChanged().
    const std::optional<QString>& selectedSlideId() const { return m_selectedSlideId; }
    void setSelectedSlideId(const std::optional<QString>& id) { m_selectedSlideId = id; }
    QSet<QString>& selectedSlideIds() { return m_selectedSlideIds; }
    // The selection becomes this slide alone, which also becomes the active slide.
    void selectOnlySlide(const QString& slideId);
    // The selection becomes ids; the active slide becomes active.
    void setSlideSelection(const QSet<QString>& ids, const std::optional<QString>& active);
    void notifySelectionChanged();
    // After the open item's slide list changed (order, slides added or removed, their texts or tags).
    void notifySlidesChanged();
    // Both at once (a slide added or deleted), with one changed().
    void notifySlidesAndSelectionChanged();
    // Anything else the tab shows changed.
    void notifyChanged() { emit changed(); }

    const std::optional<QString>& liveSlideId() const { return m_liveSlideId; }
    // The slide that went live; announced even when it was live already (it was sent again).
    void setLiveSlideId(const std::optional<QString>& id);
    bool autoLive() const { return m_autoLive; }
    void setAutoLive(bool on);

    // ---- document settings
    DocumentMetadata& metadata() { return m_metadata; }
    const DocumentMetadata& metadata() const { return m_metadata; }
    DocumentTheme& theme() { return m_theme; }
    const DocumentTheme& theme() const { return m_theme; }
    CloudLink& cloudLink() { return m_cloudLink; }
    bool cloudDirty() const { return m_cloudDirty; }
    void setCloudDirty(bool dirty);
    bool hasScheduleConflict() const { return m_hasScheduleConflict; }
    void setHasScheduleConflict(bool conflict);

    // ---- layout state of the tab
    int bottomTabIndex() const { return m_bottomTabIndex; }
    void setBottomTabIndex(int index);
    // ["Artboard", "Inscription"] for notes, with "Tunora" for every other tab.
    QStringList bottomTabs() const;
    double bottomAreaRatio() const { return m_bottomAreaRatio; }
    void setBottomAreaRatio(double ratio);
    bool keynotePanelExpanded() const { return m_keynotePanelExpanded; }
    void setKeynotePanelExpanded(bool expanded);
    bool bibleColumnExpanded() const { return m_bibleColumnExpanded; }
    void setBibleColumnExpanded(bool expanded);
    bool isSpaceHeld() const { return m_isSpaceHeld; }
    void setSpaceHeld(bool held);

    // ---- saving
    // Every completed edit ends here: a 2 s debounce, then the canvas and the keynotes are saved.
    void triggerAutoSave();
    bool autoSavePending() const { return m_autoSaveTimer.isActive(); }
    // Saves now: the document file (serialised with every other read and write of it) or the
    // cloud service record.
    void saveLocalKeynotes();
    // The same, with the keynotes' stored form already built (on the worker that opened the document).
    void saveLocalKeynotes(Json keynotes);
    // Metadata and keynotes, then the file is renamed to its title when that name is free.
    void saveServiceMetadata();
    // Saves a pending auto-save now (used when the program quits).
    void flushAutoSave();
    void saveKeynoteSettings();
    // The keynotes JSON of the tree as it is now.
    Json buildKeynotesJson() const;

    // ---- the slide open on the artboard
    ArtboardCanvas& canvas() { return *m_canvas; }
    // Writes the artboard back into the slide open on it.
    void saveCanvasToSlide();

    // ---- resync with the planning tab
    void syncLineupFromFile();

    // A slide made from scripture goes into the note as a linked highlight: whoever keeps the
    // note (the inscription) takes noteLinkRequested() and writes it, before the auto-save runs.
    void linkSlideIntoNote(const QString& slideId) { emit noteLinkRequested(slideId); }

signals:
    // Anything the tab shows changed: rebuild. Not emitted for a selection or live change alone
    // (the signals below), nor for changes of the live output, which the tab's views of it follow
    // on ProjectorState themselves.
    void changed();
    // The slide selection or the active slide changed.
    void selectionChanged();
    // The open item's slide list changed.
    void slidesChanged();
    // A slide went live (liveSlideId changed or the live slide was sent again).
    void liveSlideChanged();
    // The document finished loading (or failed: see loadState()).
    void loadFinished();
    // A save of this tab finished (written or not), for whoever waits on it.
    void saveFinished();
    // The document now lives at another path (legacy extension or renamed to its title).
    void filePathChanged(const QString& path);
    // A save failed, or did not do all it was asked (the file kept its name): for a toast. Also
    // emitted after dispose, for whoever still listens.
    void saveProblem(const QString& message);
    // A new slide of the open item is to be linked into its note (see linkSlideIntoNote()).
    void noteLinkRequested(const QString& slideId);

private:
    void buildControllers();
    void initKeynotes();
    void loadCloudProgram();
    void loadLocalKeynotes();
    void loadLocalNotesKeynotes();
    using Apply = std::function<void(PresentationSession&, LoadedDocument)>;
    // Reads the document and its keynotes (as source) on a worker, behind the document's queue,
    // and hands them to apply; a missing file or a read or apply error fails the load with errorPrefix.
    void loadDocument(const QString& errorPrefix, KeynoteSource source, Apply apply);
    void applyServiceDocument(LoadedDocument loaded);
    void applyNotesDocument(LoadedDocument loaded);
    // detail goes to the log after logPrefix; the tab shows userMessage.
    void failLoad(const QString& logPrefix, const QString& detail, const QString& userMessage);
    void loadKeynoteSettings();
    void onServiceChanged();
    void markCloudDirtyIfLinked();
    LineupBuilder lineupBuilder() const;
    QString baseName() const;

    PresentationSource m_source;
    Environment m_env;
    std::shared_ptr<DocumentQueue> m_queue;
    // Shared with queued saves so a save that runs after a rename writes to the new path.
    std::shared_ptr<QString> m_path;

    LoadState m_loadState = LoadState::loading;
    QString m_loadError;
    bool m_initialised = false;
    bool m_isDisposed = false;

    std::vector<KeynoteFolder> m_folders;
    SavedVerses m_savedVerses;
    std::optional<QString> m_currentItemId;
    std::optional<QString> m_selectedFolderId;
    std::optional<QString> m_selectedSlideId;
    QSet<QString> m_selectedSlideIds;
    std::optional<QString> m_liveSlideId;
    int m_listedItemCount = -1; // keynote items at the last local save, -1 before the first
    bool m_autoLive = true;

    DocumentMetadata m_metadata;
    DocumentTheme m_theme;
    CloudLink m_cloudLink;
    bool m_cloudDirty = false;
    bool m_hasScheduleConflict = false;
    int m_lastServiceRevision = 0;

    int m_bottomTabIndex = 0;
    double m_bottomAreaRatio = 0.55;
    bool m_keynotePanelExpanded = true;
    bool m_bibleColumnExpanded = true;
    bool m_isSpaceHeld = false;

    QTimer m_autoSaveTimer;
    ArtboardCanvas* m_canvas;
    // Children of the session, so they live and die with it.
    std::tuple<SlideArtboardLink*, SlideHistory*, SlideGridController*, SlideClipboard*, SlideTagController*,
               LiveSlideController*, KeynotePanelController*, KeynoteImportController*, NotesImportController*,
               CloudSaveController*, ConfigFileController*, ReflowController*, CanvasSettingsController*,
               PresentationArtboardHost*, PreRollController*, ControllerPanelController*, MediaLibraryController*,
               StreamingPanelController*, InscriptionController*, CompanionController*,
               BibleColumnController*>
        m_controllers{};
};

// The session's document path when a queued job starts (a rename queued before the job has moved
// the file by then), or the fallback once the session is gone.
QString documentPathNow(const QPointer<PresentationSession>& session, const QString& fallback);

} // namespace orbek
