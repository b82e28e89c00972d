#include "orbek/widgets/dialogs/song_configuration_dialog.h"

#include "orbek/widgets/dialogs/dialog_barrier.h"

#include "common/log_categories.h"
#include "core/backend_error.h"
#include "core/repositories/service_repository.h"
#include "orbek/services/future_watch.h"
#include "orbek/utils/list_reorder.h"
#include "orbek/utils/song_configuration.h"
#include "orbek/widgets/planning/plan_row_list.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

QWidget* metadataItem(const QString& label, QLabel* value, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 16, 0);
    auto* caption = new QLabel(label, box);
    caption->setStyleSheet(QStringLiteral("color: #71717A; font-size: 11px;"));
    column->addWidget(caption);
    value->setParent(box);
    value->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column->addWidget(value);
    return box;
}

} // namespace

SongConfigurationDialog::SongConfigurationDialog(const models::Song& song,
                                                 const std::optional<QString>& worshipLeaderId,
                                                 const ServiceRepository* history, QWidget* parent)
    : QDialog(parent), m_song(song)
{
    setWindowTitle(song.title);
    setModal(true);
    resize(750, 600);
    setStyleSheet(QStringLiteral("QDialog { background: #09090B; border: 1px solid #27272A; border-radius: 12px; }"));
    m_selectedKey = song.key.isEmpty() ? QStringLiteral("C") : song.key;
    m_available = song_configuration::availableSections(song.content);
    m_sequence = song_configuration::parseSequence(song.sequence, m_available);

    auto* panes = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* title = new QLabel(song.title, this);
    title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    auto* artist = new QLabel(song.artist, this);
    artist->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    left->addWidget(title);
    left->addWidget(artist);
    auto* meta = new QHBoxLayout;
    m_keyValue = new QLabel(this);
    meta->addWidget(metadataItem(QStringLiteral("Key"), m_keyValue, this));
    if (song.bpm)
        meta->addWidget(metadataItem(QStringLiteral("BPM"), new QLabel(QString::number(*song.bpm)), this));
    if (song.timeSignature)
        meta->addWidget(metadataItem(QStringLiteral("Time"), new QLabel(*song.timeSignature), this));
    meta->addStretch(1);
    left->addLayout(meta);
    auto* transposeRow = new QHBoxLayout;
    transposeRow->addWidget(new QLabel(QStringLiteral("Transpose"), this));
    auto* down = new QToolButton(this);
    down->setText(QStringLiteral("\u2212"));
    connect(down, &QToolButton::clicked, this, [this] { transpose(-1); });
    auto* up = new QToolButton(this);
    up->setText(QStringLiteral("+"));
    connect(up, &QToolButton::clicked, this, [this] { transpose(1); });
    transposeRow->addWidget(down);
    transposeRow->addWidget(new QLabel(QStringLiteral("\u2022"), this));
    transposeRow->addWidget(up);
    transposeRow->addStretch(1);
    left->addLayout(transposeRow);
    m_preview = new QLabel(song_configuration::displayContent(song.content), this);
    m_preview->setWordWrap(true);
    m_preview->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_preview->setStyleSheet(QStringLiteral("color: #D4D4D8; font-size: 12px; line-height: 150%;"));
    auto* previewScroll = new QScrollArea(this);
    previewScroll->setWidgetResizable(true);
    previewScroll->setWidget(m_preview);
    left->addWidget(previewScroll, 1);
    panes->addLayout(left, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    panes->addWidget(line);

    auto* right = new QVBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Sequence"), this);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    right->addWidget(heading);
    m_sequenceList =
        new PlanRowList(QStringLiteral("sequence"), QStringLiteral("No sequence yet\nAdd sections from below"), this);
    connect(m_sequenceList, &PlanRowList::moved, this, &SongConfigurationDialog::moveEntry);
    right->addWidget(m_sequenceList, 1);
    right->addWidget(new QLabel(QStringLiteral("Available Sections"), this));
    auto* sections = new QGridLayout;
    for (int i = 0; i < m_available.size(); ++i) {
        auto* button = new QPushButton(m_available.at(i), this);
        const QString name = m_available.at(i);
        connect(button, &QPushButton::clicked, this, [this, name] { addSection(name); });
        sections->addWidget(button, i / 3, i % 3);
    }
    right->addLayout(sections);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* add = new QPushButton(QStringLiteral("Add Song"), this);
    add->setDefault(true);
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(cancel);
    actions->addWidget(add);
    right->addLayout(actions);
    panes->addLayout(right, 1);
    refresh();

    // Earlier uses of the song under this leader: asked for, not shown; a failure is only logged.
    if (history && worshipLeaderId && !song.id.isEmpty()) {
        whenDone(
            this, history->getSongUsageHistory(song.id, *worshipLeaderId),
            [](const QList<Json>& uses) {
                qCDebug(lcCloud).noquote() << "[Planning] DEBUG: song history entries: " + QString::number(uses.size());
            },
            [](std::exception_ptr error) {
                qCWarning(lcCloud).noquote() << "[Planning] Error loading history: " + describe(error);
            });
    }
}

QString SongConfigurationDialog::previewText() const
{
    return m_preview->text();
}

void SongConfigurationDialog::transpose(int step)
{
    // Only the key's name changes; the preview is not transposed.
    m_selectedKey = song_configuration::stepKey(m_selectedKey, step);
    refresh();
}

void SongConfigurationDialog::addSection(const QString& name)
{
    m_sequence.append(name);
    refresh();
}

void SongConfigurationDialog::removeEntry(int index)
{
    if (index < 0 || index >= m_sequence.size())
        return;
    m_sequence.removeAt(index);
    refresh();
}

void SongConfigurationDialog::moveEntry(int oldIndex, int newIndex)
{
    if (list_reorder::apply(m_sequence, oldIndex, newIndex))
        refresh();
}

QMap<QString, QString> SongConfigurationDialog::result() const
{
    return {{QStringLiteral("key"), m_selectedKey}, {QStringLiteral("sequence"), m_sequence.join(QLatin1Char('|'))}};
}

void SongConfigurationDialog::refresh()
{
    m_keyValue->setText(m_selectedKey);
    QStringList ids;
    for (int i = 0; i < m_sequence.size(); ++i)
        ids << QString::number(i);
    auto text = [this](QWidget* row, int index) {
        if (auto* label = row->findChild<QLabel*>(QStringLiteral("name")))
            label->setText(m_sequence.at(index));
        if (auto* handle = row->findChild<RowDragHandle*>())
            handle->setIndex(index);
    };
    m_sequenceList->sync(
        ids,
        [this, text](int index) {
            auto* row = new QFrame;
            row->setStyleSheet(QStringLiteral("QFrame { background: #18181B; border-radius: 6px; }"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(6, 4, 6, 4);
            auto* handle = new RowDragHandle(QStringLiteral("sequence"), row);
            line->addWidget(handle);
            auto* name = new QLabel(row);
            name->setObjectName(QStringLiteral("name"));
            line->addWidget(name, 1);
            auto* remove = new QToolButton(row);
            remove->setText(QStringLiteral("\u2715"));
            remove->setAutoRaise(true);
            connect(remove, &QToolButton::clicked, this, [this, handle] { removeEntry(handle->index()); });
            line->addWidget(remove);
            text(row, index);
            return row;
        },
        text);
}

std::optional<QMap<QString, QString>> SongConfigurationDialog::configure(const models::Song& song,
                                                                         const std::optional<QString>& worshipLeaderId,
                                                                         const ServiceRepository* history,
                                                                         QWidget* parent)
{
    const DialogBarrier barrier(parent);
    SongConfigurationDialog dialog(song, worshipLeaderId, history, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.result();
}

} // namespace orbek
