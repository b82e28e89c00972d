/*
 * Shows the catalogue of Bible versions as a collapsible list in which each row has a switch, a
 * download ring or a busy ring. Clicks, filter text and drags on the grip go to the shared
 * BiblePanelModel, and nothing is redrawn in response here: the owner has to call sync() after the
 * model changes. sync() sets the header and, while the section is open, lets rebuildRows compare a
 * text summary of the rows with the last one drawn. Only a difference leads to new row widgets;
 * otherwise just the download rings move.
 */
#include "orbek/widgets/scripture/bible_version_catalog.h"

#include "orbek/services/bible_panel_model.h"
#include "orbek/widgets/scripture/progress_ring.h"
#include "orbek/widgets/scripture/toggle_switch.h"
#include "orbek/widgets/shell/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbek {

// Builds the header and the body once; only the rows inside the scroll area change later. The
// model is held by reference and not owned, so it must live as long as this widget is in use.
BibleVersionCatalog::BibleVersionCatalog(BiblePanelModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("versionCatalog"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    // The header opens and closes the section: download icon, title, then at the right end the
    // refresh icon (only while open) and the chevron.
    m_header = new QPushButton(this);
    m_header->setObjectName(QStringLiteral("versionsHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setMinimumHeight(28);
    m_header->setStyleSheet(QStringLiteral("QPushButton#versionsHeader { background: transparent; border: none; }"));
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(4, 2, 4, 2);
    header->setSpacing(6);
    // Lets clicks on a label fall through to the header button. The label is returned so that it
    // can be made and assigned in one expression.
    const auto passive = [](QLabel* label) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    };
    m_headerIcon = passive(new QLabel(m_header));
    m_headerIcon->setObjectName(QStringLiteral("versionsIcon"));
    auto* title = passive(new QLabel(QStringLiteral("Bible Versions"), m_header));
    title->setObjectName(QStringLiteral("versionsTitle"));
    title->setStyleSheet(QStringLiteral("color: #DDDDDD; font-weight: 600;"));
    // Not made passive like the labels: it takes its own clicks, so refreshing doesn't also close
    // the section.
    m_refresh = new QPushButton(QStringLiteral("\u21BB"), m_header);
    m_refresh->setObjectName(QStringLiteral("versionsRefresh"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setFixedSize(22, 22);
    m_refresh->setStyleSheet(QStringLiteral("QPushButton { color: #AAAAAA; background: transparent; border: none; }"
                                            "QPushButton:hover { color: #CE93D8; }"));
    m_chevron = passive(new QLabel(m_header));
    m_chevron->setObjectName(QStringLiteral("versionsChevron"));
    m_chevron->setStyleSheet(QStringLiteral("color: #AAAAAA;"));
    header->addWidget(m_headerIcon);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_refresh);
    header->addWidget(m_chevron);
    v->addWidget(m_header);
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
    // The grip is a plain widget with no mouse handling of its own, so its events are picked up in
    // eventFilter.
    m_grip->installEventFilter(this);
    body->addWidget(m_grip);
    m_filter = new QLineEdit(m_body);
    m_filter->setObjectName(QStringLiteral("versionFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Search version..."));
    m_filter->addAction(QIcon(SvgIcon::pixmap(QStringLiteral(":/assets/icons/search.svg"), QColor(0xFF888888), 14,
                                              devicePixelRatioF())),
                        QLineEdit::LeadingPosition);
    body->addWidget(m_filter);
    connect(m_filter, &QLineEdit::textChanged, &m_model, &BiblePanelModel::setVersionFilter);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget below makes the scroll area its owner.
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    m_scroll->setWidget(m_rows);
    body->addWidget(m_scroll);
    v->addWidget(m_body);
    // Has to come last, since it touches the header labels, the body and the scroll area.
    sync();
}

// Takes the open state from the model. While closed it stops early, so the rows may be out of date
// until the section opens, when the next sync catches up.
void BibleVersionCatalog::sync()
{
    const bool open = m_model.versionsExpanded();
    // Filled in the accent colour while open, outlined grey while closed.
    m_headerIcon->setText(open ? QStringLiteral("\u2B07") : QStringLiteral("\u21E9"));
    m_headerIcon->setStyleSheet(open ? QStringLiteral("color: #CE93D8; font-size: 14px;")
                                     : QStringLiteral("color: #888888; font-size: 14px;"));
    m_chevron->setText(open ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8"));
    m_refresh->setVisible(open);
    m_body->setVisible(open);
    if (!open)
        return;
    // A maximum and not a fixed height, so the layout may give the list less. The cast drops the
    // fraction: 180.7 becomes 180.
    m_scroll->setMaximumHeight(int(m_model.versionListHeight()));
    rebuildRows();
}

// Draws the list in two steps: sum up what the rows would show as one string, then rebuild only if
// it differs from m_shownState. This keeps rings and switches alive through the many updates of a
// running download.
void BibleVersionCatalog::rebuildRows()
{
    // The rows are rebuilt only when something they show changed.
    QString state = m_model.isCatalogLoading() ? QStringLiteral("loading") : QString();
    const QList<QVariantMap> rows = m_model.filteredCatalog();
    for (const QVariantMap& row : rows) {
        const QString abbreviation = row.value(QStringLiteral("abbreviation")).toString();
        const auto progress = m_model.downloadProgress(BiblePanelModel::rowFileName(row));
        // A version A being downloaded and a stored B give "A:p;B:-s;". The progress is noted only
        // as present, so going from 0.4 to 0.5 leaves the string alone, while A finishing turns
        // its part into "A:-s;" and causes a rebuild. Whatever else a row comes to show needs a
        // mark here, or a change in it alone is not drawn.
        state += abbreviation + QLatin1Char(':') +
                 (progress ? QStringLiteral("p") : QStringLiteral("-")) +
                 (m_model.isDeleting(abbreviation) ? QStringLiteral("d") : QString()) +
                 (m_model.isStored(abbreviation) ? QStringLiteral("s") : QString()) + QLatin1Char(';');
    }
    if (m_model.catalogVersions().isEmpty())
        state += QStringLiteral("empty");
    // The count matters on the first call: a filter that matches nothing can give an empty string,
    // equal to the initial m_shownState. After a build the layout holds at least the final
    // stretch, so it is never empty again.
    if (state == m_shownState && m_rowsLayout->count() > 0) {
        // Only the fractions moved: the rings follow without a rebuild.
        for (auto it = m_rings.begin(); it != m_rings.end(); ++it)
            if (it.value())
                it.value()->setValue(m_model.downloadProgress(it.key()));
        return;
    }
    m_shownState = state;
    // The rings belong to the rows deleted just below, so the map is emptied before the new rows
    // enter theirs.
    m_rings.clear();

    // takeAt hands over the layout item but doesn't delete its widget, so both are deleted. The
    // stretch has no widget, and deleting null does nothing.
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
    // The order decides what wins: loading hides any rows, and the note appears only if the whole
    // catalogue is empty. A filter without matches reaches the last branch with no rows and leaves
    // the list blank.
    if (m_model.isCatalogLoading()) {
        auto* spinner = new ProgressRing(24, m_rows);
        spinner->setObjectName(QStringLiteral("catalogLoading"));
        spinner->setColor(QColor(0xCE, 0x93, 0xD8));
        spinner->setStrokeWidth(2.5);
        m_rowsLayout->addWidget(spinner, 0, Qt::AlignHCenter);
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
            // Cuts the subtitle at 170 pixels with an ellipsis so that a long one can't widen the
            // row; the tooltip keeps the full text.
            subtitle->setText(subtitle->fontMetrics().elidedText(full, Qt::ElideRight, 170));
            subtitle->setToolTip(full);
            texts->addWidget(title);
            texts->addWidget(subtitle);
            h->addLayout(texts, 1);
            // One indicator per row, with a download before a deletion and a deletion before the
            // switch. A busy row has no switch, so it can't be toggled until the work is over.
            const auto progress = m_model.downloadProgress(BiblePanelModel::rowFileName(row));
            if (progress) {
                // Fills with the fraction received; turns while the length is not known.
                auto* ring = new ProgressRing(18, line);
                ring->setObjectName(QStringLiteral("progress"));
                ring->setColor(QColor(0xCE, 0x93, 0xD8));
                ring->setValue(*progress);
                // Keyed by file name, the same key downloadProgress takes, so the shortcut above
                // can update the ring without knowing its row.
                m_rings.insert(BiblePanelModel::rowFileName(row), ring);
                h->addWidget(ring);
            } else if (m_model.isDeleting(abbreviation)) {
                auto* busy = new ProgressRing(14, line);
                busy->setObjectName(QStringLiteral("deleting"));
                busy->setColor(QColor(0x88, 0x88, 0x88));
                busy->setStrokeWidth(1.5);
                h->addWidget(busy);
            } else {
                auto* toggle = new ToggleSwitch(line);
                toggle->setObjectName(QStringLiteral("switch"));
                toggle->setOn(m_model.isStored(abbreviation));
                toggle->setLocked(BiblePanelModel::isBuiltIn(abbreviation));
                // Captures a copy of the row, since the list it came from is gone when the click
                // arrives.
                connect(toggle, &ToggleSwitch::clicked, this, [this, row] { m_model.toggleVersion(row); });
                h->addWidget(toggle);
            }
            m_rowsLayout->addWidget(line);
        }
    }
    // Keeps a short list at the top and takes up the spare space below it.
    m_rowsLayout->addStretch(1);
}

// Turns a drag on the grip into height steps for the model. Each move sends only the distance
// since the last one: pressed at 500, then moved to 490 and 485, it sends -10 and -5. Handled
// events return true and go no further; the rest take the normal path.
bool BibleVersionCatalog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grip) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragging = true;
            // Global coordinates are needed because the grip itself moves as the list changes
            // height, which would distort positions measured within it.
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
