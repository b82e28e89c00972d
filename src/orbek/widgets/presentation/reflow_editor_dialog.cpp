/*
 * Lets the user regroup a song item's lines into slides and hands the result back to the
 * controller that supplied them. The static open() asks ReflowController for a ReflowModel, puts
 * the dialog on an overlay's card and returns at once; the answer comes later through
 * applyRequested or cancelled. The dialog edits its own m_model, so no regrouping reaches the
 * controller before Apply. Taps and presets change that model first and then call rebuild(), which
 * recreates the cards and dividers from it, so the widgets hold no grouping state of their own.
 */
#include "orbek/widgets/presentation/reflow_editor_dialog.h"

#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/reflow_controller.h"
#include "orbek/widgets/presentation/keynote_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbek {

namespace {

// name() returns the six-digit form without alpha, so 0xFF3B82F6 becomes "#3b82f6" and a
// half-transparent colour would come out opaque in the style sheets built here.
QString colorName(quint32 argb)
{
    return QColor::fromRgba(argb).name();
}

QPushButton* presetButton(const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #E4E4E7; border: 1px solid #3F3F46; border-radius: 4px; "
                                         "padding: 3px 8px; background: transparent; }"));
    return button;
}

} // namespace

// The header, hint, scroll area and footer are built once here; afterwards just the slide count
// and the contents of m_cards change.
ReflowEditorDialog::ReflowEditorDialog(ReflowModel model, QWidget* parent) : QWidget(parent), m_model(std::move(model))
{
    setStyleSheet(QStringLiteral("QLabel { color: #FAFAFA; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Reflow Editor"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    header->addWidget(title);
    m_count = new QLabel(this);
    m_count->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    header->addWidget(m_count);
    header->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &ReflowEditorDialog::cancelled);
    header->addWidget(close);
    column->addLayout(header);

    auto* hint =
        new QLabel(QStringLiteral("Click dividers to split/merge slides. Section boundaries are locked."), this);
    hint->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 11px;"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    // rebuild() empties and refills this layout and also gets the parent for new cards from it, so
    // it must stay installed on list.
    m_cards = new QVBoxLayout(list);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(0);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    auto* two = presetButton(QStringLiteral("2 per slide"), this);
    auto* four = presetButton(QStringLiteral("4 per slide"), this);
    auto* section = presetButton(QStringLiteral("Per section"), this);
    // The presets run directly, unlike a divider tap, because the footer buttons survive
    // rebuild().
    connect(two, &QPushButton::clicked, this, [this] { applyPreset(2); });
    connect(four, &QPushButton::clicked, this, [this] { applyPreset(4); });
    connect(section, &QPushButton::clicked, this, &ReflowEditorDialog::applyPerSection);
    footer->addWidget(two);
    footer->addWidget(four);
    footer->addWidget(section);
    footer->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &ReflowEditorDialog::cancelled);
    auto* apply = new QPushButton(QStringLiteral("Apply"), this);
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &ReflowEditorDialog::applyRequested);
    footer->addWidget(cancel);
    footer->addWidget(apply);
    column->addLayout(footer);

    // Comes last because it writes to m_count and m_cards, which are null until the code above has
    // run.
    rebuild();
}

// Returns false before any widget is created when the controller gives no model or anchor is null.
// True means the editor is on screen, not that anything was applied.
bool ReflowEditorDialog::open(PresentationSession& session, const QString& itemId, QWidget* anchor)
{
    ReflowController& controller = session.controller<ReflowController>();
    std::optional<ReflowModel> model = controller.open(itemId);
    if (!model || !anchor)
        return false;
    auto* overlay = new KeynoteOverlay(anchor, 0.85, QSize(500, 600));
    auto* editor = new ReflowEditorDialog(std::move(*model), overlay->card());
    auto* layout = new QVBoxLayout(overlay->card());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    // The overlay outlasts this call, so the controller may be gone by the time Apply is clicked.
    // The pointer is then null, the regrouping is dropped and the overlay still closes.
    QPointer<ReflowController> target(&controller);
    // With overlay as the context the connection ends when it does. The lambda copies itemId,
    // since the caller's reference need not last until the click.
    QObject::connect(editor, &ReflowEditorDialog::applyRequested, overlay, [overlay, editor, target, itemId] {
        if (target)
            target->apply(itemId, editor->model());
        overlay->accept();
    });
    QObject::connect(editor, &ReflowEditorDialog::cancelled, overlay, &KeynoteOverlay::dismiss);
    overlay->open();
    return true;
}

QString ReflowEditorDialog::slideCountText() const
{
    return QString::number(m_model.groups().size()) + QStringLiteral(" slides");
}

// When toggle() returns false the cards stay as they are, so a tap the model turns down costs no
// rebuild.
void ReflowEditorDialog::tapDivider(int line)
{
    if (m_model.toggle(line))
        rebuild();
}

void ReflowEditorDialog::applyPreset(int linesPerSlide)
{
    m_model.applyPreset(linesPerSlide);
    rebuild();
}

void ReflowEditorDialog::applyPerSection()
{
    m_model.applyPerSection();
    rebuild();
}

// Builds the divider above the given line, so line must be at least 1: the locked branch also
// reads the line before it. rebuild() keeps to this by passing either a group start above 0 or i +
// 1.
QWidget* ReflowEditorDialog::divider(int line, QWidget* parent)
{
    const auto& lines = m_model.lines();
    if (m_model.isLocked(line)) {
        // A section starts here: shown, never tappable.
        auto* locked = new QLabel(parent);
        locked->setText(QStringLiteral("🔒 %1").arg(lines[line].label));
        locked->setAlignment(Qt::AlignCenter);
        // The first colour fills both uses of %1, the text and the right end of the gradient; %2
        // at the left end is the previous line's colour, so the bar fades from the section that
        // ends into the one that starts.
        locked->setStyleSheet(
            QStringLiteral("color: %1; font-size: 10px; padding: 3px; "
                           "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %2, stop:1 %1);")
                .arg(colorName(lines[line].color), colorName(lines[line - 1].color)));
        locked->setToolTip(QStringLiteral("Section boundary"));
        return locked;
    }
    // A line that starts a group has this divider between two cards, where a tap joins them; any
    // other line has it inside a card, where a tap cuts the card in two.
    const bool merge = m_model.startsGroup(line);
    auto* button = new QPushButton(merge ? QStringLiteral("⇡ merge") : QStringLiteral("✂ split"), parent);
    button->setObjectName(QStringLiteral("divider_%1").arg(line));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #52525B; font-size: 10px; border: none; padding: 1px; }"
                                         "QPushButton:hover { color: #3B82F6; }"));
    connect(button, &QPushButton::clicked, this, [this, line] {
        // Rebuilt after the click has finished: this button goes with the rebuild.
        QMetaObject::invokeMethod(
            this, [this, line] { tapDivider(line); }, Qt::QueuedConnection);
    });
    return button;
}

// Must run after each change to m_model, as the cards are snapshots of it. Everything is recreated
// rather than patched, which keeps the slide numbers and line counts right after a split or merge.
void ReflowEditorDialog::rebuild()
{
    // Deleting the layout item does not delete its widget, hence the separate deleteLater(). The
    // trailing stretch is an item without a widget, so widget() can be null here.
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_count->setText(slideCountText());
    QWidget* list = m_cards->parentWidget();
    const auto groups = m_model.groups();
    const auto& lines = m_model.lines();
    int number = 1;
    for (const ReflowModel::Group& group : groups) {
        if (group.first > 0)
            m_cards->addWidget(divider(group.first, list));
        auto* card = new QWidget(list);
        card->setObjectName(QStringLiteral("reflowCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        // A style sheet also reaches child widgets; selecting by object name keeps the border and
        // background off the labels and dividers inside the card.
        card->setStyleSheet(QStringLiteral("#reflowCard { background: #18181B; border: 1px solid #27272A; "
                                           "border-radius: 6px; }"));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(10, 6, 10, 6);
        cardColumn->setSpacing(2);
        auto* head = new QHBoxLayout;
        const QString color = colorName(group.color);
        auto* badge = new QLabel(QString::number(number++), card);
        badge->setStyleSheet(
            QStringLiteral("background: %1; color: white; border-radius: 8px; padding: 0 6px;").arg(color));
        head->addWidget(badge);
        auto* label = new QLabel(group.label.isEmpty() ? QStringLiteral("Slide") : group.label, card);
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(color));
        head->addWidget(label);
        head->addStretch(1);
        auto* count = new QLabel(QString::number(group.count) +
                                     (group.count >= 2 ? QStringLiteral(" lines") : QStringLiteral(" line")),
                                 card);
        count->setStyleSheet(QStringLiteral("color: #71717A; font-size: 10px;"));
        head->addWidget(count);
        cardColumn->addLayout(head);
        for (int i = group.first; i < group.first + group.count; ++i) {
            auto* text = new QLabel(lines[i].text, card);
            text->setWordWrap(true);
            cardColumn->addWidget(text);
            if (i + 1 < group.first + group.count)
                cardColumn->addWidget(divider(i + 1, card));
        }
        m_cards->addWidget(card);
    }
    // Takes up the spare height so that a few cards stay at the top at their natural size. The
    // next rebuild() removes it along with the cards.
    m_cards->addStretch(1);
}

} // namespace orbek
