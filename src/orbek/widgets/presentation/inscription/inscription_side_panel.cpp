/*
 * Builds the two forms of a side panel, a narrow strip that opens it and the open panel with its
 * tabs. The open panel reads the controller and the item once, in its constructor, and builds the
 * page of the chosen tab from them. From then on data flows outwards: a click or an edit calls a
 * setter on the controller, and no method here refreshes the labels, badges or chips already
 * built. A changed tab or count therefore shows in a newly constructed panel. Both widgets hold
 * the controller by reference, so it must outlive them.
 */
#include "orbek/widgets/presentation/inscription/inscription_side_panel.h"

#include "orbek/services/presentation/inscription_controller.h"
#include "orbek/widgets/presentation/inscription/inscription_popups.h"
#include "orbek/widgets/scripture/toggle_switch.h"
#include "orbek/widgets/songs/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbek {

namespace {

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #71717A; font-size: 10px; font-weight: 700; letter-spacing: 1px;"));
    return label;
}

// Lays a name at the left and its value at the right, pushed apart by the stretch. The value label
// takes the name as its object name, so a lookup for "Word Count" finds the label holding the
// number, not the caption. The value arrives as finished text and is not updated afterwards.
QWidget* countRow(const QString& name, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* left = new QLabel(name, row);
    left->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    auto* right = new QLabel(value, row);
    right->setObjectName(name);
    right->setStyleSheet(QStringLiteral("color: #E4E4E7; font-weight: 600;"));
    layout->addWidget(left);
    layout->addStretch(1);
    layout->addWidget(right);
    return row;
}

// True as soon as one slide carries exactly this group. The comparison is case-sensitive, so
// "topic" does not match "Topic", and an item without slides gives false.
bool hasGroup(const KeynoteItem& item, const QString& group)
{
    return std::any_of(item.slides.begin(), item.slides.end(), [&](const SlideData& s) { return s.group == group; });
}

// Makes one small button per size and marks the one that equals the controller's size at this
// moment. A click passes the size to the controller and leaves the marking here as it is.
QWidget* fontSizeButtons(InscriptionController& inscription, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const std::pair<const char*, double> sizes[] = {{"S", 10}, {"M", 11}, {"L", 13}};
    for (const auto& [name, size] : sizes) {
        auto* button = new QPushButton(QString::fromLatin1(name), row);
        button->setFixedSize(22, 22);
        // Exact comparison of doubles works here because 10, 11 and 13 are represented exactly. A
        // size outside the table, such as 12, leaves all three buttons unmarked.
        const bool on = inscription.noteFontSize() == size;
        button->setProperty("selected", on);
        button->setStyleSheet(
            on ? QStringLiteral("QPushButton { background: #7C3AED; color: white; border-radius: 4px; }")
               : QStringLiteral("QPushButton { background: #27272A; color: #A1A1AA; border-radius: 4px; }"));
        // The size is copied into the lambda because the loop variable is gone by the time of the
        // click. The controller is captured by reference and must outlive the row. With the row as
        // context, the connection ends when the row is destroyed.
        QObject::connect(button, &QPushButton::clicked, row,
                         [&inscription, size = size] { inscription.setNoteFontSize(size); });
        layout->addWidget(button);
    }
    return row;
}

} // namespace

CollapsedInscriptionPanel::CollapsedInscriptionPanel(InscriptionController& inscription, QWidget* parent)
    : QWidget(parent), m_inscription(inscription)
{
    setObjectName(QStringLiteral("collapsedInscriptionPanel"));
    setCursor(Qt::PointingHandCursor);
}

void CollapsedInscriptionPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x18, 0x18, 0x1B));
    painter.setPen(QColor(0xA1, 0xA1, 0xAA));
    // Moves the origin near the strip's middle and turns the axes by -90 degrees, so text runs
    // upwards and the box's y axis points to the right on screen. In a strip 24 px wide the origin
    // lies at x = 17, and the box's y range of -12 to 8 covers x = 5 to 25.
    painter.translate(width() / 2.0 + 5, height() / 2.0);
    painter.rotate(-90);
    painter.drawText(QRectF(-60, -12, 120, 20), Qt::AlignCenter, QStringLiteral("⚙ Settings"));
}

void CollapsedInscriptionPanel::mousePressEvent(QMouseEvent* event)
{
    // Accepting keeps the press from travelling on to the parent widget. The button is not
    // examined, so a right or middle press opens the panel as well.
    event->accept();
    m_inscription.setPanelExpanded(true);
}

// Builds the header with its tabs, then a scroll area holding the page of the selected tab. The
// item is read during construction only; the connected lambdas keep copies of what they need and
// no reference to it.
InscriptionSettingsPanel::InscriptionSettingsPanel(InscriptionController& inscription, KeynoteItem& item, bool isSermon,
                                                   QWidget* parent)
    : QWidget(parent), m_inscription(inscription)
{
    setObjectName(QStringLiteral("inscriptionSettingsPanel"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the dark panel colour would not appear.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#inscriptionSettingsPanel { background: #18181B; } QLabel { color: #D4D4D8; }"
                                 "QCheckBox { color: #D4D4D8; } QLineEdit, QPlainTextEdit { background: #27272A; "
                                 "color: #E4E4E7; border: 1px solid #3F3F46; border-radius: 4px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    auto* header = new QHBoxLayout;
    // A stored tab of "sermon" counts only for a sermon. For another item the settings page is
    // shown and marked as selected, while the controller's stored tab stays untouched, so it
    // applies again when a sermon is shown.
    const bool sermonTab = isSermon && inscription.panelTab() == QLatin1String("sermon");
    // Captures the constructor's locals by reference, which is sound because it is called only
    // inside the constructor. The click handler it connects lives longer and therefore copies the
    // key.
    const auto tabButton = [&](const QString& text, const QString& key, bool selected) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QStringLiteral("tab_") + key);
        button->setFlat(true);
        button->setStyleSheet(selected ? QStringLiteral("QPushButton { color: white; font-weight: 700; border: none; "
                                                        "border-bottom: 2px solid #8B5CF6; padding: 4px; }")
                                       : QStringLiteral("QPushButton { color: #71717A; border: none; padding: 4px; }"));
        connect(button, &QPushButton::clicked, this, [this, key] { m_inscription.setPanelTab(key); });
        header->addWidget(button);
    };
    tabButton(QStringLiteral("⚙ Settings"), QStringLiteral("settings"), !sermonTab);
    if (isSermon)
        tabButton(QStringLiteral("⛪ Sermon"), QStringLiteral("sermon"), sermonTab);
    header->addStretch(1);
    auto* collapse = new QPushButton(QStringLiteral("«"), this);
    collapse->setObjectName(QStringLiteral("collapsePanel"));
    collapse->setFlat(true);
    collapse->setToolTip(QStringLiteral("Collapse"));
    connect(collapse, &QPushButton::clicked, this, [this] { m_inscription.setPanelExpanded(false); });
    header->addWidget(collapse);
    layout->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("panelBody"));
    // Lets the page follow the width of the viewport. Without it the page would keep its own size,
    // and the keyword chips would not wrap to the width of the panel.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    QWidget* content = sermonTab ? buildSermonDetailsContent(item) : buildSettingsContent(item);
    content->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground);
    // The page was created without a parent; the scroll area takes ownership of it here and
    // deletes it with itself.
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
}

// Returns a page without a parent, so the caller must hand it to an owner. Text figures come from
// the controller's note and the slide count from the item, all taken at the time of the call.
QWidget* InscriptionSettingsPanel::buildSettingsContent(KeynoteItem& item)
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(heading(QStringLiteral("INSCRIPTION SETTINGS"), body));
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Font Size"), body));
    sizeRow->addStretch(1);
    sizeRow->addWidget(fontSizeButtons(m_inscription, body));
    layout->addLayout(sizeRow);
    auto* spellRow = new QHBoxLayout;
    spellRow->addWidget(new QLabel(QStringLiteral("Spell Check"), body));
    spellRow->addStretch(1);
    auto* spell = new ToggleSwitch(body);
    spell->setObjectName(QStringLiteral("spellCheckSwitch"));
    spell->setOn(m_inscription.spellCheckEnabled());
    // The new state is derived from the controller's value at the time of the click, not from the
    // switch, so the controller stays the one source of the setting.
    connect(spell, &ToggleSwitch::clicked, this,
            [this] { m_inscription.setSpellCheckEnabled(!m_inscription.spellCheckEnabled()); });
    spellRow->addWidget(spell);
    layout->addLayout(spellRow);
    auto* line = new QFrame(body);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    const QString& text = m_inscription.note().text();
    layout->addWidget(
        countRow(QStringLiteral("Word Count"), QString::number(InscriptionController::wordCount(text)), body));
    // Counts UTF-16 units of the whole note, spaces and line feeds included: "Amen" followed by a
    // line feed gives 5, and an emoji outside the basic plane counts as 2.
    layout->addWidget(countRow(QStringLiteral("Characters"), QString::number(text.size()), body));
    layout->addWidget(countRow(QStringLiteral("Slides"), QString::number(item.slides.size()), body));
    layout->addStretch(1);
    return body;
}

// Builds the sermon page from a table of fields followed by the keyword chips. Like the settings
// page it is returned without a parent. Edits go to the controller field by field as they are
// typed; there is no separate saving step.
QWidget* InscriptionSettingsPanel::buildSermonDetailsContent(KeynoteItem& item)
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(heading(QStringLiteral("SERMON DETAILS"), body));

    using Field = InscriptionController::SermonField;
    // One row of the form. The label also serves as the object name of the edit widget, so
    // changing a label changes the name under which the widget is found.
    struct Spec
    {
        QString label;
        QString hint;
        Field field;
        QString value;
        QString group; // empty: never auto
    };
    const Spec specs[] = {
        {QStringLiteral("Topic"), QStringLiteral("Sermon topic..."), Field::topic, item.sermonTopic,
         QStringLiteral("Topic")},
        {QStringLiteral("Scripture"), QStringLiteral("1 Kings 1:4"), Field::text, item.sermonText,
         QStringLiteral("Scripture")},
        {QStringLiteral("Preacher"), QStringLiteral("Preacher name..."), Field::preacher, item.sermonPreacher,
         QStringLiteral("Preacher")},
        {QStringLiteral("Description"), QStringLiteral("Brief description..."), Field::description,
         item.sermonDescription, QString()},
    };
    for (const Spec& spec : specs) {
        // The empty test comes first so that the description does not match slides whose group is
        // itself empty. The badge depends on the slides alone: a "Topic" slide marks the topic as
        // auto even if its value is blank, and the field stays editable.
        const bool autoFilled = !spec.group.isEmpty() && hasGroup(item, spec.group);
        auto* labelRow = new QHBoxLayout;
        labelRow->addWidget(new QLabel(spec.label, body));
        if (autoFilled) {
            auto* badge = new QLabel(QStringLiteral("Auto"), body);
            badge->setObjectName(QStringLiteral("auto_") + spec.label);
            badge->setStyleSheet(
                QStringLiteral("background: #14532D; color: #4ADE80; border-radius: 3px; padding: 0 4px; "
                               "font-size: 9px;"));
            labelRow->addWidget(badge);
        }
        labelRow->addStretch(1);
        layout->addLayout(labelRow);
        const QString focus = autoFilled ? QStringLiteral("#22C55E") : QStringLiteral("#8B5CF6");
        // The handlers below outlive the table, which is local to this method, so they capture
        // this copy and not the row.
        const Field field = spec.field;
        // The description is the one field with several lines and needs a different widget, whose
        // change signal works differently too.
        if (field == Field::description) {
            auto* edit = new QPlainTextEdit(spec.value, body);
            edit->setObjectName(spec.label);
            edit->setPlaceholderText(spec.hint);
            edit->setFixedHeight(64);
            edit->setStyleSheet(QStringLiteral("QPlainTextEdit:focus { border: 1px solid %1; }").arg(focus));
            // This signal carries no text, so the handler reads it from the widget. It is
            // connected after the initial text was passed to the constructor, so filling the form
            // does not report an edit.
            connect(edit, &QPlainTextEdit::textChanged, this,
                    [this, edit, field] { m_inscription.setSermonField(field, edit->toPlainText()); });
            layout->addWidget(edit);
        } else {
            auto* edit = new QLineEdit(spec.value, body);
            edit->setObjectName(spec.label);
            edit->setPlaceholderText(spec.hint);
            edit->setStyleSheet(QStringLiteral("QLineEdit:focus { border: 1px solid %1; }").arg(focus));
            // textEdited is sent for the user's input and not for setText, so text set by code
            // would not be written back to the controller.
            connect(edit, &QLineEdit::textEdited, this,
                    [this, field](const QString& text) { m_inscription.setSermonField(field, text); });
            layout->addWidget(edit);
        }
    }

    auto* keywordHeader = new QHBoxLayout;
    keywordHeader->addWidget(heading(QStringLiteral("KEYWORDS"), body));
    keywordHeader->addStretch(1);
    auto* refresh = new QPushButton(QStringLiteral("⟳"), body);
    refresh->setObjectName(QStringLiteral("refreshKeywords"));
    refresh->setFlat(true);
    refresh->setToolTip(QStringLiteral("Refresh keywords"));
    connect(refresh, &QPushButton::clicked, this, [this] { m_inscription.refreshKeywords(); });
    keywordHeader->addWidget(refresh);
    layout->addLayout(keywordHeader);

    // The chips wrap onto further rows as the panel's width runs out.
    auto* chips = new QWidget(body);
    chips->setObjectName(QStringLiteral("keywordChips"));
    auto* chipLayout = new FlowLayout(chips, 4);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    // The chips follow the order of the item's list. An empty list leaves just the add button,
    // with the hint added below it.
    for (const QString& keyword : item.sermonKeywords) {
        auto* chip = new QWidget(chips);
        chip->setObjectName(QStringLiteral("keyword"));
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(QStringLiteral("#keyword { background: #27272A; border-radius: 10px; }"));
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(8, 2, 4, 2);
        chipRow->setSpacing(4);
        auto* text = new QLabel(keyword, chip);
        text->setObjectName(QStringLiteral("keywordText"));
        // Shows a keyword exactly as stored. With automatic detection a keyword such as
        // "<b>grace</b>" would be taken as markup and lose its tags.
        text->setTextFormat(Qt::PlainText);
        text->setStyleSheet(QStringLiteral("color: #E4E4E7;"));
        auto* remove = new QPushButton(QStringLiteral("✕"), chip);
        remove->setObjectName(QStringLiteral("removeKeyword"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setFixedSize(14, 14);
        remove->setStyleSheet(QStringLiteral("QPushButton { color: #A1A1AA; background: transparent; border: none; "
                                             "font-size: 9px; } QPushButton:hover { color: #F87171; }"));
        // The keyword is copied into the handler, which names it to the controller by its text and
        // not by its position. The handler stays valid if the item's list changes while the chip
        // exists.
        connect(remove, &QPushButton::clicked, this, [this, keyword] { m_inscription.removeKeyword(keyword); });
        chipRow->addWidget(text);
        chipRow->addWidget(remove);
        chipLayout->addWidget(chip);
    }
    auto* add = new QPushButton(QStringLiteral("+ Add"), chips);
    add->setObjectName(QStringLiteral("addKeyword"));
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #C4B5FD; border: 1px dashed "
                                      "#7C3AED; border-radius: 10px; padding: 2px 8px; }"));
    connect(add, &QPushButton::clicked, this, [this] {
        // exec runs its own event loop, during which this panel can be destroyed. The guarded
        // pointer becomes null in that case, and the members are then not touched. The dialog's
        // parent is the window and not the panel, so the dialog does not go down with the panel.
        QPointer<InscriptionSettingsPanel> self(this);
        AddKeywordDialog dialog(window());
        const bool ok = dialog.exec() == QDialog::Accepted;
        // The text is read while the dialog still exists and is passed on as typed, without
        // trimming or a check for empty input.
        const QString text = dialog.field()->text();
        if (ok && self)
            m_inscription.addKeyword(text);
    });
    chipLayout->addWidget(add);
    layout->addWidget(chips);
    if (item.sermonKeywords.isEmpty()) {
        auto* hint = new QLabel(QStringLiteral("Add scripture slides to auto-generate keywords"), body);
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("color: #71717A; font-size: 10px;"));
        layout->addWidget(hint);
    }
    layout->addStretch(1);
    return body;
}

} // namespace orbek
