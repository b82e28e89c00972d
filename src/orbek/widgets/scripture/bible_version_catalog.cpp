#include "orbek/widgets/scripture/bible_version_catalog.h"

#include "orbek/services/bible_panel_model.h"
#include "orbek/widgets/scripture/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbek {

BibleVersionCatalog::BibleVersionCatalog(BiblePanelModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("versionCatalog"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* header = new QHBoxLayout;
    m_header = new QPushButton(this);
    m_header->setObjectName(QStringLiteral("versionsHeader"));
    m_header->setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; color: #DDDDDD; background: transparent; border: none; padding: 4px; }"));
    m_refresh = new QPushButton(QStringLiteral("\u21BB"), this);
    m_refresh->setObjectName(QStringLiteral("versionsRefresh"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setFlat(true);
    m_refresh->setFixedWidth(24);
    header->addWidget(m_header, 1);
    header->addWidget(m_refresh);
    v->addLayout(header);
    connect(m_header, &QPushButton::clicked, &m_model, &BiblePanelModel::toggleVersionsExpanded);
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model.loadManifest(true); });

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    m_grip = new QWidget(m_body);
    m_grip->setObjectName(QStringLiteral("versionsGrip"));
    m_grip->setFixedHeight(8);
    m_grip->setCursor(Qt::SizeVerCursor);
    m_grip->setStyleSheet(QStringLiteral("background: #2A2A2A; border-radius: 2px; margin: 2px 100px;"));
    m_grip->installEventFilter(this);
    body->addWidget(m_grip);
    m_filter = new QLineEdit(m_body);
    m_filter->setObjectName(QStringLiteral("versionFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Search version..."));
    body->addWidget(m_filter);
    connect(m_filter, &QLineEdit::textChanged, &m_model, &BiblePanelModel::setVersionFilter);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    m_scroll->setWidget(m_rows);
    body->addWidget(m_scroll);
    v->addWidget(m_body);
    sync();
}

void BibleVersionCatalog::sync()
{
    const bool open = m_model.versionsExpanded();
    m_header->setText(QStringLiteral("\u2B07  Bible Versions  ") +
                      (open ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8")));
    m_refresh->setVisible(open);
    m_body->setVisible(open);
    if (!open)
        return;
    m_scroll->setMaximumHeight(int(m_model.versionListHeight()));
    rebuildRows();
}

void BibleVersionCatalog::rebuildRows()
{
    // The rows are rebuilt only when something they show changed.
    QString state = m_model.isCatalogLoading() ? QStringLiteral("loading") : QString();
    const QList<QVariantMap> rows = m_model.filteredCatalog();
    for (const QVariantMap& row : rows) {
        const QString abbreviation = row.value(QStringLiteral("abbreviation")).toString();
        const auto progress = m_model.downloadProgress(BiblePanelModel::rowFileName(row));
        state += abbreviation + QLatin1Char(':') +
                 (progress ? QString::number(*progress, 'f', 2) : QStringLiteral("-")) +
                 (m_model.isDeleting(abbreviation) ? QStringLiteral("d") : QString()) +
                 (m_model.isStored(abbreviation) ? QStringLiteral("s") : QString()) + QLatin1Char(';');
    }
    if (m_model.catalogVersions().isEmpty())
        state += QStringLiteral("empty");
    if (state == m_shownState && m_rowsLayout->count() > 0)
        return;
    m_shownState = state;

    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto note = [&](const QString& text, const QString& name) {
        auto* label = new QLabel(text, m_rows);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #888888; padding: 8px;"));
        m_rowsLayout->addWidget(label);
    };
    if (m_model.isCatalogLoading()) {
        note(QStringLiteral("Loading..."), QStringLiteral("catalogLoading"));
    } else if (m_model.catalogVersions().isEmpty()) {
        note(QStringLiteral("No versions available"), QStringLiteral("catalogEmpty"));
    } else {
        for (const QVariantMap& row : rows) {
            const QString abbreviation = row.value(QStringLiteral("abbreviation")).toString();
            auto* line = new QWidget(m_rows);
            line->setObjectName(QStringLiteral("versionRow_") + abbreviation);
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(4, 2, 4, 2);
            auto* texts = new QVBoxLayout;
            auto* title = new QLabel(abbreviation, line);
            title->setTextFormat(Qt::PlainText);
            title->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
            auto* subtitle = new QLabel(line);
            subtitle->setObjectName(QStringLiteral("subtitle"));
            subtitle->setTextFormat(Qt::PlainText);
            subtitle->setStyleSheet(QStringLiteral("color: #999999; font-size: 10px;"));
            const QString full = BiblePanelModel::rowSubtitle(row);
            subtitle->setText(subtitle->fontMetrics().elidedText(full, Qt::ElideRight, 170));
            subtitle->setToolTip(full);
            texts->addWidget(title);
            texts->addWidget(subtitle);
            h->addLayout(texts, 1);
            const auto progress = m_model.downloadProgress(BiblePanelModel::rowFileName(row));
            if (progress) {
                auto* figure = new QLabel(
                    *progress > 0 ? QStringLiteral("%1%").arg(int(*progress * 100)) : QStringLiteral("\u2026"), line);
                figure->setObjectName(QStringLiteral("progress"));
                figure->setStyleSheet(QStringLiteral("color: #CE93D8;"));
                h->addWidget(figure);
            } else if (m_model.isDeleting(abbreviation)) {
                auto* busy = new QLabel(QStringLiteral("\u2026"), line);
                busy->setObjectName(QStringLiteral("deleting"));
                busy->setStyleSheet(QStringLiteral("color: #888888;"));
                h->addWidget(busy);
            } else {
                auto* toggle = new ToggleSwitch(line);
                toggle->setObjectName(QStringLiteral("switch"));
                toggle->setOn(m_model.isStored(abbreviation));
                toggle->setLocked(BiblePanelModel::isBuiltIn(abbreviation));
                connect(toggle, &ToggleSwitch::clicked, this, [this, row] { m_model.toggleVersion(row); });
                h->addWidget(toggle);
            }
            m_rowsLayout->addWidget(line);
        }
    }
    m_rowsLayout->addStretch(1);
}

bool BibleVersionCatalog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grip) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragging = true;
            m_dragY = static_cast<QMouseEvent*>(event)->globalPosition().y();
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_dragging) {
            const double y = static_cast<QMouseEvent*>(event)->globalPosition().y();
            m_model.dragListHeight(y - m_dragY);
            m_dragY = y;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            m_dragging = false;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orbek
