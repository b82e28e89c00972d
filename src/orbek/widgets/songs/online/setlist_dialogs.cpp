#include "orbek/widgets/songs/online/setlist_dialogs.h"

#include "orbek/widgets/songs/online/online_ui.h"
#include <QRegularExpression>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orbek {

using namespace online_ui;

SetlistFormDialog::SetlistFormDialog(const std::optional<models::Setlist>& setlist, QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(this)), m_description(new QPlainTextEdit(this)),
      m_confirm(new QPushButton(setlist ? QStringLiteral("Save") : QStringLiteral("Create"), this)),
      m_private(new QPushButton(QStringLiteral("\U0001F512 Private\nOnly you"), this)),
      m_public(new QPushButton(QStringLiteral("\U0001F310 Public\nEveryone in org"), this))
{
    setObjectName("setlistFormDialog");
    const QString title = setlist ? QStringLiteral("Edit Setlist") : QStringLiteral("Create Setlist");
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->addWidget(text(title, this, 16, 600));
    m_name->setObjectName("setlistName");
    m_name->setPlaceholderText(QStringLiteral("Setlist name"));
    column->addWidget(m_name);
    m_description->setObjectName("setlistDescription");
    m_description->setPlaceholderText(QStringLiteral("Description (optional)"));
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 2 + 14);
    column->addWidget(m_description);
    column->addWidget(text(QStringLiteral("Visibility"), this, 13, 600));
    auto* options = new QHBoxLayout;
    m_private->setObjectName("visibilityPrivate");
    m_public->setObjectName("visibilityPublic");
    for (QPushButton* option : {m_private, m_public}) {
        option->setCheckable(true);
        option->setMinimumHeight(56);
        options->addWidget(option, 1);
    }
    connect(m_private, &QPushButton::clicked, this, [this] { setVisibility(QStringLiteral("private")); });
    connect(m_public, &QPushButton::clicked, this, [this] { setVisibility(QStringLiteral("public")); });
    column->addLayout(options);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_confirm->setObjectName("confirmSetlist");
    m_confirm->setProperty("primary", true);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (name().isEmpty())
            return; // a blank name blocks without a message
        if (onConfirm)
            onConfirm();
    });
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    if (setlist) {
        m_name->setText(setlist->name);
        m_description->setPlainText(setlist->description.value_or(QString()));
        setVisibility(setlist->visibility);
    } else {
        setVisibility(QStringLiteral("private"));
    }
}

void SetlistFormDialog::setVisibility(const QString& visibility)
{
    m_visibility = visibility == QLatin1String("public") ? visibility : QStringLiteral("private");
    const bool isPublic = m_visibility == QLatin1String("public");
    m_public->setChecked(isPublic);
    m_private->setChecked(!isPublic);
    const char* chosen = "border: 2px solid #FAFAFA; background: rgba(250,250,250,20); font-weight: 600;";
    const char* plain = "border: 1px solid #27272A;";
    m_public->setStyleSheet(QString::fromLatin1(isPublic ? chosen : plain));
    m_private->setStyleSheet(QString::fromLatin1(isPublic ? plain : chosen));
}

QString SetlistFormDialog::name() const
{
    return m_name->text().trimmed();
}

std::optional<QString> SetlistFormDialog::description() const
{
    const QString text = m_description->toPlainText().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// --- add songs ------------------------------------------------------------------------------------

namespace {

enum Role
{
    IdRole = Qt::UserRole + 1,
    SubRowRole,
};

} // namespace

CloudAddSongsDialog::CloudAddSongsDialog(const QList<models::Song>& library, const QStringList& idsInSetlist,
                                         QWidget* parent)
    : QDialog(parent), m_all(library), m_inSetlist(idsInSetlist.begin(), idsInSetlist.end()),
      m_search(new QLineEdit(this)), m_list(new QListWidget(this)), m_count(new QLabel(this)),
      m_add(new QPushButton(this))
{
    setObjectName("addSongsDialog");
    setWindowTitle(QStringLiteral("Add Songs"));
    setModal(true);
    for (const models::Song& s : m_all) {
        if (!s.parentSongId && !m_inSetlist.contains(s.id))
            m_offered << s;
    }
    auto* column = new QVBoxLayout(this);
    column->addWidget(text(QStringLiteral("Add Songs"), this, 16, 600));
    auto* content = new QWidget(this);
    content->setFixedSize(500, 400);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    m_search->setObjectName("addSongsSearch");
    m_search->setPlaceholderText(QStringLiteral("Search songs..."));
    body->addWidget(m_search);
    m_list->setObjectName("addSongsList");
    body->addWidget(m_list, 1);
    m_count->setObjectName("selectedCount");
    body->addWidget(m_count);
    column->addWidget(content);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_add->setObjectName("addSelected");
    m_add->setProperty("primary", true);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    connect(m_search, &QLineEdit::textChanged, this, &CloudAddSongsDialog::rebuild);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString id = item->data(IdRole).toString();
        if (item->data(SubRowRole).toBool())
            tapSubRow(id);
        else
            tapEntry(id);
    });
    rebuild();
    m_search->setFocus();
}

QList<models::Song> CloudAddSongsDialog::versionsOf(const QString& id) const
{
    QList<models::Song> out;
    for (const models::Song& s : m_all) {
        if (s.parentSongId == id && !m_inSetlist.contains(s.id))
            out << s;
    }
    return out;
}

void CloudAddSongsDialog::tapEntry(const QString& songId)
{
    if (!versionsOf(songId).isEmpty()) {
        if (m_expanded.contains(songId))
            m_expanded.remove(songId);
        else
            m_expanded.insert(songId);
    } else {
        tapSubRow(songId);
        return;
    }
    rebuild();
}

void CloudAddSongsDialog::tapSubRow(const QString& songId)
{
    if (m_selected.contains(songId))
        m_selected.removeAll(songId);
    else
        m_selected << songId;
    rebuild();
}

void CloudAddSongsDialog::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

void CloudAddSongsDialog::rebuild()
{
    m_list->clear();
    QStringList pieces;
    for (const QString& piece : m_search->text().toLower().split(QRegularExpression(QStringLiteral("\\s+")))) {
        if (!piece.isEmpty())
            pieces << piece;
    }
    int shown = 0;
    for (const models::Song& s : m_offered) {
        const QString haystack = (s.title + QLatin1Char(' ') + s.artist).toLower();
        bool keep = true;
        for (const QString& piece : pieces)
            keep = keep && haystack.contains(piece);
        if (!keep)
            continue;
        ++shown;
        const QList<models::Song> versions = versionsOf(s.id);
        QString mark;
        QString right;
        if (!versions.isEmpty()) {
            mark = m_expanded.contains(s.id) ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8");
            right = QString::number(versions.size() + 1) + QStringLiteral(" versions");
        } else {
            mark = m_selected.contains(s.id) ? QStringLiteral("\u2714") : QStringLiteral("\u25CB");
            right = s.key;
        }
        auto* item = new QListWidgetItem(mark + QStringLiteral("  ") + s.title + QStringLiteral(" \u2014 ") + s.artist +
                                             (right.isEmpty() ? QString() : QStringLiteral("   [") + right + ']'),
                                         m_list);
        item->setData(IdRole, s.id);
        item->setData(Qt::AccessibleTextRole, s.title);
        if (m_selected.contains(s.id) && versions.isEmpty())
            item->setBackground(QColor(250, 250, 250, 30));
        if (!versions.isEmpty() && m_expanded.contains(s.id)) {
            auto sub = [&](const models::Song& song, const QString& label) {
                const bool chosen = m_selected.contains(song.id);
                auto* row =
                    new QListWidgetItem(QStringLiteral("    \u2502 ") +
                                            (chosen ? QStringLiteral("\u2714 ") : QStringLiteral("\u25CB ")) + label,
                                        m_list);
                row->setData(IdRole, song.id);
                row->setData(SubRowRole, true);
                row->setData(Qt::AccessibleTextRole, QStringLiteral("  ") + label);
                if (chosen) {
                    QFont bold = row->font();
                    bold.setBold(true);
                    row->setFont(bold);
                    row->setBackground(QColor(250, 250, 250, 30));
                }
            };
            sub(s, QStringLiteral("Original (") + s.key + QLatin1Char(')'));
            for (const models::Song& v : versions)
                sub(v, v.versionName.value_or(QStringLiteral("Version")) + QStringLiteral(" (") + v.key + ')');
        }
    }
    if (shown == 0) {
        auto* none = new QListWidgetItem(QStringLiteral("No songs available"), m_list);
        none->setFlags(Qt::NoItemFlags);
        none->setTextAlignment(Qt::AlignCenter);
        none->setData(Qt::AccessibleTextRole, QStringLiteral("No songs available"));
    }
    const int n = int(m_selected.size());
    m_count->setVisible(n > 0);
    m_count->setText(QString::number(n) + (n == 1 ? QStringLiteral(" song") : QStringLiteral(" songs")) +
                     QStringLiteral(" selected"));
    m_add->setText(n > 0 ? QStringLiteral("Add (") + QString::number(n) + ')' : QStringLiteral("Add "));
    m_add->setEnabled(n > 0 && !m_busy);
}

QStringList CloudAddSongsDialog::shownLines() const
{
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        lines << m_list->item(i)->data(Qt::AccessibleTextRole).toString();
    return lines;
}

} // namespace orbek
