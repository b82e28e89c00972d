#pragma once

#include "models/song.h"
#include "orbek/widgets/songs/online/online_context.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orbek {

class CardPicture;
class PictureBanner;
class SongSheet;

// The page of one song of the online library: a header (picture, title, artist, facts, the selector
// among the song's versions, "New Version", "Copy", "Edit", "Delete") over the song sheet. Editing
// actions are offered to library administrators; the backend decides what they may change.
class SongDetailView : public QWidget
{
    Q_OBJECT
public:
    SongDetailView(OnlineContext context, const models::Song& song, std::function<void()> onBack,
                   QWidget* parent = nullptr);

    const models::Song& song() const { return m_song; }
    const std::optional<models::Song>& rootSong() const { return m_rootSong; }
    const QList<models::Song>& versions() const { return m_versions; }
    bool isLoadingVersions() const { return m_isLoadingVersions; }
    SongSheet* sheet() const { return m_sheet; }
    QComboBox* versionSelector() const { return m_selector; }
    // The header's badges as shown ("Key: G", "BPM: 72", ...).
    QStringList badgeTexts() const;

    // What the back button and the end of a delete call.
    void setBackHandler(std::function<void()> onBack) { m_onBack = std::move(onBack); }

    void switchToVersion(const models::Song& song);
    void copyLyrics();
    void createVersion();
    void editSong();
    void deleteSong();

signals:
    void versionsLoaded();

private:
    void fetchVersions();
    void rebuildHeader();
    void rebuildSelector();

    OnlineContext m_context;
    models::Song m_song;
    std::function<void()> m_onBack;
    std::optional<models::Song> m_rootSong;
    QList<models::Song> m_versions;
    bool m_isLoadingVersions = true;
    quint64 m_fetchGeneration = 0;

    PictureBanner* m_header;
    QHBoxLayout* m_headerRow;
    QComboBox* m_selector = nullptr;
    QPointer<QWidget> m_headerTexts;
    SongSheet* m_sheet;
};

} // namespace orbek
