/*
 * Edits section colours, shortcut keys and the default font on a draft copied from the arrangement
 * and font services. Input handlers change the draft, and the rows and font list are rebuilt from
 * it, so the widgets show what the draft accepted. Save writes the draft to both services, while
 * Cancel closes without writing it. Font import is the exception: it runs on the font service at
 * once, and just the resulting choice of default waits for Save. Colours are picked in a small
 * second dialog whose result goes back into the draft.
 */
#include "orbek/widgets/dialogs/arrangement_settings_dialog.h"

#include "common/log_categories.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/cloud_state_support.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/document_error.h"
#include "orbek/services/future_watch.h"
#include "orbek/widgets/shell/file_dialogs.h"

#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

// One round colour swatch; a click picks it.
class ColorDot : public QWidget
{
public:
    // The widget is 8 larger than the circle, which leaves a rim of 4 on each side for the
    // selection glow: a dot of 32 takes 40 by 40.
    ColorDot(quint32 color, int size, QWidget* parent) : QWidget(parent), m_color(color)
    {
        setFixedSize(size + 8, size + 8);
        setCursor(Qt::PointingHandCursor);
    }
    quint32 color() const { return m_color; }
    void setColor(quint32 color)
    {
        m_color = color;
        update();
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    // May be left empty; a click then does nothing.
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Takes the rim off again, so the circle has the size given to the constructor. The glow
        // below grows back over the rim to the widget's edge.
        const QRectF circle = QRectF(rect()).adjusted(4, 4, -4, -4);
        if (m_selected) {
            QColor glow(Qt::white);
            glow.setAlphaF(0.35);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(circle.adjusted(-4, -4, 4, 4));
        }
        // The top byte of the value is alpha, so an opaque colour needs 0xFF there; with zero the
        // dot would be invisible.
        p.setBrush(QColor::fromRgba(m_color));
        p.setPen(m_selected ? QPen(Qt::white, 2.5) : Qt::NoPen);
        p.drawEllipse(circle);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onClick)
            onClick();
    }

private:
    quint32 m_color;
    bool m_selected = false;
};

namespace {

QLabel* styled(const QString& text, const char* style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QString::fromLatin1(style));
    return label;
}

} // namespace

// --- colour picker ---------------------------------------------------------------------------

SectionColorPicker::SectionColorPicker(const QString& section, quint32 color, QWidget* parent)
    : QDialog(parent), m_choice(color)
{
    setObjectName("sectionColorPicker");
    setWindowTitle("Pick Color for " + section);
    auto* column = new QVBoxLayout(this);
    column->addWidget(styled("Pick Color for " + section, "font-size: 16px; font-weight: 600;", this));
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    const auto& colours = ArrangementSettingsDraft::palette();
    for (int i = 0; i < colours.size(); ++i) {
        auto* dot = new ColorDot(colours.at(i), 32, this);
        // The colour is captured by value, since the handler runs long after the loop has ended.
        dot->onClick = [this, c = colours.at(i)] { choose(c); };
        // Six dots to a row, filled left to right: index 8 lands in row 1, column 2.
        grid->addWidget(dot, i / 6, i % 6);
        m_dots.append(dot);
    }
    column->addLayout(grid);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    QPushButton* select = buttons->addButton("Select", QDialogButtonBox::AcceptRole);
    select->setProperty("primary", true);
    // Accepting carries no colour with it; the opener reads choice() when accepted arrives.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    // Needs the dots to exist, as it marks the one that matches the starting colour.
    choose(color);
}

// Records the colour and marks the dots by comparing values. A colour outside the palette marks
// none, yet stays the choice, so Select without a click returns the colour the dialog was opened
// with.
void SectionColorPicker::choose(quint32 color)
{
    m_choice = color;
    for (ColorDot* dot : m_dots)
        dot->setSelected(dot->color() == color);
}

// --- dialog ----------------------------------------------------------------------------------

ArrangementSettingsDialog::ArrangementSettingsDialog(ArrangementService& arrangements, CustomFontService& fonts,
                                                     const QStringList& sections, QWidget* parent)
    : QDialog(parent), m_arrangements(arrangements), m_fontService(fonts), m_draft(arrangements, fonts, sections)
{
    setObjectName("arrangementSettingsDialog");
    setWindowTitle("Preferences");
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);
    column->addWidget(styled("Preferences", "font-size: 18px; font-weight: 600;", this));

    auto* content = new QWidget(this);
    // The size is fixed, so a long section list scrolls: the scroll area has the stretch and takes
    // the height the other parts leave.
    content->setFixedSize(500, 600);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    body->addWidget(styled("Arrangement Settings", "font-size: 15px; font-weight: 600;", content));
    body->addWidget(styled("Customize colors and shortcut keys for song sections.", "color: #A1A1AA;", content));

    auto* captions = new QHBoxLayout;
    captions->addWidget(styled("Section", "color: #A1A1AA; font-size: 12px;", content), 1);
    auto* colorCaption = styled("Color", "color: #A1A1AA; font-size: 12px;", content);
    // The 48 here and for the key caption matches the widths of the dot box and key field in
    // rebuildRows; change them together or the captions no longer line up.
    colorCaption->setFixedWidth(48);
    captions->addWidget(colorCaption);
    auto* keyCaption = styled("Key", "color: #A1A1AA; font-size: 12px;", content);
    keyCaption->setFixedWidth(48);
    captions->addWidget(keyCaption);
    body->addLayout(captions);

    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 8, 0);
    m_rowsLayout->setSpacing(4);
    scroll->setWidget(m_rows);
    body->addWidget(scroll, 1);

    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet("color: #27272A;");
    body->addWidget(line);
    auto* adding = new QHBoxLayout;
    m_newSection = new QLineEdit(content);
    m_newSection->setObjectName("newSectionField");
    m_newSection->setPlaceholderText("New Section Name (e.g. Solo)");
    adding->addWidget(m_newSection, 1);
    auto* plus = new QPushButton("+", content);
    plus->setObjectName("addSectionButton");
    plus->setFixedWidth(40);
    adding->addWidget(plus);
    body->addLayout(adding);
    connect(plus, &QPushButton::clicked, this, &ArrangementSettingsDialog::addNewSection);
    connect(m_newSection, &QLineEdit::returnPressed, this, &ArrangementSettingsDialog::addNewSection);

    body->addSpacing(8);
    body->addWidget(styled("Font Settings", "font-size: 15px; font-weight: 600;", content));
    body->addWidget(styled("Set the default font for new keynotes and themes.", "color: #A1A1AA;", content));
    auto* fontRow = new QHBoxLayout;
    m_fonts = new QComboBox(content);
    m_fonts->setObjectName("defaultFontBox");
    fontRow->addWidget(m_fonts, 1);
    auto* import = new QPushButton("Import Fonts...", content);
    import->setObjectName("importFontsButton");
    fontRow->addWidget(import);
    body->addLayout(fontRow);
    m_importError = styled({}, "color: #EF9A9A; font-size: 11px;", content);
    m_importError->setWordWrap(true);
    m_importError->hide();
    body->addWidget(m_importError);
    connect(import, &QPushButton::clicked, this, &ArrangementSettingsDialog::importFonts);
    // activated comes from the user's choice and not from setCurrentIndex, so rebuildFonts can
    // select an entry without writing to the draft.
    connect(m_fonts, &QComboBox::activated, this, [this](int index) {
        const QString family = m_fonts->itemData(index).toString();
        // An entry without a family, such as a separator, leaves the draft as it is.
        if (!family.isEmpty()) {
            m_draft.setSelectedFont(family);
            m_fonts->setFont(QFont(family));
        }
    });
    column->addWidget(content);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    QPushButton* saveButton = buttons->addButton("Save", QDialogButtonBox::AcceptRole);
    saveButton->setObjectName("arrangementSave");
    saveButton->setProperty("primary", true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, &ArrangementSettingsDialog::save);
    column->addWidget(buttons);

    // The first fill uses the same functions as later refreshes; they need the row layout and the
    // combo box made above.
    rebuildRows();
    rebuildFonts();
}

// Finds the key field by the "section" property that rebuildRows puts on it; null when no field
// carries that name.
QLineEdit* ArrangementSettingsDialog::shortcutField(const QString& section) const
{
    for (QLineEdit* field : m_rows->findChildren<QLineEdit*>()) {
        if (field->property("section").toString() == section)
            return field;
    }
    return nullptr;
}

// Throws the rows away and makes them again from the draft. Runs after a section is added or a
// colour is picked; typing a shortcut updates its own field instead.
void ArrangementSettingsDialog::rebuildRows()
{
    // takeAt hands over the item, which must be deleted here, and deleting it does not delete the
    // row widget. The widget goes through deleteLater, so it lives until control is back in the
    // event loop. The stretch at the end has no widget, hence the check.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* row = item->widget())
            row->deleteLater();
        delete item;
    }
    for (const auto& [name, color] : m_draft.colors().entries()) {
        auto* row = new QWidget(m_rows);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->addWidget(styled(name, "font-size: 13px;", row), 1);
        auto* dot = new ColorDot(color, 22, row);
        auto* dotBox = new QWidget(row);
        dotBox->setFixedWidth(48);
        auto* dotLayout = new QHBoxLayout(dotBox);
        dotLayout->setContentsMargins(0, 0, 0, 0);
        dotLayout->addWidget(dot, 0, Qt::AlignLeft);
        // The name is copied through an init capture: a structured binding cannot be captured
        // directly before C++20, and the handler outlives this loop anyway. The dot is asked for
        // its colour at the time of the click.
        dot->onClick = [this, section = name, dot] { showColorPicker(section, dot->color()); };
        layout->addWidget(dotBox);
        auto* key = new QLineEdit(row);
        key->setProperty("section", name);
        key->setMaxLength(1);
        key->setFixedWidth(48);
        key->setAlignment(Qt::AlignCenter);
        key->setPlaceholderText(QStringLiteral("\u2014"));
        key->setText(m_draft.shortcutShown(name));
        // textEdited is emitted for typing but not for setText, so writing the text back does not
        // call this handler again. The field ends up with what the draft shows for the section,
        // which may differ from what was typed.
        connect(key, &QLineEdit::textEdited, this, [this, key, section = name](const QString& text) {
            m_draft.setShortcutText(section, text);
            key->setText(m_draft.shortcutShown(section));
        });
        layout->addWidget(key);
        m_rowsLayout->addWidget(row);
    }
    // Keeps a short list at the top of the scroll area; without it the rows would spread over the
    // height.
    m_rowsLayout->addStretch(1);
}

// Lists imported families first, then a separator, then the built-in ones. With A and B imported
// and C built in, the list is A, B, separator, C; if the draft's font is D, it goes in front of A.
void ArrangementSettingsDialog::rebuildFonts()
{
    m_fonts->clear();
    const QStringList custom = m_fontService.loadedFamilies();
    QStringList families = custom;
    // An empty string marks the place of the separator, which is left out when there is nothing
    // above it.
    if (!custom.isEmpty())
        families.append(QString()); // divider
    families += ArrangementSettingsDraft::builtInFonts();
    // A default chosen elsewhere (a document's font, say) stays choosable.
    if (!families.contains(m_draft.selectedFont()))
        families.prepend(m_draft.selectedFont());
    for (const QString& family : families) {
        if (family.isEmpty()) {
            m_fonts->insertSeparator(m_fonts->count());
            continue;
        }
        // The family is also stored as item data; findData below and the activated handler depend
        // on it.
        m_fonts->addItem(family, family);
        // Shows each name in its own font. The entry just added is the last one, hence count() -
        // 1.
        m_fonts->setItemData(m_fonts->count() - 1, QFont(family), Qt::FontRole);
    }
    m_fonts->setCurrentIndex(m_fonts->findData(m_draft.selectedFont()));
    m_fonts->setFont(QFont(m_draft.selectedFont()));
    // At most about 300 high when open.
    m_fonts->setMaxVisibleItems(std::max(1, 300 / std::max(1, m_fonts->fontMetrics().height() + 8)));
}

void ArrangementSettingsDialog::addNewSection()
{
    // When the draft refuses the name, the text stays in the field to be corrected.
    if (!m_draft.addSection(m_newSection->text()))
        return;
    m_newSection->clear();
    rebuildRows();
}

void ArrangementSettingsDialog::showColorPicker(const QString& section, quint32 color)
{
    // open() returns at once, so the result is handled in the accepted handler and the picker has
    // to live on the heap. It deletes itself on closing; its choice is read before that, while
    // accepted is being emitted.
    auto* picker = new SectionColorPicker(section, color, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::accepted, this, [this, picker, section] {
        m_draft.setColor(section, picker->choice());
        // The rows hold their own copy of the colour, so they are made again to show the new one.
        rebuildRows();
    });
    picker->open();
}

void ArrangementSettingsDialog::importFonts()
{
    const QStringList files = FileDialogs::instance().openFiles(this, "Import Fonts", "Fonts (*.ttf *.otf)");
    // Nothing was picked: any earlier error stays visible and the fonts are untouched.
    if (files.isEmpty())
        return;
    m_importError->hide();
    // The import finishes later; the first handler takes the imported families, the second the
    // failure.
    whenDone(
        this, m_fontService.importFontFiles(files),
        [this](const QStringList& families) {
            // The first imported family becomes the draft's default, which still needs Save to
            // take effect. An empty result keeps the current choice.
            if (!families.isEmpty())
                m_draft.setSelectedFont(families.first());
            rebuildFonts();
        },
        [this](std::exception_ptr error) {
            // The log gets the full description, while the label gets the user message, or the
            // general sentence if the error has none.
            qCWarning(lcApp).noquote() << "[ArrangementSettings] Font import failed: " + describe(error);
            m_importError->setText(
                "Import failed: " +
                userMessageOf(error, QStringLiteral("Something went wrong; the details are in the log.")));
            m_importError->show();
            rebuildFonts();
        });
}

// The one place where the draft is written to the services; it comes before accept(), so whoever
// reacts to accepted finds the new settings handed over.
void ArrangementSettingsDialog::save()
{
    m_draft.save(m_arrangements, m_fontService);
    accept();
}

} // namespace orbek
