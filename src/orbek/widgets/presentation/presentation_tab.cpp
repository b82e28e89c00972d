/*
 * Builds the presentation screen as a row of two animated side columns around the main area, with
 * panels that work on one PresentationSession created and owned by the tab. Session changes come
 * back through refresh, which swaps a column's panel when its open flag flips. Keys pass an
 * application-wide event filter first; what the focused widget leaves over reaches keyPressEvent
 * and is mapped to panel actions. The columns are filled from the panel registry during
 * construction, so registerWith has to run before the first tab is built for its panels to appear.
 */
#include "orbek/widgets/presentation/presentation_tab.h"

#include "orbek/services/media_panel_state.h"
#include "orbek/services/presentation/presentation_key_map.h"
#include "orbek/services/quit_gate.h"
#include "orbek/services/top_sheet_state.h"
#include "orbek/widgets/companion/companion_panels.h"
#include "orbek/widgets/live/live_control_panels.h"
#include "orbek/widgets/presentation/keynote_actions.h"
#include "orbek/widgets/presentation/keynote_panel.h"
#include "orbek/widgets/presentation/inscription/inscription_screen.h"
#include "orbek/widgets/presentation/inscription/note_editor.h"
#include "orbek/widgets/presentation/presentation_artboard.h"
#include "orbek/widgets/presentation/presentation_main_area.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/presentation/slide_panels.h"
#include "orbek/widgets/scripture/bible_column.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>

namespace orbek {

namespace {

using Slot = PresentationPanels::Slot;

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedWidth(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: #1A1A1A;"));
    return line;
}

} // namespace

// ---- side columns ----------------------------------------------------------------------------

SideColumn::SideColumn(int openWidth, int collapsedWidth, QWidget* parent)
    : QWidget(parent), m_open(openWidth), m_collapsed(collapsedWidth), m_animation(new QVariantAnimation(this))
{
    setFixedWidth(openWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedWidth(value.toInt()); });
}

void SideColumn::setOpen(bool open, bool animate)
{
    const int target = open ? m_open : m_collapsed;
    // A running animation would overwrite the width set below on its next tick.
    m_animation->stop();
    if (!animate) {
        setFixedWidth(target);
        return;
    }
    // Starting from the current width avoids a jump when the direction is reversed midway: a
    // 220/40 column caught at 100 while closing opens again from 100, not from 40.
    m_animation->setStartValue(width());
    m_animation->setEndValue(target);
    m_animation->start();
}

void SideColumn::setContent(QWidget* content)
{
    // The old panel is deleted only once control is back in the event loop, in case the swap was
    // set off by one of its own signals. Until then both panels sit in the layout.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    layout()->addWidget(content);
}

KeynoteColumn::KeynoteColumn(PresentationSession& session, QWidget* parent)
    : SideColumn(220, 40, parent), m_session(session)
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_StyledBackground);
    setHighlight(false);
}

// Decides the hover feedback as well as the drop, so the two agree. Text wins over URLs: a drag
// that carries both is judged by its trimmed text alone, even if nothing remains of it. Otherwise
// only the first URL counts, and only if it is a local file. The payload is written on success
// only and may be null when the caller just wants the answer.
bool KeynoteColumn::accepts(const QMimeData* mime, QString* payload) const
{
    QString text;
    if (mime->hasText())
        text = mime->text().trimmed();
    else if (mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile())
        text = mime->urls().first().toLocalFile();
    if (text.isEmpty() || !acceptsNotesDrop(text, m_session.filePath().value_or(QString())))
        return false;
    if (payload)
        *payload = text;
    return true;
}

void KeynoteColumn::setHighlight(bool on)
{
    m_highlight = on;
    setStyleSheet(
        on ? QStringLiteral("KeynoteColumn { background: rgba(59, 130, 246, 40); border: 2px solid #3B82F6; }")
           : QStringLiteral("KeynoteColumn { background: #0A0A0A; border: none; }"));
}

void KeynoteColumn::dragEnterEvent(QDragEnterEvent* event)
{
    if (accepts(event->mimeData(), nullptr)) {
        event->acceptProposedAction();
        setHighlight(true);
    } else {
        event->ignore();
    }
}

void KeynoteColumn::dragMoveEvent(QDragMoveEvent* event)
{
    if (accepts(event->mimeData(), nullptr))
        event->acceptProposedAction();
    else
        event->ignore();
}

void KeynoteColumn::dragLeaveEvent(QDragLeaveEvent* event)
{
    setHighlight(false);
    QWidget::dragLeaveEvent(event);
}

void KeynoteColumn::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here, whether or
    // not the data is taken.
    setHighlight(false);
    QString payload;
    if (!accepts(event->mimeData(), &payload)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The import runs a moment later, once the drag has let go; not when the tab is gone by then.
    QPointer<PresentationSession> session(&m_session);
    // The payload is captured by value because the event's mime data does not outlive the drag.
    // With the column as context object the timer is dropped if the column is destroyed first.
    QTimer::singleShot(50, this, [session, payload] {
        if (!session || session->isDisposed())
            return;
        if (auto& import = PresentationPanels::instance().importNotes)
            import(*session, payload);
    });
}

// ---- the tab ---------------------------------------------------------------------------------

PresentationTab::PresentationTab(const PresentationScreenArgs& args, PresentationSession::Environment environment,
                                 QWidget* parent)
    : QWidget(parent)
{
    // Lets the tab itself hold the focus, so that its keys work when no child control has it.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("PresentationTab { background: #09090B; }"));

    // Read before the environment is moved into the session below, since the main area still needs
    // it afterwards.
    ProjectorState* projector = environment.projector;
    m_session = new PresentationSession(PresentationSource{args.filePath, args.programId, args.isNotesTab},
                                        std::move(environment), this);

    // Holds the content page and, after a failed load, the error label that showLoadError adds.
    m_pages = new QStackedLayout(this);
    m_content = new QWidget(this);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_keynoteColumn = new KeynoteColumn(*m_session, m_content);
    // This flag records which of the two panels is built, and refresh compares it with the
    // session. It has to change together with the column's content; otherwise a later change would
    // be missed or a panel rebuilt for nothing.
    m_keynoteOpen = m_session->keynotePanelExpanded();
    m_keynoteColumn->setContent(PresentationPanels::instance().buildOrEmpty(
        m_keynoteOpen ? Slot::keynotePanel : Slot::keynotePanelCollapsed, *m_session, m_keynoteColumn));
    m_keynoteColumn->setOpen(m_keynoteOpen, false);
    row->addWidget(m_keynoteColumn);
    row->addWidget(divider(m_content));

    m_mainArea = new PresentationMainArea(*m_session, projector, m_content);
    row->addWidget(m_mainArea, 1);
    row->addWidget(divider(m_content));

    m_bibleColumn = new SideColumn(260, 40, m_content);
    m_bibleOpen = m_session->bibleColumnExpanded();
    m_bibleColumn->setContent(PresentationPanels::instance().buildOrEmpty(
        m_bibleOpen ? Slot::bibleColumn : Slot::bibleColumnCollapsed, *m_session, m_bibleColumn));
    m_bibleColumn->setOpen(m_bibleOpen, false);
    row->addWidget(m_bibleColumn);
    m_pages->addWidget(m_content);

    // The floating panels of the main window show this tab's controller and media library.
    QPointer<PresentationSession> session(m_session);
    // The builder may be called for as long as someone holds it, so it captures a QPointer and
    // returns nullptr once the session is destroyed. Both shared pointers are kept as members
    // because the destructor hands the same ones back when it clears them.
    m_controllerBuilder = std::make_shared<const std::function<QWidget*(QWidget*)>>([session](QWidget* parent) {
        return session ? PresentationPanels::instance().build(Slot::controllerPanel, *session, parent) : nullptr;
    });
    m_mediaBuilder = std::make_shared<const std::function<QWidget*(QWidget*)>>([session](QWidget* parent) {
        return session ? PresentationPanels::instance().build(Slot::mediaLibrary, *session, parent) : nullptr;
    });
    TopSheetState::instance().setContentBuilder(m_controllerBuilder);
    MediaPanelState::instance().setContentBuilder(m_mediaBuilder);

    connect(m_session, &PresentationSession::changed, this, &PresentationTab::refresh);
    connect(m_session, &PresentationSession::loadFinished, this, &PresentationTab::showLoadError);
    // Quitting saves what the auto-save still holds; the entry waits for the running saves.
    connect(&QuitGate::instance(), &QuitGate::flushRequested, m_session, &PresentationSession::flushAutoSave);
    connect(qApp, &QCoreApplication::aboutToQuit, m_session, &PresentationSession::flushAutoSave);
    connect(m_session, &PresentationSession::saveProblem, this,
            [this](const QString& message) { Toast::show(this, Toast::Kind::failure, message, QString()); });
    // Installed on the application, the filter sees the events of all widgets, those outside this
    // tab included. That is why eventFilter checks where an event belongs before it consumes it.
    qApp->installEventFilter(this);

    // The connections above come first so that no signal sent during init is lost. The direct call
    // after it covers a load that has already failed when init returns; it does nothing in other
    // states and adds no second label.
    m_session->init();
    showLoadError();
}

// The order matters. The filter goes first because it uses the session. The session is disposed
// while the main area still exists, since a change signal sent at that point runs refresh. The
// pages are deleted by hand because QObject deletes children in the order they were added, which
// would take the session before them. The session itself goes last, as a child of the tab.
PresentationTab::~PresentationTab()
{
    qApp->removeEventFilter(this);
    m_session->dispose();
    // The panels read the session while they go: remove them before it.
    delete m_content;
    delete m_error;
    TopSheetState::instance().clearContentBuilder(m_controllerBuilder);
    MediaPanelState::instance().clearContentBuilder(m_mediaBuilder);
}

void PresentationTab::registerWith(TabScreenFactory& factory)
{
    PresentationPanels& panels = PresentationPanels::instance();
    // The panels are registered once per process. A repeated set would merely replace a builder,
    // but a handler appended twice to the key lists would be offered each action twice. The
    // factory below gets its builder on every call.
    static bool registered = false;
    if (!registered) {
        registered = true;
        registerKeynotePanels(panels);
        registerSlidePanels(panels);
        registerArtboardPanels(panels);
        registerLiveControlPanels(panels);
        registerInscriptionPanels(panels);
        registerCompanionPanels(panels);
        registerScripturePanels(panels);
        // The registry serves all tabs and holds no widget of its own, so the window is looked up
        // at the moment of the call.
        panels.exportConfig = [](PresentationSession& session) {
            keynote_actions::exportConfig(session, QApplication::activeWindow());
        };
        panels.importConfig = [](PresentationSession& session) {
            keynote_actions::importConfig(session, QApplication::activeWindow());
        };
    }
    factory.setPresentationBuilder([](const PresentationScreenArgs& args, QWidget* parent) -> QWidget* {
        return new PresentationTab(args, PresentationSession::Environment::fromInstances(), parent);
    });
}

// Runs on every session change, so a panel is rebuilt only when its open flag differs from the one
// it was built for. The content is swapped before the width moves: a closing column already shows
// its collapsed panel while it shrinks.
void PresentationTab::refresh()
{
    if (m_session->keynotePanelExpanded() != m_keynoteOpen) {
        m_keynoteOpen = m_session->keynotePanelExpanded();
        m_keynoteColumn->setContent(PresentationPanels::instance().buildOrEmpty(
            m_keynoteOpen ? Slot::keynotePanel : Slot::keynotePanelCollapsed, *m_session, m_keynoteColumn));
        m_keynoteColumn->setOpen(m_keynoteOpen, true);
    }
    if (m_session->bibleColumnExpanded() != m_bibleOpen) {
        m_bibleOpen = m_session->bibleColumnExpanded();
        m_bibleColumn->setContent(PresentationPanels::instance().buildOrEmpty(
            m_bibleOpen ? Slot::bibleColumn : Slot::bibleColumnCollapsed, *m_session, m_bibleColumn));
        m_bibleColumn->setOpen(m_bibleOpen, true);
    }
    m_mainArea->refresh();
}

void PresentationTab::showLoadError()
{
    if (m_session->loadState() != PresentationSession::LoadState::failed || m_error)
        return;
    // Ruling: a document that did not load is shown as an error and never saved over.
    m_error = new QLabel(this);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    // Keeps markup characters in the error text from being interpreted as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #FCA5A5; background: #09090B; font-size: 14px; padding: 40px;"));
    m_error->setText(QStringLiteral("This document could not be opened:\n%1\n\nIt is left as it is on disk and will "
                                    "not be saved from this tab. Fix or replace it, then open it again.")
                         .arg(m_session->loadError()));
    m_pages->addWidget(m_error);
    // The content page stays alive behind the label, so refresh can go on using the main area and
    // the columns.
    m_pages->setCurrentWidget(m_error);
}

// Walks up from the focus widget because the focus may sit on an inner part of a field. The first
// recognised field decides: a read-only one answers false without a look at its parents, while a
// combo box that is not editable is passed over.
bool PresentationTab::isTextFieldFocused()
{
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            return !line->isReadOnly();
        if (auto* text = qobject_cast<QTextEdit*>(widget))
            return !text->isReadOnly();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            return !plain->isReadOnly();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
            return !spin->isReadOnly();
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable())
            return true;
    }
    return false;
}

// Returns whether the key was used up. The tab sets the conditions it knows, then the fillers add
// theirs and may change what is already set. An action that no handler takes does not end the
// search: the key can still go to the companion tab.
bool PresentationTab::handleKeyMap(QKeyEvent* event)
{
    PresentationKeyContext context;
    context.textFieldFocused = isTextFieldFocused();
    context.itemOpen = m_session->currentItem() != nullptr;
    context.slidesSelected = !m_session->selectedSlideIds().isEmpty();
    context.autoRepeat = event->isAutoRepeat();
    PresentationPanels& panels = PresentationPanels::instance();
    panels.fillKeyContext(*m_session, context);
    const PresentationKeyAction action = mapPresentationKey(event->key(), event->modifiers(), context);
    if (action != PresentationKeyAction::none && panels.runKeyAction(*m_session, action))
        return true;
    // The key map gets the text-field state as a condition and weighs it itself. The companion
    // keys have no such condition, so they are held back here while the user types.
    if (context.textFieldFocused)
        return false;
    if (m_mainArea->selectedBottomTab() == QStringLiteral("Tunora") && panels.companionKey &&
        isCompanionNavigationKey(event->key()))
        return panels.companionKey(*m_session, event->key());
    return false;
}

void PresentationTab::keyPressEvent(QKeyEvent* event)
{
    // After a failed load of a read-only session no shortcut may act on the document, so the key
    // skips the map.
    if (m_session->isReadOnly() && m_session->loadState() == PresentationSession::LoadState::failed) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (handleKeyMap(event)) {
        event->accept();
        return;
    }
    // The base class ignores the event, which passes the key on to the parent widget.
    QWidget::keyPressEvent(event);
}

// Qt delivers a key to the window object first and then to the widget; the isWidgetType tests skip
// the first of these. An unaccepted key also climbs from widget to parent and passes here at each
// step, so the Space state may be set several times to the same value.
bool PresentationTab::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+Enter in the note editor ends the highlight at the caret and goes nowhere else: no
    // window shortcut takes it (the override is claimed) and the editor types no line feed. A held
    // key repeats nothing.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* editor = qobject_cast<NoteEditor*>(watched);
        // Each open tab has its own filter, so the editor must lie inside this one. Both the main
        // Return key and the keypad's Enter count.
        if (editor && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier) && editor->hasFocus() && isAncestorOf(editor)) {
            event->accept();
            // One keystroke arrives twice, first as ShortcutOverride and then as KeyPress. Both
            // are consumed, but only the second acts, so the highlight is ended once.
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
                editor->detachHighlightAtCaret();
            return true;
        }
    }
    // Sees every key event before the focused control: keeps the Space-held state (the artboard's
    // temporary hand tool) and never consumes it.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key can produce repeated release and press pairs, which would switch the state
        // off and on while the key is still down.
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) {
            PresentationKeyContext context;
            PresentationPanels::instance().fillKeyContext(*m_session, context);
            // During in-place editing Space is ordinary text and must not switch tools.
            if (!context.elementEditing)
                m_session->setSpaceHeld(event->type() == QEvent::KeyPress);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orbek
