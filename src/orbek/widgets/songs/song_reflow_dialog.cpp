/*
 * Lets the user decide where a song's lines break into slides and stores the result with the song.
 * All edits go to m_model: a divider click or a preset changes it, and rebuild then draws the
 * cards again from its groups. m_song keeps the record as it was opened, so cancelling simply
 * drops the model. Save and reset each prepare a changed copy of the song and hand it to write,
 * which closes the dialog once the library has stored it. A backdrop lies over the parent while
 * the dialog is visible.
 */
#include "orbek/widgets/songs/song_reflow_dialog.h"

#include "orbek/services/arrangement_service.h"
#include "orbek/services/document_error.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/services/song_reflow.h"
#include "orbek/widgets/songs/library_dialogs.h"
#include "orbek/widgets/songs/modal_backdrop.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbek {

namespace {

// Builds a style sheet colour with an alpha from 0 to 255 that replaces the colour's own:
// 0xFF38BDF8 with 153 gives "rgba(56,189,248,153)", about 60 per cent opaque.
QString rgba(quint32 argb, int alpha)
{
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

// A dialog destroyed while visible no longer reaches this class's hideEvent, since the base
// destructors run after this part is gone. The backdrop is made for the parent and would otherwise
// stay on it.
SongReflowDialog::~SongReflowDialog()
{
    delete m_backdrop;
}

void SongReflowDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the check keeps a second backdrop from being laid over
    // the first.
    if (!m_backdrop)
        m_backdrop = ModalBackdrop::cover(parentWidget(), backdropOpacity);
}

void SongReflowDialog::hideEvent(QHideEvent* event)
{
    delete m_backdrop;
    QDialog::hideEvent(event);
}

// The model starts from the breaks stored with the song, if any, and takes the section colours as
// they are now; later colour changes do not reach an open dialog. rebuild comes last because it
// fills m_count and m_cardsLayout, which have to exist by then.
SongReflowDialog::SongReflowDialog(const LocalSong& song, SongsLibraryServices services, QWidget* parent)
    : QDialog(parent), m_song(song), m_services(services),
      m_model(song_reflow::modelFor(song.content, song.reflowBreaks, services.arrangement.sectionColors()))
{
    setObjectName(QStringLiteral("songReflowDialog"));
    setWindowTitle(QStringLiteral("Reflow Editor"));
    setModal(true);
    setFixedSize(500, 600);
    setStyleSheet(QStringLiteral("#songReflowDialog { background: #141416; border-radius: 12px; }"));
    auto* layout = new QVBoxLayout(this);

    auto* titleBar = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("⇅  Reflow Editor"), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    titleBar->addWidget(title, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("reflowCount"));
    titleBar->addWidget(m_count);
    auto* close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName(QStringLiteral("reflowClose"));
    close->setFlat(true);
    titleBar->addWidget(close);
    layout->addLayout(titleBar);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* hint = new QLabel(
        QStringLiteral("ⓘ  Click dividers to split/merge slides. Section boundaries are always separate."), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 12px;"));
    layout->addWidget(hint);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cards = new QWidget(scroll);
    m_cards->setObjectName(QStringLiteral("reflowCards"));
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setSpacing(0);
    scroll->setWidget(m_cards);
    layout->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    // The button text is also the key that applyPreset compares, so a label changed here has to be
    // changed there as well.
    for (const QString& preset :
         {QStringLiteral("2 per slide"), QStringLiteral("4 per slide"), QStringLiteral("Per section")}) {
        auto* chip = new QPushButton(preset, this);
        chip->setObjectName(QStringLiteral("preset"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #3F3F46; border-radius: 12px;"
                                           " padding: 0 10px; font-size: 11px; }"));
        chip->setFixedHeight(24); // twice the radius, so that the corners are drawn round
        connect(chip, &QPushButton::clicked, this, [this, preset] { applyPreset(preset); });
        footer->addWidget(chip);
    }
    footer->addStretch(1);
    m_reset = new QPushButton(QStringLiteral("Reset"), this);
    m_reset->setObjectName(QStringLiteral("reflowReset"));
    m_reset->setStyleSheet(QStringLiteral("color: #EF4444;"));
    // Decided once, from the stored song: breaks set in this dialog but not yet saved do not bring
    // the button up.
    m_reset->setVisible(offersReset());
    footer->addWidget(m_reset);
    QPushButton* cancel = library_dialogs::outlineButton(QStringLiteral("Cancel"), this);
    QPushButton* saveButton = library_dialogs::primaryButton(QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("reflowSave"));
    footer->addWidget(cancel);
    footer->addWidget(saveButton);
    layout->addLayout(footer);
    connect(m_reset, &QPushButton::clicked, this, &SongReflowDialog::reset);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &SongReflowDialog::save);
    rebuild();
}

// Splits the content with the same section colours the constructor gives the model, and needs no
// dialog state, only the song and the services.
bool SongReflowDialog::hasLines(const LocalSong& song, const SongsLibraryServices& services)
{
    return !song_reflow::linesOf(song.content, services.arrangement.sectionColors()).empty();
}

QString SongReflowDialog::countText() const
{
    return QString::number(slideCount()) + QStringLiteral(" slides");
}

bool SongReflowDialog::offersReset() const
{
    return m_song.reflowBreaks.has_value();
}

// line is the index of the line below the divider. toggle returns false when it changed nothing,
// and the cards are then left standing.
void SongReflowDialog::clickDivider(int line)
{
    if (m_model.toggle(line))
        rebuild();
}

// Replaces the breaks in the model only; nothing is stored before save. A name that matches none
// of the presets leaves the model alone and merely redraws it.
void SongReflowDialog::applyPreset(const QString& name)
{
    if (name == QStringLiteral("2 per slide"))
        m_model.applyPreset(2);
    else if (name == QStringLiteral("4 per slide"))
        m_model.applyPreset(4);
    else if (name == QStringLiteral("Per section"))
        m_model.applyPerSection();
    rebuild();
}

QWidget* SongReflowDialog::divider(int line, QWidget* parent)
{
    const auto& lines = m_model.lines();
    auto* row = new QWidget(parent);
    row->setFixedHeight(22);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 8, 0);
    // A locked boundary gets a label in place of a button, so it has nothing to click. Its left
    // rule takes the colour of the section that ends, the label and right rule that of the one
    // that begins.
    if (m_model.isLocked(line)) {
        const ReflowLine& before = lines[std::size_t(line - 1)];
        const ReflowLine& after = lines[std::size_t(line)];
        auto* left = new QFrame(row);
        left->setFixedHeight(1);
        left->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(before.color, 153)));
        auto* chip = new QLabel(QStringLiteral("🔒 ") + after.label, row);
        chip->setObjectName(QStringLiteral("lockedMarker"));
        chip->setStyleSheet(
            QStringLiteral("color: %1; font-size: 11px; border: 1px solid %2; border-radius: 9px;"
                           " padding: 1px 8px; background: %3;")
                .arg(QColor::fromRgba(after.color).name(), rgba(after.color, 153), rgba(after.color, 38)));
        auto* right = new QFrame(row);
        right->setFixedHeight(1);
        right->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(after.color, 153)));
        layout->addWidget(left, 1);
        layout->addWidget(chip);
        layout->addWidget(right, 1);
        return row;
    }
    // Between two slides the divider is light blue and merges them; inside a slide it is dark grey
    // and splits it there.
    const bool starts = m_model.startsGroup(line);
    const QString colour = starts ? QStringLiteral("#7DD3FC") : QStringLiteral("#52525B");
    const auto rule = [&] {
        auto* frame = new QFrame(row);
        frame->setObjectName(QStringLiteral("dividerLine"));
        frame->setFixedHeight(1);
        frame->setStyleSheet(QStringLiteral("background: %1;").arg(colour));
        return frame;
    };
    auto* toggle = new QPushButton(starts ? QStringLiteral("→←") : QStringLiteral("←→"), row);
    toggle->setObjectName(starts ? QStringLiteral("mergeDivider") : QStringLiteral("splitDivider"));
    toggle->setToolTip(starts ? QStringLiteral("Merge slides") : QStringLiteral("Split slide here"));
    toggle->setProperty("line", line);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 10px; border: 1px solid %1;"
                                         " border-radius: 9px; padding: 1px 8px; background: #141416; }")
                              .arg(colour));
    // Twice the border radius of 9, which gives the button fully round ends.
    toggle->setFixedHeight(18);
    connect(toggle, &QPushButton::clicked, this, [this, line] { clickDivider(line); });
    layout->addWidget(rule(), 1);
    layout->addWidget(toggle);
    layout->addWidget(rule(), 1);
    return row;
}

// Draws all cards again from the model, since one split or merge shifts the numbers of the slides
// after it. It must follow each change of m_model, and it refreshes the slide count too.
void SongReflowDialog::rebuild()
{
    while (QLayoutItem* item = m_cardsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide(); // the click that asked for the rebuild may come from inside it
            widget->deleteLater();
        }
        delete item;
    }
    const auto groups = m_model.groups();
    const auto& lines = m_model.lines();
    m_count->setText(countText());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const ReflowModel::Group& group = groups[g];
        // Between two cards the divider carries the index of the lower card's first line, so
        // clicking it merges that slide into the one above. The first card has none.
        if (g > 0)
            m_cardsLayout->addWidget(divider(group.first, m_cards));
        auto* card = new QFrame(m_cards);
        card->setObjectName(QStringLiteral("slideCard"));
        card->setStyleSheet(QStringLiteral("#slideCard { border: 1px solid #27272A; border-radius: 8px; }"));
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(0, 0, 0, 6);
        cardLayout->setSpacing(2);
        auto* header = new QFrame(card);
        header->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(group.color, 38)));
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(8, 4, 8, 4);
        auto* number = new QLabel(QString::number(g + 1), header);
        number->setFixedSize(20, 20);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; font-size: 11px;")
                                  .arg(QColor::fromRgba(group.color).name()));
        auto* label = new QLabel(group.label.isEmpty() ? QStringLiteral("Slide") : group.label, header);
        label->setObjectName(QStringLiteral("slideLabel"));
        label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgba(group.color).name()));
        auto* count = new QLabel(QString::number(group.count) +
                                     (group.count >= 2 ? QStringLiteral(" lines") : QStringLiteral(" line")),
                                 header);
        count->setObjectName(QStringLiteral("slideLineCount"));
        count->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 11px; background: transparent;"));
        headerLayout->addWidget(number);
        headerLayout->addWidget(label, 1);
        headerLayout->addWidget(count);
        cardLayout->addWidget(header);
        for (int i = group.first; i < group.first + group.count; ++i) {
            auto* text = new QLabel(lines[std::size_t(i)].text, card);
            text->setObjectName(QStringLiteral("slideLine"));
            text->setStyleSheet(QStringLiteral("color: white; padding-left: 10px;"));
            cardLayout->addWidget(text);
            const bool lastOfSlide = i == group.first + group.count - 1;
            if (!lastOfSlide && i + 1 < int(lines.size()))
                cardLayout->addWidget(divider(i + 1, card));
        }
        m_cardsLayout->addWidget(card);
    }
    // Takes up the spare height, so that a few cards stay at the top instead of being spread out.
    // It has no widget, which the clearing loop above allows for.
    m_cardsLayout->addStretch(1);
}

// Stores the song asynchronously and lets only one write run at a time: a second click on Save or
// Reset is ignored until the first has ended. On success stored is emitted before the dialog
// accepts, so listeners have the new record by the time it closes. On failure the dialog stays
// open with its breaks intact, and the cleared flag allows another attempt.
void SongReflowDialog::write(const LocalSong& song)
{
    if (m_writing)
        return;
    m_writing = true;
    whenDone(
        this, m_services.songs.updateSong(song),
        [this, song] {
            m_writing = false;
            emit stored(song);
            accept();
        },
        [this](const std::exception_ptr& error) {
            m_writing = false;
            library_dialogs::showError(this, QStringLiteral("Failed to save song: ") +
                                                 userMessageOf(error, QStringLiteral("unknown error")));
        });
}

// Writes the breaks even when nothing was changed, so a song that had none stored gets those the
// model shows.
void SongReflowDialog::save()
{
    write(m_song.copyWith({.reflowBreaks = m_model.breakIndices()}));
}

// Works on the song as opened and ignores the model, so unsaved divider clicks are not stored.
// Like save, it closes the dialog through write when the library has accepted the record.
void SongReflowDialog::reset()
{
    // A copy cannot clear a field: the breaks are dropped from the record itself.
    LocalSong song = m_song;
    song.reflowBreaks.reset();
    song.updatedAt = QDateTime::currentDateTime();
    write(song);
}

} // namespace orbek
