/*
 * Puts a session's Bible tools on screen: an open column, its narrow closed form, a row of
 * saved-verse chips, and dialogs that ask how to add several verses. The widgets keep almost no
 * verse state of their own. Clicks and model signals go to the session or its
 * BibleColumnController, and the controller's signals come back to rebuild the chips or open a
 * dialog. Both column forms attach the dialogs, so these work whichever form is built first.
 * registerScripturePanels hands the panel slots functions that build the widgets on demand.
 */
#include "orbek/widgets/scripture/bible_column.h"

#include "common/prefs.h"
#include "orbek/services/bible_panel_model.h"
#include "orbek/services/bible_repository.h"
#include "orbek/services/presentation/bible_column_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/scripture_theme_store.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/scripture/bible_panel.h"
#include "orbek/widgets/shell/svg_icon.h"
#include "orbek/widgets/shell/toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace orbek {

namespace {

// Looked up at the moment a dialog opens, so the dialog belongs to the window in use then. It is
// null while no window of the application is active, and the dialog then opens without a parent.
QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

} // namespace

// ---- expanded --------------------------------------------------------------------------------

std::function<BiblePanelModel*(PresentationSession&)>& BibleColumnExpanded::modelFactory()
{
    // Created on the first call and returned by reference, so assigning to the result replaces the
    // factory for columns built afterwards. Columns that already exist keep the model they were
    // given.
    static std::function<BiblePanelModel*(PresentationSession&)> factory = [](PresentationSession&) {
        return new BiblePanelModel(BibleRepository::instance(), Prefs::instance(), ScriptureThemeStore::instance());
    };
    return factory;
}

// The first call fetches the factory and the second runs it for this session. The model has to
// exist before the body runs, because the panel and the connections below use it.
BibleColumnExpanded::BibleColumnExpanded(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_model(modelFactory()(session))
{
    setObjectName(QStringLiteral("bibleColumn"));
    // A QWidget subclass with Q_OBJECT does not paint a style sheet background by itself; without
    // this attribute the fill and the border line would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#bibleColumn { background: #101010; border-left: 1px solid #222222; }"));
    attachBibleDialogs(session);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 6, 6, 6);
    auto* icon = new QLabel(this);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral(":/assets/icons/book_open.svg"), QColor(0xFFCE93D8), 16, 2.0));
    header->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Bible"), this);
    title->setStyleSheet(QStringLiteral("color: #DDDDDD; font-weight: 600;"));
    auto* collapse = new QPushButton(QStringLiteral("\u00BB"), this);
    collapse->setObjectName(QStringLiteral("collapseBible"));
    collapse->setFlat(true);
    collapse->setFixedWidth(24);
    collapse->setToolTip(QStringLiteral("Collapse"));
    header->addWidget(title, 1);
    header->addWidget(collapse);
    v->addLayout(header);
    auto* panel = new BiblePanel(m_model, this);
    v->addWidget(panel, 1);

    auto& column = session.controller<BibleColumnController>();
    // The session is the context object as well as the captured reference, so the connection ends
    // with the session and the lambda cannot run on a destroyed one.
    connect(collapse, &QPushButton::clicked, &session, [&session] { session.setBibleColumnExpanded(false); });
    connect(m_model, &BiblePanelModel::projectRequested, &column,
            [&column](const QString& reference, const QString& text, const ScriptureTheme& theme,
                      const std::vector<ProjectorSlideAhead>& ahead) {
                column.projectVerse(reference, text, theme, ahead);
            });
    connect(m_model, &BiblePanelModel::saveToNoteRequested, &column, &BibleColumnController::saveVerses);
    // Problems are shown here and do not pass through the controller. With this widget as context,
    // no toast is attempted once the column is gone.
    connect(m_model, &BiblePanelModel::problem, this,
            [this](const QString& message) { Toast::show(this, Toast::Kind::failure, message); });
}

// ---- collapsed -------------------------------------------------------------------------------

BibleColumnCollapsed::BibleColumnCollapsed(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("bibleColumnCollapsed"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Bible"));
    attachBibleDialogs(session);
}

void BibleColumnCollapsed::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFF101010));
    p.setPen(QColor(0xFF9E9E9E));
    SvgIcon::paint(p, QStringLiteral(":/assets/icons/book_open.svg"), QRectF(width() / 2.0 - 9, 10, 18, 18),
                   QColor(0xFF9E9E9E));
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    // The origin must move before the rotation; the other way round, the offsets would be applied
    // along the turned axes. In a strip 28 wide the baseline lies at x = 18 and the word runs
    // downwards from y = 40, below the icon, which ends at y = 28.
    p.translate(width() / 2.0 + 4, 40);
    p.rotate(90);
    p.drawText(QPointF(0, 0), QStringLiteral("Bible"));
}

void BibleColumnCollapsed::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_session.setBibleColumnExpanded(true);
}

// ---- saved verses ----------------------------------------------------------------------------

SavedVerseStrip::SavedVerseStrip(PresentationSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("savedVerseStrip"));
    setFixedHeight(40);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#savedVerseStrip { background: #141414; border-top: 1px solid #222222; }"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(8, 4, 8, 4);
    auto* icon = new QLabel(this);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral(":/assets/icons/book_open.svg"), QColor(0xFFCE93D8), 16, 2.0));
    h->addWidget(icon);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Hiding the bars only removes them from view. The horizontal bar still holds the range and
    // offset that the drag, the wheel and rebuild() work with.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    // The viewport receives wheel events and presses that land outside the row. The chips get
    // their own filters in rebuild(), since they are replaced each time.
    m_scroll->viewport()->installEventFilter(this);
    h->addWidget(m_scroll, 1);
    connect(&session.controller<BibleColumnController>(), &BibleColumnController::savedVersesChanged, this,
            &SavedVerseStrip::rebuild);
    rebuild();
}

// Static, so the presentation tab can ask whether the strip is wanted without having built one.
bool SavedVerseStrip::isShown(PresentationSession& session)
{
    return !session.controller<BibleColumnController>().savedVerses().empty();
}

// Replaces the whole row instead of patching single chips, which keeps the indices held by the
// remove buttons in step with the controller's list. Pointers to chips from before the call are
// invalid afterwards.
void SavedVerseStrip::rebuild()
{
    // The row keeps its scroll offset (clamped to the new width) when chips come and go.
    const int keptScroll = m_scroll->horizontalScrollBar()->value();
    // Has no parent yet; setWidget() below takes ownership and deletes the previous row.
    auto* chips = new QWidget;
    auto* h = new QHBoxLayout(chips);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto& column = m_session.controller<BibleColumnController>();
    const std::vector<Json> verses = column.savedVerses();
    for (size_t i = 0; i < verses.size(); ++i) {
        const Json verse = verses[i];
        auto* chip = new QWidget(chips);
        chip->setObjectName(QStringLiteral("savedVerse_%1").arg(i));
        chip->setAttribute(Qt::WA_StyledBackground);
        // The selector names this chip alone, for example "#savedVerse_2", so the rounded border
        // is not inherited by the two buttons inside it.
        chip->setStyleSheet(
            QStringLiteral("#%1 { border: 1px solid #9C27B0; border-radius: 12px; }").arg(chip->objectName()));
        auto* ch = new QHBoxLayout(chip);
        ch->setContentsMargins(8, 0, 2, 0);
        ch->setSpacing(2);
        auto* label = new QPushButton(QString::fromStdString(verse.value("reference", std::string())), chip);
        label->setObjectName(QStringLiteral("project"));
        label->setFlat(true);
        label->setStyleSheet(QStringLiteral("QPushButton { color: #E1BEE7; font-size: 10px; border: none; }"));
        auto* close = new QPushButton(QStringLiteral("\u00D7"), chip);
        close->setObjectName(QStringLiteral("remove"));
        close->setFlat(true);
        close->setFixedWidth(18);
        close->setStyleSheet(QStringLiteral("QPushButton { color: #AAAAAA; border: none; }"));
        ch->addWidget(label);
        ch->addWidget(close);
        // Holds its own copy of the verse, so the click projects what the chip shows and needs no
        // lookup in the list.
        connect(label, &QPushButton::clicked, &column, [&column, verse] { column.projectSavedVerse(verse); });
        // Removal goes by position, which tells two chips with the same verse apart. The call is
        // queued because the rebuild deletes this very button, which must not happen while its
        // clicked signal is still being delivered.
        const int index = int(i);
        connect(close, &QPushButton::clicked, &column, [&column, index] {
            // After this event: the chip goes with the rebuild.
            QMetaObject::invokeMethod(
                &column, [&column, index] { column.removeSavedVerse(index); }, Qt::QueuedConnection);
        });
        h->addWidget(chip);
    }
    h->addStretch(1);
    // Set before setWidget() deletes the old row, so eventFilter() never finds a pointer to a
    // deleted widget here.
    m_chips = chips;
    m_scroll->setWidget(chips);
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    bar->setValue(std::min(keptScroll, bar->maximum()));
    if (keptScroll > bar->maximum()) {
        // Not laid out to its full width yet: restored when it is.
        auto restore = std::make_shared<QMetaObject::Connection>();
        *restore = connect(bar, &QScrollBar::rangeChanged, chips, [bar, keptScroll, restore](int, int maximum) {
            bar->setValue(std::min(keptScroll, maximum));
            if (maximum >= keptScroll)
                QObject::disconnect(*restore);
        });
    }
    // Mouse events go to the innermost widget under the pointer, so a filter on the row alone
    // would miss drags that begin on a button. This has to come after the loop, when all chips
    // exist.
    chips->installEventFilter(this);
    for (QWidget* child : chips->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool SavedVerseStrip::eventFilter(QObject* watched, QEvent* event)
{
    // Dragging the row (on a chip or between them) scrolls it; a drag never counts as a click.
    const auto type = event->type();
    // The widget check makes the cast below valid. m_chips is null until the first rebuild() has
    // set it, while the viewport is already being watched.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) &&
        watched->isWidgetType() && m_chips &&
        (watched == m_scroll->viewport() || watched == m_chips ||
         m_chips->isAncestorOf(static_cast<QWidget*>(watched)))) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            // Global coordinates are used because the chips move under the pointer while
            // scrolling, which would shift local ones. The press is not consumed, so a button
            // still reacts to it and a plain click works.
            m_pressAt = mouse->globalPosition();
            m_pressScroll = bar->value();
            m_dragging = false;
        } else if (type == QEvent::MouseMove && m_pressAt && (mouse->buttons() & Qt::LeftButton)) {
            const double dx = mouse->globalPosition().x() - m_pressAt->x();
            // Smaller movements stay a click, so a slightly shaky press still projects or removes
            // the verse. Once the distance is reached, the drag lasts until the release, even if
            // the pointer returns to its start.
            if (!m_dragging && std::abs(dx) >= QApplication::startDragDistance()) {
                m_dragging = true;
                // The button saw the press and is drawn as held down. It will not see the release
                // of a drag, so it has to be raised here.
                if (auto* button = qobject_cast<QAbstractButton*>(watched))
                    button->setDown(false);
            }
            if (m_dragging) {
                // Measured from the press, not from the last move, so rounding does not add up.
                // Pressed at x = 500 with offset 100 and moved to 460, dx is -40 and the offset
                // becomes 140: the row follows the pointer.
                bar->setValue(std::clamp(m_pressScroll - int(std::lround(dx)), 0, bar->maximum()));
                // Consumed, because a button that still received moves would press itself down
                // again while the pointer is over it.
                return true;
            }
        } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            const bool dragged = m_dragging;
            m_pressAt.reset();
            m_dragging = false;
            if (dragged) {
                if (auto* button = qobject_cast<QAbstractButton*>(watched))
                    button->setDown(false);
                // Withholding the release from the button is what prevents its clicked signal, so
                // a drag that ends on a chip neither projects nor removes it.
                return true;
            }
        }
        return false;
    }
    // Turns vertical wheel movement into sideways scrolling. One usual notch down is -120, taking
    // offset 50 to 170 if the range allows; one notch up would give -70 and is clamped to 0.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        bar->setValue(std::clamp(bar->value() - wheel->angleDelta().y(), 0, bar->maximum()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- dialogs ---------------------------------------------------------------------------------

VerseChoiceDialog::VerseChoiceDialog(const QString& icon, const QString& title, const QString& question,
                                     const QString& first, const QString& second, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("verseChoice"));
    setWindowTitle(title);
    setFixedWidth(360);
    setStyleSheet(QStringLiteral("QDialog { background: #1A1A1A; } QLabel { color: #DDDDDD; }"));
    auto* v = new QVBoxLayout(this);
    auto* headRow = new QHBoxLayout;
    auto* mark = new QLabel(this);
    mark->setPixmap(SvgIcon::pixmap(icon, QColor(0xFFCE93D8), 18, 2.0));
    headRow->addWidget(mark);
    auto* head = new QLabel(title, this);
    head->setObjectName(QStringLiteral("title"));
    // Keeps a title containing markup characters from being interpreted as rich text.
    head->setTextFormat(Qt::PlainText);
    head->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 14px;"));
    headRow->addWidget(head, 1);
    v->addLayout(headRow);
    auto* text = new QLabel(question, this);
    text->setWordWrap(true);
    v->addWidget(text);
    auto* buttons = new QHBoxLayout;
    auto* a = new QPushButton(first, this);
    a->setObjectName(QStringLiteral("first"));
    a->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #9C27B0; color: #E1BEE7; border-radius: 4px; padding: 6px; }"));
    auto* b = new QPushButton(second, this);
    b->setObjectName(QStringLiteral("second"));
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: #9C27B0; color: white; border-radius: 4px; padding: 6px; }"));
    // Pressing Enter takes the second choice, which in both dialogs of attachBibleDialogs() is
    // merging.
    b->setDefault(true);
    buttons->addWidget(a);
    buttons->addWidget(b);
    v->addLayout(buttons);
    // The result codes 1 and 2 are what ask() tells apart. Escape or the window's close button
    // ends with QDialog::Rejected, which is 0 and matches neither.
    connect(a, &QPushButton::clicked, this, [this] { done(1); });
    connect(b, &QPushButton::clicked, this, [this] { done(2); });
}

// Returns while the dialog is still open, so the answer arrives only through the callbacks. They
// must own whatever they need, and an empty one is skipped. The returned pointer is valid only
// until the dialog closes, as it then deletes itself.
VerseChoiceDialog* VerseChoiceDialog::ask(QWidget* parent, const QString& icon, const QString& title,
                                          const QString& question, const QString& first, const QString& second,
                                          std::function<void()> onFirst, std::function<void()> onSecond)
{
    auto* dialog = new VerseChoiceDialog(icon, title, question, first, second, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [onFirst, onSecond](int result) {
        if (result == 1 && onFirst)
            onFirst();
        else if (result == 2 && onSecond)
            onSecond();
    });
    dialog->open();
    return dialog;
}

void attachBibleDialogs(PresentationSession& session)
{
    static const char* kAttached = "orbekBibleDialogs";
    // The mark is a dynamic property on the session, so it lives exactly as long as the session
    // does. Without it, switching between the open and closed column would connect again and one
    // request would open several dialogs.
    if (session.property(kAttached).toBool())
        return;
    session.setProperty(kAttached, true);
    auto& column = session.controller<BibleColumnController>();
    // The verses are captured by value because the signal's argument may be gone by the time a
    // button is clicked.
    QObject::connect(
        &column, &BibleColumnController::saveChoiceRequested, &column, [&column](const std::vector<Json>& verses) {
            VerseChoiceDialog::ask(
                dialogParent(), QStringLiteral(":/assets/icons/bookmark_add.svg"),
                QStringLiteral("Save %1 Verses").arg(verses.size()),
                QStringLiteral("How would you like to save these verses to note?"), QStringLiteral("Separate"),
                QStringLiteral("Merge in One"), [&column, verses] { column.saveSeparate(verses); },
                [&column, verses] { column.saveMerged(verses); });
        });
    // insertAt travels unchanged from the request to addBibleSlides(), including when it is empty.
    // The last argument is the choice itself: false for separate slides, true for one merged
    // slide.
    QObject::connect(&column, &BibleColumnController::dropChoiceRequested, &column,
                     [&column](const std::vector<Json>& verses, std::optional<int> insertAt) {
                         VerseChoiceDialog::ask(
                             dialogParent(), QStringLiteral(":/assets/icons/book_open.svg"),
                             QStringLiteral("Add %1 Verses").arg(verses.size()),
                             QStringLiteral("How would you like to add these verses to slides?"),
                             QStringLiteral("Separate Slides"), QStringLiteral("Merge in One Slide"),
                             [&column, verses, insertAt] { column.addBibleSlides(verses, insertAt, false); },
                             [&column, verses, insertAt] { column.addBibleSlides(verses, insertAt, true); });
                     });
}

// Only stores functions; no widget is built until the panels call one with a session and a parent.
void registerScripturePanels(PresentationPanels& panels)
{
    using Slot = PresentationPanels::Slot;
    panels.set(Slot::bibleColumn, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        return new BibleColumnExpanded(session, parent);
    });
    panels.set(Slot::bibleColumnCollapsed, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        return new BibleColumnCollapsed(session, parent);
    });
    panels.set(Slot::savedVerseStrip, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        return new SavedVerseStrip(session, parent);
    });
    panels.savedVersesShown = [](PresentationSession& session) { return SavedVerseStrip::isShown(session); };
}

} // namespace orbek
