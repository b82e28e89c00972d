#pragma once

#include "orbek/models/local_song.h"
#include "orbek/services/presentation/reflow_model.h"
#include "orbek/widgets/songs/songs_library_services.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orbek {

class ModalBackdrop;

// Decides how a local song's lyric lines are cut into slides: the slides as numbered cards, with a
// divider between lines that splits or merges (locked at section starts), the presets "2 per
// slide", "4 per slide" and "Per section", and "Save" / "Reset" which store the song's reflow
// breaks. Emits stored with the record as written; closes after a write or on "Cancel".
class SongReflowDialog : public QDialog
{
    Q_OBJECT
public:
    // The black veil behind the editor while it is shown.
    static constexpr qreal backdropOpacity = 0.85;

    SongReflowDialog(const LocalSong& song, SongsLibraryServices services, QWidget* parent = nullptr);
    ~SongReflowDialog() override;

    // Nothing to reflow: the song has no lyric line.
    static bool hasLines(const LocalSong& song, const SongsLibraryServices& services);

    const ReflowModel& model() const { return m_model; }
    int slideCount() const { return int(m_model.groups().size()); }
    QString countText() const;
    bool offersReset() const;
    // A click on the divider above the line (inverts its start unless a section starts there).
    void clickDivider(int line);
    // "2 per slide", "4 per slide", "Per section".
    void applyPreset(const QString& name);
    void save();
    void reset();

signals:
    void stored(const LocalSong& song);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void write(const LocalSong& song);
    QWidget* divider(int line, QWidget* parent);

    LocalSong m_song;
    SongsLibraryServices m_services;
    ReflowModel m_model;
    bool m_writing = false;
    QLabel* m_count;
    QWidget* m_cards;
    QVBoxLayout* m_cardsLayout;
    QPushButton* m_reset;
    QPointer<ModalBackdrop> m_backdrop;
};

} // namespace orbek
