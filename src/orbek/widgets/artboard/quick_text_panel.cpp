/*
 * Shows the quick text controller as a small floating panel and passes the user's input back to
 * it. The controller owns the text and the shown state: typing, the buttons and the keys call it,
 * and its changed signal leads to sync(), which adjusts the widgets. The event filter on the field
 * handles its special keys before the field or a window shortcut can use them.
 */
#include "orbek/widgets/artboard/quick_text_panel.h"

#include "orbek/services/presentation/quick_text_controller.h"
#include "orbek/widgets/artboard/artboard_icons.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

QuickTextPanel::QuickTextPanel(QuickTextController& controller, QWidget* parent)
    : QFrame(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("quickTextPanel"));
    setFixedWidth(kWidth);
    setStyleSheet(QStringLiteral("#quickTextPanel { background: #1E1E1E; border: 1px solid #3A3A3A; "
                                 "border-radius: 12px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(20);
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(artboardPixmap(ArtboardIcon::Text, QColor::fromRgba(0xFF888888), 14));
    header->addWidget(symbol);
    auto* title = new QLabel(QStringLiteral("Quick Text"), this);
    title->setStyleSheet(QStringLiteral("color: #AAAAAA; font-size: 12px; font-weight: 600;"));
    header->addWidget(title);
    header->addStretch(1);
    auto* hint = new QLabel(QStringLiteral("Ctrl+T to toggle"), this);
    hint->setStyleSheet(QStringLiteral("color: #555555; font-size: 10px;"));
    header->addWidget(hint);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("quickTextClose"));
    close->setIcon(artboardIcon(ArtboardIcon::Close, QColor::fromRgba(0xFF666666), 14));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    // The panel is not hidden directly. The controller keeps the state, and sync() follows it, so
    // both agree on whether the panel is open.
    connect(close, &QToolButton::clicked, this, [this] { m_controller.setShown(false); });
    header->addWidget(close);
    column->addLayout(header);

    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("quickTextField"));
    m_field->setPlaceholderText(QStringLiteral("Paste or type text here..."));
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #141414; color: white; font-size: 13px; "
                                          "border: 1px solid #333333; border-radius: 8px; padding: 8px 10px; }"));
    // Four to six lines, at most 150 high.
    const int line = m_field->fontMetrics().lineSpacing();
    // With a line spacing of 17 the field may be 88 to 122 high (4 * 17 + 20 and 6 * 17 + 20).
    // With 24 the upper limit would be 164 and is cut to 150.
    m_field->setMinimumHeight(std::min(150, 4 * line + 20));
    m_field->setMaximumHeight(std::min(150, 6 * line + 20));
    m_field->installEventFilter(this);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { m_controller.setText(m_field->toPlainText()); });
    column->addWidget(m_field);

    m_add = new QPushButton(QStringLiteral("Add to Slide"), this);
    m_add->setObjectName(QStringLiteral("quickTextAdd"));
    m_add->setFlat(true);
    m_add->setFixedHeight(28);
    m_add->setStyleSheet(QStringLiteral("QPushButton { background: #3A3A3A; color: white; font-size: 12px; "
                                        "border: none; border-radius: 6px; }"));
    connect(m_add, &QPushButton::clicked, this, [this] { m_controller.submit(); });
    column->addWidget(m_add);

    connect(&m_controller, &QuickTextController::changed, this, &QuickTextPanel::sync);
    // m_field is the timer's context object, so the call is dropped if the field is deleted before
    // the timer fires.
    connect(&m_controller, &QuickTextController::focusRequested, this, [this] {
        // After the panel is shown and laid out.
        QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(); });
    });
    // Takes over what the controller already holds, as its changed signal reports only later
    // changes.
    sync();
}

void QuickTextPanel::sync()
{
    setVisible(m_controller.isShown());
    // While the user types, the text came from the field and is equal, so the field is left alone.
    // Setting it again would move the cursor to the start and clear the undo history. When the
    // texts do differ, the blocker keeps textChanged from sending the new text back to the
    // controller.
    if (m_field->toPlainText() != m_controller.text()) {
        const QSignalBlocker block(m_field);
        m_field->setPlainText(m_controller.text());
    }
    // isVisible() is also false while a parent is hidden, so the panel is put above its siblings
    // only when it is really on screen.
    if (isVisible())
        raise();
}

bool QuickTextPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Qt first offers a key that may be a shortcut as ShortcutOverride and, if that is accepted,
    // delivers it as a normal KeyPress. One press can therefore pass through here twice: the first
    // round only claims the key, the second one acts, or the text would be submitted twice.
    if (watched == m_field && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (event->type() == QEvent::KeyPress)
                m_controller.setShown(false);
            event->accept();
            return true;
        }
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Only the Ctrl bit is tested, so further modifiers such as the keypad flag of the
        // keypad's Enter do not matter. Enter without Ctrl falls through to the field and starts a
        // new line.
        if (ctrl && (enter || key->key() == Qt::Key_T)) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept(); // ours, not a window shortcut's
                return true;
            }
            if (enter) {
                m_controller.submit();
            } else {
                // The panel is hidden first, because Qt moves the focus on when the focused widget
                // disappears; the signal after it lets the artboard have the last word. Escape
                // hides the panel without this signal.
                m_controller.setShown(false);
                emit artboardFocusRequested();
            }
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace orbek
