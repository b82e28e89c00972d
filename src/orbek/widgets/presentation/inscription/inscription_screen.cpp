/*
 * Shows the note of the open keynote item with its header, side panel, toolbar, scripture chips,
 * suggestions and footer. State lives in the controllers: buttons call them, their signals lead to
 * refresh(), and refresh() rebuilds most of the surrounding widgets from that state. The editor
 * and the footer labels are kept and only updated. Since a rebuild can start inside the click
 * handler of a button it replaces, old widgets go through deleteLater(). Toolbar, chips and
 * suggestions are inserted by index, so the layouts' order matters.
 */
#include "orbek/widgets/presentation/inscription/inscription_screen.h"

#include "orbek/services/companion/copilot_server.h"
#include "orbek/services/presentation/inscription_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/widgets/presentation/inscription/elided_lines.h"
#include "orbek/widgets/presentation/inscription/inscription_popups.h"
#include "orbek/widgets/presentation/inscription/inscription_side_panel.h"
#include "orbek/widgets/presentation/inscription/note_editor.h"
#include "orbek/widgets/presentation/inscription/note_format_button.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "orbek/widgets/shell/svg_icon.h"
#include "orbek/widgets/shell/toast.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace orbek {

namespace {

// The panel's only two resting widths. The constructor starts at the collapsed one, and
// rebuildSidePanel() moves between them.
constexpr int expandedPanelWidth = 260;
constexpr int collapsedPanelWidth = 40;

// Without a name the text becomes the object name, so changing the caption of such a button also
// changes the name it can be found by.
QPushButton* actionButton(const QString& text, QWidget* parent, const QString& name = {})
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name.isEmpty() ? text : name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: #27272A; color: #D4D4D8; border-radius: 6px; "
                                         "padding: 3px 8px; } QPushButton:hover { background: #3F3F46; }"));
    return button;
}

// The co-pilot's wireless icon; crossed out while the server is stopped.
QIcon wirelessIcon(bool crossed, const QColor& colour, qreal ratio)
{
    QPixmap pixmap = SvgIcon::pixmap(QStringLiteral(":/assets/icons/antenna.svg"), colour, 14, ratio);
    if (crossed) {
        // The stroke runs corner to corner in the icon's 14 px square, 1.5 in from the edges to
        // leave room for the round caps.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(1.5, 1.5), QPointF(12.5, 12.5));
    }
    return QIcon(pixmap);
}

QWidget* separator(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 18);
    line->setStyleSheet(QStringLiteral("background: #3F3F46;"));
    return line;
}

// Turns the mouse wheel's vertical turn into horizontal scrolling.
class WheelToHorizontal : public QObject
{
public:
    using QObject::QObject;
    // Expects to be a child of the scroll area it serves. One notch away from the user is 120, so
    // an offset of 200 becomes 80, and the next notch stops at the minimum. The event is consumed,
    // so nothing behind the strip scrolls as well.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* area = qobject_cast<QScrollArea*>(parent());
        if (!area)
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = area->horizontalScrollBar();
        bar->setValue(std::clamp(bar->value() - wheel->angleDelta().y(), bar->minimum(), bar->maximum()));
        Q_UNUSED(watched);
        return true;
    }
};

// The area takes ownership of content, which may come without a parent but should already have its
// layout. Hidden scroll bars still hold the offset, which the wheel filter and the header's
// rebuild rely on. The filter sits on the viewport because that is where wheel events arrive.
QScrollArea* horizontalStrip(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->installEventFilter(new WheelToHorizontal(area));
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground);
    return area;
}

} // namespace

// Sets up the lasting frame once: either m_message or m_editorScreen is visible, never both after
// a refresh. The session and its controller are held by reference, so they must outlive this
// screen. Header, side panel and m_column start out as containers that the rebuild methods fill.
InscriptionScreen::InscriptionScreen(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_inscription(session.controller<InscriptionController>())
{
    setObjectName(QStringLiteral("inscriptionScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#inscriptionScreen { background: #0B0B0D; } QLabel { color: #D4D4D8; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    outer->addWidget(m_message, 1);

    m_editorScreen = new QWidget(this);
    outer->addWidget(m_editorScreen, 1);
    m_screenLayout = new QVBoxLayout(m_editorScreen);
    m_screenLayout->setContentsMargins(0, 0, 0, 0);
    m_screenLayout->setSpacing(0);

    m_header = new QWidget(m_editorScreen);
    m_header->setObjectName(QStringLiteral("inscriptionHeader"));
    m_headerLayout = new QHBoxLayout(m_header);
    m_headerLayout->setContentsMargins(8, 4, 8, 4);
    m_screenLayout->addWidget(m_header);

    auto* mainRow = new QHBoxLayout;
    mainRow->setSpacing(0);
    m_sidePanel = new QWidget(m_editorScreen);
    m_sidePanel->setFixedWidth(collapsedPanelWidth);
    m_sideLayout = new QVBoxLayout(m_sidePanel);
    m_sideLayout->setContentsMargins(0, 0, 0, 0);
    mainRow->addWidget(m_sidePanel);
    m_column = new QVBoxLayout;
    m_column->setSpacing(0);
    m_editorArea = new QWidget(m_editorScreen);
    auto* areaLayout = new QVBoxLayout(m_editorArea);
    areaLayout->setContentsMargins(10, 10, 10, 10);
    m_editor = new NoteEditor(m_inscription, m_editorArea);
    areaLayout->addWidget(m_editor);
    // The editor area is the first item of m_column here; the toolbar and the scripture strip are
    // later inserted ahead of it at 0 and 1.
    m_column->addWidget(m_editorArea, 1);
    mainRow->addLayout(m_column, 1);
    m_screenLayout->addLayout(mainRow, 1);

    // A child of the editor area but in no layout, so it floats above the editor and
    // placeOverlays() has to position it.
    m_createSlide = new QPushButton(QStringLiteral("＋ Create Slide"), m_editorArea);
    m_createSlide->setObjectName(QStringLiteral("createSlide"));
    m_createSlide->setStyleSheet(QStringLiteral("QPushButton { background: #7C3AED; color: white; border-radius: 8px; "
                                                "padding: 6px 10px; font-weight: 600; }"));
    m_createSlide->hide();
    connect(m_createSlide, &QPushButton::clicked, this, [this] { m_inscription.createSlideFromSelection(); });
    // Installed after m_createSlide exists, because a resize seen by the filter calls
    // placeOverlays(), which uses that button.
    m_editorArea->installEventFilter(this);

    auto* footer = new QWidget(m_editorScreen);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(10, 3, 10, 3);
    m_words = new QLabel(footer);
    m_words->setObjectName(QStringLiteral("wordCount"));
    m_links = new QLabel(footer);
    m_links->setObjectName(QStringLiteral("linkCount"));
    footerLayout->addWidget(m_words);
    footerLayout->addWidget(m_links);
    footerLayout->addStretch(1);
    // The footer must stay the last item, since rebuildSuggestions() inserts just before the end.
    m_screenLayout->addWidget(footer);

    connect(&m_inscription, &InscriptionController::changed, this, &InscriptionScreen::refresh);
    connect(&m_session, &PresentationSession::changed, this, &InscriptionScreen::refresh);
    connect(&m_session, &PresentationSession::slidesChanged, this, &InscriptionScreen::refresh);
    // Typing goes to updateFooter() directly, which only rewrites two labels and rebuilds nothing.
    connect(&m_inscription.note(), &RichNoteController::changed, this, &InscriptionScreen::updateFooter);
    connect(m_editor, &QTextEdit::textChanged, this, &InscriptionScreen::updateFooter);
    connect(&m_inscription, &InscriptionController::notice, this,
            [this](InscriptionController::NoticeKind kind, const QString& text, int milliseconds) {
                showNotice(int(kind), text, milliseconds);
            });
    // Connected only if a server exists at this moment; the pointer is fetched again wherever else
    // it is used.
    if (CoPilotServer* server = m_inscription.coPilot()) {
        // A new suggestion refreshes this screen while it exists (the connection dies with it).
        connect(server, &CoPilotServer::suggestionReceived, this, &InscriptionScreen::refresh);
        connect(server, &CoPilotServer::changed, this, &InscriptionScreen::refresh);
    }
    refresh();
}

// Brings the whole screen in line with the controllers. Calls made here can set off the same
// signals that lead back to this method, so the flag drops any nested call. Every exit has to
// clear it, or the screen would never refresh again. The rebuild methods rely on the test below:
// they use the current item without checking it for null.
void InscriptionScreen::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    // Comes before anything reads the note, so that the state shown belongs to the item that is
    // open now.
    m_inscription.loadOpenItem();
    KeynoteItem* item = m_session.currentItem();
    const bool song = item && item->type == QLatin1String("song");
    if (!item || song) {
        m_editorScreen->hide();
        m_message->show();
        m_message->setText(!item
                               ? QStringLiteral("Select a keynote to view inscription")
                               : QStringLiteral("<div style='font-size:40px;color:#3F3F46'>✎</div>"
                                                "<div>Inscription is available for Notes and Sermons only</div>"
                                                "<div style='font-size:11px;color:#71717A'>Switch to a Note or Sermon "
                                                "keynote to use Inscription</div>"));
        m_refreshing = false;
        return;
    }
    m_message->hide();
    m_editorScreen->show();
    m_editor->setNoteFontSize(m_inscription.noteFontSize());
    m_editor->syncFromController();
    m_editor->setPlaceholderText(item->type == QLatin1String("sermon")
                                     ? QStringLiteral("Write sermon notes, key points, or summaries...")
                                     : QStringLiteral("Add notes for this keynote..."));
    rebuildHeader();
    // A sermon field being typed in keeps its panel (and its focus) while the panel shows the same.
    const QString panelKey = QStringLiteral("%1|%2|%3|%4")
                                 .arg(m_inscription.panelExpanded())
                                 .arg(m_inscription.panelTab(), item->id, item->type);
    QWidget* focus = QApplication::focusWidget();
    const bool typingInPanel = focus && m_sidePanel->isAncestorOf(focus) &&
                               (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus));
    // A rebuild would delete the field that has the focus, so it is skipped while the key stays
    // the same. A different key means different content, and the panel is then rebuilt even during
    // typing.
    if (!typingInPanel || panelKey != m_panelKey) {
        // Compared before the key is overwritten. Only a panel that shows the same thing again
        // gets its scroll offset back.
        const bool samePanel = panelKey == m_panelKey;
        m_panelKey = panelKey;
        rebuildSidePanel(samePanel);
    }
    // The toolbar has to come before the scripture strip: the strip goes in at index 1, which lies
    // between toolbar and editor only when the toolbar already holds index 0.
    rebuildToolbar();
    rebuildScriptureStrip();
    rebuildSuggestions();
    m_createSlide->setVisible(m_inscription.noteHasSelection());
    // The bar is dropped and made anew each time, so it disappears by itself once there is no
    // suggestion or the spell check is off.
    if (m_spellBar) {
        m_spellBar->deleteLater();
        m_spellBar = nullptr;
    }
    if (m_inscription.spellCheckEnabled() && m_inscription.spellSuggestion()) {
        m_spellBar = new QWidget(m_editorArea);
        m_spellBar->setObjectName(QStringLiteral("spellBar"));
        m_spellBar->setAttribute(Qt::WA_StyledBackground);
        m_spellBar->setStyleSheet(QStringLiteral("#spellBar { background: #1C1C1F; border: 1px solid #3F3F46; "
                                                 "border-radius: 8px; }"));
        auto* bar = new QHBoxLayout(m_spellBar);
        bar->setContentsMargins(8, 3, 8, 3);
        bar->addWidget(new QLabel(QStringLiteral("abc✓"), m_spellBar));
        auto* word = new QLabel(m_inscription.spellWord().value_or(QString()), m_spellBar);
        word->setObjectName(QStringLiteral("spellWord"));
        word->setStyleSheet(QStringLiteral("color: #F87171; text-decoration: line-through;"));
        bar->addWidget(word);
        bar->addWidget(new QLabel(QStringLiteral("→"), m_spellBar));
        auto* suggestion = new QLabel(*m_inscription.spellSuggestion(), m_spellBar);
        suggestion->setObjectName(QStringLiteral("spellSuggestion"));
        suggestion->setStyleSheet(QStringLiteral("color: #4ADE80;"));
        bar->addWidget(suggestion);
        auto* accept = actionButton(QStringLiteral("› →"), m_spellBar, QStringLiteral("acceptSpelling"));
        connect(accept, &QPushButton::clicked, this, [this] { m_inscription.acceptSpellSuggestion(); });
        auto* add = actionButton(QStringLiteral("+"), m_spellBar, QStringLiteral("addToDictionary"));
        add->setToolTip(QStringLiteral("Add to dictionary"));
        connect(add, &QPushButton::clicked, this, [this] { m_inscription.addSpellWordToDictionary(); });
        auto* close = actionButton(QStringLiteral("✕"), m_spellBar, QStringLiteral("dismissSpelling"));
        connect(close, &QPushButton::clicked, this, [this] { m_inscription.clearSpellSuggestion(); });
        bar->addWidget(accept);
        bar->addWidget(add);
        bar->addWidget(close);
        // The bar is in no layout, so it must be sized by hand before placeOverlays() reads its
        // height. A child added to a visible parent also stays hidden until show() is called.
        m_spellBar->adjustSize();
        m_spellBar->show();
    }
    placeOverlays();
    updateFooter();
    m_refreshing = false;
}

// Empties the header and fills it again for the current item, which must not be null. The icon and
// name stay fixed at the left, while the actions sit in a strip that scrolls sideways when the
// window is narrow.
void InscriptionScreen::rebuildHeader()
{
    // The action strip keeps its scroll offset through rebuilds.
    const int keptScroll = m_headerStrip ? m_headerStrip->horizontalScrollBar()->value() : 0;
    m_headerStrip = nullptr;
    // The widgets are deleted later because this may run inside the click of one of them; the
    // layout items have no such user and go at once.
    while (QLayoutItem* old = m_headerLayout->takeAt(0)) {
        if (old->widget())
            old->widget()->deleteLater();
        delete old;
    }
    KeynoteItem* item = m_session.currentItem();
    auto* icon = new QLabel(QStringLiteral("🗒"), m_header);
    m_headerLayout->addWidget(icon);
    auto* name = new QLabel(m_header);
    name->setObjectName(QStringLiteral("itemName"));
    name->setMaximumWidth(160);
    name->setText(name->fontMetrics().elidedText(item->name, Qt::ElideRight, 160));
    name->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
    m_headerLayout->addWidget(name);

    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The leading stretch pushes the actions to the right while the strip is wider than they need.
    row->addStretch(1);
    const QString badgeText = InscriptionController::typeBadge(item->type);
    auto* badge = actionButton(badgeText + (item->type == QLatin1String("song") ? QString() : QStringLiteral(" ⇅")),
                               strip, QStringLiteral("typeBadge"));
    const QString badgeColor = item->type == QLatin1String("song")     ? QStringLiteral("#7C3AED")
                               : item->type == QLatin1String("sermon") ? QStringLiteral("#2563EB")
                                                                       : QStringLiteral("#52525B");
    badge->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 3px 8px; }")
            .arg(badgeColor));
    connect(badge, &QPushButton::clicked, this, [this] { m_inscription.toggleItemType(); });
    row->addWidget(badge);
    auto* count = new QLabel(QStringLiteral("%1 slides").arg(item->slides.size()), strip);
    count->setObjectName(QStringLiteral("slideCount"));
    row->addWidget(count);

    if (CoPilotServer* server = m_inscription.coPilot()) {
        const bool running = server->isRunning();
        // While running, the text carries the number of clients and a lock if a password is set,
        // for example "🔒 Co-Pilot ON (2)".
        QString text = running ? QStringLiteral("%1Co-Pilot ON (%2)")
                                     .arg(server->hasPassword() ? QStringLiteral("🔒 ") : QString())
                                     .arg(server->clientCount())
                               : QStringLiteral("Co-Pilot");
        auto* button = actionButton(text, strip, QStringLiteral("coPilot"));
        button->setIcon(wirelessIcon(!running, running ? QColor(0x4A, 0xDE, 0x80) : QColor(0xA1, 0xA1, 0xAA),
                                     devicePixelRatioF()));
        button->setIconSize(QSize(14, 14));
        // Repeats the icon's state as a property, so it can be read without looking at pixels.
        button->setProperty("crossedOut", !running);
        if (running)
            button->setStyleSheet(QStringLiteral("QPushButton { background: rgba(34,197,94,0.15); color: #4ADE80; "
                                                 "border: 1px solid #22C55E; border-radius: 6px; padding: 3px 8px; }"));
        connect(button, &QPushButton::clicked, this, &InscriptionScreen::toggleCoPilot);
        row->addWidget(button);
        if (running) {
            const QString address = server->localIp().value_or(QStringLiteral("—"));
            auto* chip = actionButton(QStringLiteral("%1:%2").arg(address).arg(server->port()), strip,
                                      QStringLiteral("coPilotAddress"));
            chip->setToolTip(QStringLiteral("Copy IP: %1:%2").arg(address).arg(server->port()));
            chip->setFont(QFont(QStringLiteral("monospace"), 8));
            connect(chip, &QPushButton::clicked, this, [address] { QApplication::clipboard()->setText(address); });
            row->addWidget(chip);
        }
    }
    auto* script = actionButton(QStringLiteral("Script"), strip);
    connect(script, &QPushButton::clicked, this, [this] { m_inscription.generateScriptFromSlides(); });
    row->addWidget(script);
    auto* import = actionButton(QStringLiteral("Import"), strip);
    connect(import, &QPushButton::clicked, this, &InscriptionScreen::importFile);
    row->addWidget(import);
    // Copy and Clear are offered only when there is text. The copy handler reads the note when
    // clicked, so it does not depend on the text at the time of this rebuild.
    if (!m_inscription.note().text().isEmpty()) {
        auto* copy = actionButton(QStringLiteral("⧉"), strip, QStringLiteral("copyNote"));
        copy->setToolTip(QStringLiteral("Copy"));
        connect(copy, &QPushButton::clicked, this,
                [this] { QApplication::clipboard()->setText(m_inscription.note().text()); });
        row->addWidget(copy);
        auto* clear = actionButton(QStringLiteral("Clear"), strip);
        connect(clear, &QPushButton::clicked, this, [this] { m_inscription.clearNote(); });
        row->addWidget(clear);
    }
    // The exact comparison of doubles below works because these whole numbers are represented
    // exactly. A size outside this table leaves all three buttons unlit.
    const std::pair<const char*, double> sizes[] = {{"S", 10}, {"M", 11}, {"L", 13}};
    for (const auto& [label, size] : sizes) {
        auto* button = new QPushButton(QString::fromLatin1(label), strip);
        button->setObjectName(QStringLiteral("size_") + QString::fromLatin1(label));
        button->setFixedSize(22, 22);
        const bool on = m_inscription.noteFontSize() == size;
        button->setStyleSheet(
            on ? QStringLiteral("QPushButton { background: #7C3AED; color: white; border-radius: 4px; }")
               : QStringLiteral("QPushButton { background: #27272A; color: #A1A1AA; border-radius: 4px; }"));
        // A structured binding cannot be captured by its plain name in C++17, hence the copy size
        // = size.
        connect(button, &QPushButton::clicked, this, [this, size = size] { m_inscription.setNoteFontSize(size); });
        row->addWidget(button);
    }
    m_headerStrip = horizontalStrip(strip, m_header);
    m_headerStrip->setObjectName(QStringLiteral("headerActions"));
    if (keptScroll > 0) {
        // Restored once the strip is laid out and can scroll that far.
        QScrollBar* bar = m_headerStrip->horizontalScrollBar();
        // The handler needs its own connection in order to end it, but the connection exists only
        // after connect() returns, so both share this holder. With a kept offset of 150, a first
        // maximum of 90 scrolls to 90 and waits; a later maximum of 200 scrolls to 150 and
        // disconnects. The bar is the context object, so the connection ends with it.
        auto restore = std::make_shared<QMetaObject::Connection>();
        *restore = connect(bar, &QScrollBar::rangeChanged, bar, [bar, keptScroll, restore](int, int maximum) {
            bar->setValue(std::min(keptScroll, maximum));
            if (maximum >= keptScroll)
                QObject::disconnect(*restore);
        });
    }
    m_headerLayout->addWidget(m_headerStrip, 1);
}

// Replaces the panel by its expanded or collapsed form for the current item, which must not be
// null. The offset is read from the old panel before it is removed and applied to the new one,
// provided that both have a scroll area named "panelBody".
void InscriptionScreen::rebuildSidePanel(bool keepScroll)
{
    KeynoteItem* item = m_session.currentItem();
    // The same panel drawn again keeps its body's scroll offset.
    int keptScroll = 0;
    if (QLayoutItem* shown = m_sideLayout->itemAt(0); shown && shown->widget() && keepScroll)
        if (auto* body = shown->widget()->findChild<QScrollArea*>(QStringLiteral("panelBody")))
            keptScroll = body->verticalScrollBar()->value();
    while (QLayoutItem* old = m_sideLayout->takeAt(0)) {
        if (old->widget())
            old->widget()->deleteLater();
        delete old;
    }
    const bool expanded = m_inscription.panelExpanded();
    // The two panel classes are unrelated as far as the conditional operator can tell, so one side
    // is cast to their common base to give the expression a type.
    QWidget* content = expanded ? static_cast<QWidget*>(new InscriptionSettingsPanel(
                                      m_inscription, *item, item->type == QLatin1String("sermon"), m_sidePanel))
                                : new CollapsedInscriptionPanel(m_inscription, m_sidePanel);
    m_sideLayout->addWidget(content);
    if (QScrollArea* body = content->findChild<QScrollArea*>(QStringLiteral("panelBody")); body && keptScroll > 0) {
        QScrollBar* bar = body->verticalScrollBar();
        // Tries at once, clamped to the present maximum, and waits for range changes only if that
        // fell short of the kept offset.
        bar->setValue(std::min(keptScroll, bar->maximum()));
        if (keptScroll > bar->maximum()) {
            // Restored once the body is laid out and can scroll that far.
            auto restore = std::make_shared<QMetaObject::Connection>();
            *restore = connect(bar, &QScrollBar::rangeChanged, bar, [bar, keptScroll, restore](int, int maximum) {
                bar->setValue(std::min(keptScroll, maximum));
                if (maximum >= keptScroll)
                    QObject::disconnect(*restore);
            });
        }
    }
    // Animates only when the panel really opens or closes; ordinary refreshes leave the width
    // alone.
    if (expanded != m_panelShownExpanded) {
        m_panelShownExpanded = expanded;
        const int target = expanded ? expandedPanelWidth : collapsedPanelWidth;
        auto* animation = new QPropertyAnimation(m_sidePanel, "minimumWidth", m_sidePanel);
        animation->setDuration(200);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        // Starts from the width on screen and not from a constant, so the movement begins without
        // a jump.
        animation->setStartValue(m_sidePanel->width());
        animation->setEndValue(target);
        // The maximum follows each step of the animated minimum, so the panel stays as good as
        // fixed in width and ends at 260 or 40. Without this the maximum of 40 set in the
        // constructor would remain in place.
        connect(animation, &QPropertyAnimation::valueChanged, m_sidePanel,
                [panel = m_sidePanel](const QVariant& v) { panel->setMaximumWidth(v.toInt()); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Builds the whole row of buttons again, since the lit and disabled states are given to each
// button only at its creation. The note's selection, undo and redo state at this moment decide
// them.
void InscriptionScreen::rebuildToolbar()
{
    if (m_toolbar)
        m_toolbar->deleteLater();
    // The old toolbar may still sit in the column until its deferred deletion, so the new one is
    // inserted in front of it and not appended.
    m_toolbar = new QWidget(m_editorScreen);
    m_toolbar->setObjectName(QStringLiteral("inscriptionToolbar"));
    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(2);
    const RichNoteController& note = m_inscription.note();
    // Creates a button, binds its action and puts it at the end of the row. The button is returned
    // for the one caller that needs it afterwards.
    const auto add = [&](const QString& glyph, const QString& tooltip, std::function<void()> action,
                         bool active = false, bool disabled = false) {
        auto* button = new NoteFormatButton(glyph, tooltip, active, disabled, m_toolbar);
        connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        row->addWidget(button);
        return button;
    };
    // The glyphs are read as UTF-8 because the struck-through S carries a combining character; the
    // tooltips and type names are plain ASCII.
    for (const auto& [glyph, tooltip, type] : {std::tuple{"B", "Bold", "bold"}, std::tuple{"I", "Italic", "italic"},
                                               std::tuple{"S̶", "Strikethrough", "strikethrough"}}) {
        const QString t = QString::fromLatin1(type);
        add(
            QString::fromUtf8(glyph), QString::fromLatin1(tooltip), [this, t] { m_inscription.toggleNoteFormat(t); },
            note.selectionHasFormat(t));
    }
    row->addWidget(separator(m_toolbar));
    add(QStringLiteral("H"), QStringLiteral("Heading"),
        [this] { m_inscription.insertLinePrefix(QStringLiteral("# ")); });
    add(QStringLiteral("•"), QStringLiteral("Bullet List"),
        [this] { m_inscription.insertLinePrefix(QStringLiteral("• ")); });
    add(QStringLiteral("1."), QStringLiteral("Numbered List"),
        [this] { m_inscription.insertLinePrefix(QStringLiteral("1. ")); });
    add(QStringLiteral("―"), QStringLiteral("Divider"),
        [this] { m_inscription.insertAtCursor(QStringLiteral("\n---\n")); });
    row->addWidget(separator(m_toolbar));
    add(QStringLiteral("❝"), QStringLiteral("Quote"), [this] { m_inscription.insertLinePrefix(QStringLiteral("> ")); });
    add(QStringLiteral("☐"), QStringLiteral("Checkbox"),
        [this] { m_inscription.insertLinePrefix(QStringLiteral("☐ ")); });
    row->addWidget(separator(m_toolbar));
    // The picker needs this button as its anchor, and the button exists only after add() returns.
    // So the action is left empty and the real handler is connected afterwards.
    QPushButton* emoji = add(QStringLiteral("☺"), QStringLiteral("Emoji"), [] {});
    connect(emoji, &QPushButton::clicked, this, [this, emoji] {
        // The picker belongs to the window and stays open after this handler ends, so it can
        // outlive the screen. The callback therefore holds a guarded pointer to the controller and
        // not the screen, and does nothing once the controller is gone.
        QPointer<InscriptionController> inscription(&m_inscription);
        EmojiPicker::open(emoji, [inscription](const QString& text) {
            if (inscription)
                inscription->insertAtCursor(text);
        });
    });
    row->addWidget(separator(m_toolbar));
    // The explicit false is the active flag; it has to be written out to reach the disabled flag
    // behind it.
    add(
        QStringLiteral("↶"), QStringLiteral("Undo (Ctrl+Z)"), [this] { m_inscription.undoNote(); }, false,
        !note.canUndo());
    add(
        QStringLiteral("↷"), QStringLiteral("Redo (Ctrl+Y)"), [this] { m_inscription.redoNote(); }, false,
        !note.canRedo());
    row->addWidget(separator(m_toolbar));
    const bool spell = m_inscription.spellCheckEnabled();
    // The handler requests the opposite of the state captured at this build, so it depends on the
    // toolbar being rebuilt after each change of that state.
    add(
        QStringLiteral("✓"), spell ? QStringLiteral("Spell Check ON (→ to accept)") : QStringLiteral("Spell Check OFF"),
        [this, spell] { m_inscription.setSpellCheckEnabled(!spell); }, spell);
    row->addStretch(1);
    m_column->insertWidget(0, m_toolbar);
}

// Shows one chip for each scripture entry of the note. The old strip is removed before the test
// for entries, so a note that loses its last one also loses the strip.
void InscriptionScreen::rebuildScriptureStrip()
{
    if (m_scriptureStrip) {
        m_scriptureStrip->deleteLater();
        m_scriptureStrip = nullptr;
    }
    const StringMap& data = m_inscription.note().scriptureData();
    if (data.empty())
        return;
    auto* chips = new QWidget;
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    row->addWidget(new QLabel(QStringLiteral("📖"), chips));
    for (const auto& [label, text] : data) {
        auto* chip = actionButton(label, chips, QStringLiteral("scriptureChip"));
        // Label and text are copied into the handler, so the chip does not depend on the note's
        // data staying unchanged until it is clicked.
        connect(chip, &QPushButton::clicked, this, [this, label = label, text = text] {
            QPointer<InscriptionController> inscription(&m_inscription);
            // The popup lives on the stack, and exec() runs an event loop in which the controller
            // could go away, so the paste callback checks a guarded pointer.
            ScripturePopup popup(
                label, text,
                [inscription](const QString& pasted) {
                    if (inscription)
                        inscription->insertAtCursor(pasted);
                },
                window());
            popup.exec();
        });
        row->addWidget(chip);
    }
    row->addStretch(1);
    QScrollArea* strip = horizontalStrip(chips, m_editorScreen);
    strip->setFixedHeight(28);
    // The first and last 3 % fade out.
    auto* fade = new QGraphicsOpacityEffect(strip);
    QLinearGradient mask(0, 0, 1, 0);
    // In this mode coordinates run from 0 to 1 across the strip, so the fade scales with it: at a
    // width of 600 it covers 18 px at each end. Black marks the opaque part of the mask; its
    // colour is not painted.
    mask.setCoordinateMode(QGradient::ObjectBoundingMode);
    mask.setColorAt(0.0, Qt::transparent);
    mask.setColorAt(0.03, Qt::black);
    mask.setColorAt(0.97, Qt::black);
    mask.setColorAt(1.0, Qt::transparent);
    fade->setOpacityMask(mask);
    strip->setGraphicsEffect(fade);
    m_scriptureStrip = strip;
    // Index 1 lies directly behind the toolbar that rebuildToolbar() has just put at 0, and so
    // above the editor.
    m_column->insertWidget(1, strip);
}

// Lists the waiting suggestions while the server runs. With no server, a stopped one or no
// suggestions, the old panel is removed and none takes its place.
void InscriptionScreen::rebuildSuggestions()
{
    if (m_suggestions) {
        m_suggestions->deleteLater();
        m_suggestions = nullptr;
    }
    CoPilotServer* server = m_inscription.coPilot();
    if (!server || !server->isRunning() || server->suggestions().isEmpty())
        return;
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(10, 4, 10, 4);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto* bar = new QWidget(list);
    bar->setFixedSize(3, 12);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background: #22C55E; border-radius: 1px;"));
    auto* title = new QLabel(QStringLiteral("Co-Pilot Suggestions (%1)").arg(server->suggestions().size()), list);
    title->setObjectName(QStringLiteral("suggestionsTitle"));
    title->setStyleSheet(QStringLiteral("color: #4ADE80; font-size: 11px; font-weight: 600;"));
    heading->addWidget(bar);
    heading->addWidget(title);
    heading->addStretch(1);
    layout->addLayout(heading);
    for (const CoPilotSuggestionPtr& suggestion : server->suggestions()) {
        auto* rowWidget = new QWidget(list);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(QStringLiteral("👤"), rowWidget));
        // At most two lines, cut with an ellipsis.
        auto* text = new ElidedLinesLabel(suggestion->text, 2, rowWidget);
        text->setObjectName(QStringLiteral("suggestionText"));
        row->addWidget(text, 1);
        auto* accept = actionButton(QStringLiteral("Accept"), rowWidget, QStringLiteral("acceptSuggestion"));
        // The handlers hold the suggestion and not its row number, so suggestions that come or go
        // before the click do not shift the target.
        connect(accept, &QPushButton::clicked, this,
                [this, suggestion] { m_inscription.acceptSuggestion(suggestion); });
        auto* dismiss = actionButton(QStringLiteral("✕"), rowWidget, QStringLiteral("dismissSuggestion"));
        connect(dismiss, &QPushButton::clicked, this,
                [this, suggestion] { m_inscription.dismissSuggestion(suggestion); });
        row->addWidget(accept);
        row->addWidget(dismiss);
        layout->addWidget(rowWidget);
    }
    auto* scroll = new QScrollArea(m_editorScreen);
    scroll->setObjectName(QStringLiteral("suggestionPanel"));
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    // About this height is the most the list may take from the editor; longer lists scroll inside
    // it.
    scroll->setMaximumHeight(120);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #111113; }"));
    scroll->viewport()->setAutoFillBackground(false);
    m_suggestions = scroll;
    // One before the end puts the panel above the footer. With header, main row and footer the
    // index is 2; if the old panel still waits for deletion there are four items and it is 3,
    // which is again just above the footer.
    m_screenLayout->insertWidget(m_screenLayout->count() - 1, scroll);
}

// The words are counted from the controller's note and not from the editor widget. The link count
// is the number of highlights, and its label is hidden at 0 together with its divider.
void InscriptionScreen::updateFooter()
{
    const QString& text = m_inscription.note().text();
    m_words->setText(InscriptionController::wordCountText(text));
    const int links = int(m_inscription.note().highlights().size());
    m_links->setVisible(links > 0);
    m_links->setText(QStringLiteral("│  ") + InscriptionController::linkCountText(links));
}

// Positions the floating widgets by hand. In an area of 600 by 400, a button 110 wide goes to x =
// 474 at the top right, and a spell bar 30 high to y = 360 at the bottom left. They are raised
// because the editor is their sibling and would otherwise be able to cover them.
void InscriptionScreen::placeOverlays()
{
    const QRect area = m_editorArea->rect();
    m_createSlide->adjustSize();
    m_createSlide->move(area.width() - 16 - m_createSlide->width(), 16);
    m_createSlide->raise();
    if (m_spellBar) {
        m_spellBar->move(10, area.height() - 10 - m_spellBar->height());
        m_spellBar->raise();
    }
}

bool InscriptionScreen::eventFilter(QObject* watched, QEvent* event)
{
    // No layout manages the overlays, so each resize of the area has to move them. The event
    // itself is passed on as usual.
    if (watched == m_editorArea && event->type() == QEvent::Resize)
        placeOverlays();
    // A release over the area around the field also checks the selection 50 ms later (the field
    // checks its own releases, with the spell check).
    if (watched == m_editorArea && event->type() == QEvent::MouseButtonRelease) {
        QPointer<InscriptionScreen> self(this);
        QTimer::singleShot(50, this, [self] {
            // The selection is read when the timer fires and not at the release, so it is the
            // state after the click was handled.
            if (self)
                self->m_inscription.setNoteHasSelection(self->m_editor->textCursor().hasSelection());
        });
    }
    return QWidget::eventFilter(watched, event);
}

void InscriptionScreen::showNotice(int kind, const QString& text, int milliseconds)
{
    // Failure is the starting value, so a kind that is neither success nor warning is shown as a
    // failure.
    Toast::Kind look = Toast::Kind::failure;
    if (kind == int(InscriptionController::NoticeKind::success))
        look = Toast::Kind::accent;
    else if (kind == int(InscriptionController::NoticeKind::warning))
        look = Toast::Kind::warning;
    Toast::show(this, look, text, {}, milliseconds);
}

// Stops a running server at once, without a question, and otherwise asks for a password before
// starting.
void InscriptionScreen::toggleCoPilot()
{
    CoPilotServer* server = m_inscription.coPilot();
    if (!server)
        return;
    if (server->isRunning()) {
        m_inscription.stopCoPilot();
        return;
    }
    // The dialog runs its own event loop, in which this screen may be destroyed, so the guard is
    // checked before a member is touched again. The test of password is for a cancelled dialog; an
    // empty string passes and starts the server.
    QPointer<InscriptionScreen> self(this);
    const std::optional<QString> password = CoPilotStartDialog::ask(window());
    if (!password || !self)
        return;
    m_inscription.startCoPilot(*password);
}

void InscriptionScreen::importFile()
{
    if (!m_session.currentItem())
        return;
    FileDialogs& dialogs = FileDialogs::instance();
    // The file dialog is a replaceable function, and while none is set the import does nothing.
    if (!dialogs.openFile)
        return;
    QPointer<InscriptionScreen> self(this);
    const QString path = dialogs.openFile(window(), QStringLiteral("Import to Inscription"),
                                          QStringLiteral("Documents (*.pptx *.pdf *.txt *.md *.docx)"));
    // An empty path means that no file was chosen. The guard covers a screen destroyed while the
    // dialog was open.
    if (path.isEmpty() || !self)
        return;
    m_inscription.importFile(path);
}

// Only stores a factory; a screen is created when the slot is asked for one, with the session and
// parent given then.
void registerInscriptionPanels(PresentationPanels& panels)
{
    panels.set(PresentationPanels::Slot::inscription, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        return new InscriptionScreen(session, parent);
    });
}

} // namespace orbek
