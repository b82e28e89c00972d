#include "orbek/widgets/dialogs/setlist_picker_dialog.h"

#include "orbek/services/planning/setlist_picker_filter.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbek {

namespace {

// One clickable setlist row: tile, name, description and badges; hover lights it in its accent.
class SetlistRow : public QPushButton
{
public:
    SetlistRow(const QString& name, const std::optional<QString>& description, const QStringList& badges,
               const QString& accent, QWidget* parent)
        : QPushButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(56);
        setStyleSheet(QStringLiteral("QPushButton { background: #1A1A1A; border: 1px solid #333333; border-radius: 8px;"
                                     "text-align: left; color: #EEEEEE; }"
                                     "QPushButton:hover { background: #2A2A2A; border-color: %1; color: %1; }")
                          .arg(accent));
        auto* line = new QHBoxLayout(this);
        auto* tile = new QLabel(QString::fromUtf8("\xE2\x99\xAB"), this);
        tile->setFixedSize(40, 40);
        tile->setAlignment(Qt::AlignCenter);
        tile->setStyleSheet(
            QStringLiteral("background: rgba(77,182,172,0.15); color: %1; border-radius: 6px;").arg(accent));
        line->addWidget(tile);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(name, this);
        title->setStyleSheet(QStringLiteral("font-weight: 600; background: transparent;"));
        texts->addWidget(title);
        if (description && !description->isEmpty()) {
            auto* sub = new QLabel(*description, this);
            sub->setStyleSheet(QStringLiteral("color: #888888; background: transparent;"));
            texts->addWidget(sub);
        }
        line->addLayout(texts, 1);
        for (const QString& badge : badges) {
            auto* label = new QLabel(badge, this);
            label->setStyleSheet(QStringLiteral("border: 1px solid #3F3F46; border-radius: 4px; padding: 1px 6px;"
                                                "background: transparent;"));
            line->addWidget(label);
        }
    }
};

} // namespace

SetlistPickerDialog::SetlistPickerDialog(const QList<models::Setlist>& cloudSetlists,
                                         const QList<LocalSetlist>& localSetlists,
                                         const std::optional<QString>& currentUserId, QWidget* parent)
    : QDialog(parent), m_cloud(cloudSetlists), m_local(localSetlists), m_userId(currentUserId)
{
    setWindowTitle(QStringLiteral("Select Setlist"));
    setModal(true);
    resize(450, 500);
    auto* column = new QVBoxLayout(this);
    auto* tabs = new QHBoxLayout;
    m_localTab = new QPushButton(QStringLiteral("My Setlists"), this);
    m_cloudTab = new QPushButton(QStringLiteral("Cloud"), this);
    connect(m_localTab, &QPushButton::clicked, this, [this] { setShowLocal(true); });
    connect(m_cloudTab, &QPushButton::clicked, this, [this] { setShowLocal(false); });
    tabs->addWidget(m_localTab);
    tabs->addWidget(m_cloudTab);
    column->addLayout(tabs);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search setlists..."));
    connect(m_search, &QLineEdit::textChanged, this, &SetlistPickerDialog::setQuery);
    column->addWidget(m_search);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    m_rowBox = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_rowBox);
    scroll->setWidget(m_rowBox);
    column->addWidget(scroll, 1);
    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #71717A;"));
    column->addWidget(m_empty, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    rebuild();
}

void SetlistPickerDialog::setShowLocal(bool local)
{
    m_showLocal = local;
    rebuild();
}

void SetlistPickerDialog::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    rebuild();
}

QStringList SetlistPickerDialog::rowNames() const
{
    return m_names;
}

QString SetlistPickerDialog::emptyText() const
{
    return m_names.isEmpty() ? m_empty->text() : QString();
}

QStringList SetlistPickerDialog::badgesOfRow(int row) const
{
    return m_badges.value(row);
}

void SetlistPickerDialog::rebuild()
{
    const QString teal = QStringLiteral("#4DB6AC");
    const QString primary = QStringLiteral("#FAFAFA");
    m_localTab->setStyleSheet(
        m_showLocal ? QStringLiteral("background: rgba(77,182,172,0.2); color: %1; font-weight: bold;").arg(teal)
                    : QStringLiteral("color: #888888;"));
    m_cloudTab->setStyleSheet(
        !m_showLocal ? QStringLiteral("background: rgba(250,250,250,0.12); color: %1; font-weight: bold;").arg(primary)
                     : QStringLiteral("color: #888888;"));
    while (QLayoutItem* old = m_rows->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    m_names.clear();
    m_badges.clear();
    bool emptyBefore = false;
    if (m_showLocal) {
        emptyBefore = m_local.isEmpty();
        const QList<LocalSetlist> shown = setlist_picker::filter(m_local, m_query);
        for (const LocalSetlist& setlist : shown) {
            const QStringList badges{setlist_picker::songCountText(setlist.songIds.size())};
            auto* row = new SetlistRow(setlist.name, setlist.description, badges, teal, m_rowBox);
            connect(row, &QPushButton::clicked, this, [this, setlist] {
                m_chosen = Choice(setlist);
                accept();
            });
            m_rows->addWidget(row);
            m_names << setlist.name;
            m_badges << badges;
        }
    } else {
        emptyBefore = m_cloud.isEmpty();
        const QList<models::Setlist> shown = setlist_picker::filter(m_cloud, m_query);
        for (const models::Setlist& setlist : shown) {
            QStringList badges{setlist.visibility == QStringLiteral("public") ? QStringLiteral("Public")
                                                                              : QStringLiteral("Private")};
            if (m_userId && setlist.userId == *m_userId)
                badges << QStringLiteral("Mine");
            auto* row = new SetlistRow(setlist.name, setlist.description, badges, primary, m_rowBox);
            connect(row, &QPushButton::clicked, this, [this, setlist] {
                m_chosen = Choice(setlist);
                accept();
            });
            m_rows->addWidget(row);
            m_names << setlist.name;
            m_badges << badges;
        }
    }
    m_rows->addStretch(1);
    m_empty->setText(setlist_picker::emptyText(emptyBefore));
    m_empty->setVisible(m_names.isEmpty());
    m_rowBox->parentWidget()->parentWidget()->setVisible(!m_names.isEmpty());
}

void SetlistPickerDialog::chooseRow(int row)
{
    if (auto* item = m_rows->itemAt(row); item && item->widget())
        static_cast<QPushButton*>(item->widget())->click();
}

std::optional<SetlistPickerDialog::Choice> SetlistPickerDialog::pick(const QList<models::Setlist>& cloudSetlists,
                                                                     const QList<LocalSetlist>& localSetlists,
                                                                     const std::optional<QString>& currentUserId,
                                                                     QWidget* parent)
{
    SetlistPickerDialog dialog(cloudSetlists, localSetlists, currentUserId, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

} // namespace orbek
