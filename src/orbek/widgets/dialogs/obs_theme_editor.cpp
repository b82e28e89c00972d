/*
 * Runs a modal editor in which a preview canvas and a properties panel work on one shared model.
 * The panel's controls read and write that model. A change of structure makes the model signal a
 * full rebuild of the panel, while a change of values or geometry refreshes the existing controls
 * in place. Save stores the model's result and accepts the dialog, and the two static entry points
 * read that result after exec() returns. Rows and controls carry dynamic properties such as "part"
 * and "layerLabel", by which the lookup methods find them.
 */
#include "orbek/widgets/dialogs/obs_theme_editor.h"

#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/overlay/obs_theme_editor_model.h"
#include "orbek/widgets/artboard/right_panel_parts.h"
#include "orbek/widgets/dialogs/overlay_preview_canvas.h"
#include "orbek/widgets/shell/file_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orbek {

namespace {

constexpr int kWidth = 1100;
constexpr int kHeight = 700;
constexpr int kPanelWidth = 320;
// The rows accept drags of this type alone, so text or files dragged in from elsewhere are
// refused.
const char* const kLayerMime = "application/x-orbek-overlay-layer";
const QString kImageFilter = QStringLiteral("Images (*.bmp *.gif *.jpeg *.jpg *.png)");

// Empties a layout and disposes of the widgets placed directly in it. takeAt() hands the item over
// to the caller, hence the delete at the end of the loop. Widgets inside a nested layout are not
// reached and would stay behind as children of the panel, so a row must be wrapped in a widget
// before it goes into the panel's layout.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Detached at once and not just when it is deleted: control() and layerRow() search
            // the panel's children and would otherwise still find the old widgets until the event
            // loop runs.
            widget->setParent(nullptr);
            // The click that led to the rebuild may come from this very widget, whose handler is
            // then still on the stack, so it cannot be deleted directly.
            widget->deleteLater();
        }
        delete item;
    }
}

// A row of the layer list: click selects; press and move drags its entry onto another row.
class LayerRowWidget : public QFrame
{
public:
    // The entry identifies the row in drag data. Both callbacks are called without a check, so
    // neither may be empty.
    LayerRowWidget(const QString& entry, std::function<void()> onClick,
                   std::function<void(const QString& dragged)> onDrop, QWidget* parent)
        : QFrame(parent), m_entry(entry), m_onClick(std::move(onClick)), m_onDrop(std::move(onDrop))
    {
        setAcceptDrops(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
    }

    void setLook(bool selected)
    {
        // Remembered so that applyLook(false) can bring back the right look after a hover or a
        // drag.
        m_selected = selected;
        applyLook(false);
    }

protected:
    // A press just records its position, because it may turn into a click or a drag; the release
    // or the move decides. The base handler is not called, since it would ignore the event and the
    // row would then not receive the move and release that follow.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressAt = event->position().toPoint();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A drag clears m_pressAt when it starts, so the end of a drag does not count as a click.
        if (event->button() == Qt::LeftButton && m_pressAt) {
            m_pressAt.reset();
            // Called through a local copy, so the callable stays alive even if the selection
            // rebuilds the list and m_onClick goes away with the row.
            const auto click = m_onClick;
            click();
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
            return;
        // The distance is |dx| + |dy|. With a start distance of 10, a move of 6 right and 3 down
        // gives 9 and remains a click, while 6 and 4 gives 10 and starts the drag.
        if ((event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // Cleared before exec(), which runs its own event loop, so that further moves cannot start
        // a second drag.
        m_pressAt.reset();
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        // The payload is the row's entry in UTF-8; the enter and drop handlers of the target row
        // decode it the same way.
        mime->setData(kLayerMime, m_entry.toUtf8());
        drag->setMimeData(mime);
        // The chip that follows the pointer: the row as it looks.
        drag->setPixmap(grab());
        // Turns the row into an empty dashed slot while its picture travels. This has to follow
        // grab(), or the picture would show the empty slot instead.
        setStyleSheet(QStringLiteral("QFrame { background: transparent; border: 1px dashed #333333; "
                                     "border-radius: 4px; } QLabel { color: transparent; }"));
        drag->exec(Qt::MoveAction);
        applyLook(false);
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // A drag that is not accepted here gets no drop on this row. Refusing the row's own entry
        // also keeps it from lighting up as a target for itself.
        if (event->mimeData()->hasFormat(kLayerMime) &&
            QString::fromUtf8(event->mimeData()->data(kLayerMime)) != m_entry) {
            event->acceptProposedAction();
            applyLook(true);
        }
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { applyLook(false); }
    void dropEvent(QDropEvent* event) override
    {
        // A drop is not followed by a leave event, so the hover look has to be removed here.
        applyLook(false);
        const QString dragged = QString::fromUtf8(event->mimeData()->data(kLayerMime));
        // The data is empty when the format is missing, so such a drop ends here along with a drop
        // of the row on itself.
        if (dragged.isEmpty() || dragged == m_entry)
            return;
        event->acceptProposedAction();
        // Copied for the same reason as the click callback: the reordering can replace the rows.
        const auto drop = m_onDrop;
        drop(dragged);
    }

private:
    // Hover wins over selected, and selected over plain. Hover is not stored, so passing false
    // returns to whatever m_selected says. Each style sheet replaces the previous one as a whole,
    // which is why each branch styles the labels too. QLabel derives from QFrame, so without
    // "border: none" the labels would get the row's border as well.
    void applyLook(bool hovered)
    {
        if (hovered)
            setStyleSheet(QStringLiteral("QFrame { background: #1A3A2A; border: 1px solid #4CAF50; border-radius: "
                                         "4px; } QLabel { border: none; background: transparent; color: #CCCCCC; }"));
        else if (m_selected)
            setStyleSheet(QStringLiteral("QFrame { background: #1B2E1C; border: 1px solid #66BB6A; border-radius: "
                                         "4px; } QLabel { border: none; background: transparent; color: white; "
                                         "font-weight: 600; }"));
        else
            setStyleSheet(QStringLiteral("QFrame { background: #1E1E1E; border: 1px solid #2A2A2A; border-radius: "
                                         "4px; } QLabel { border: none; background: transparent; color: #999999; }"));
    }

    // Identifies the row among the layers, both as drag payload and as drop target.
    QString m_entry;
    std::function<void()> m_onClick;
    std::function<void(const QString&)> m_onDrop;
    // Where the left button went down, in row coordinates; empty when no press is pending or once
    // a drag has begun.
    std::optional<QPoint> m_pressAt;
    bool m_selected = false;
};

// A row that runs an action when clicked outside its buttons.
class ClickFrame : public QFrame
{
public:
    // The callback may be empty; clicks then do nothing.
    ClickFrame(std::function<void()> onClick, QWidget* parent) : QFrame(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on the press, as there is no drag to tell apart from a click. A button inside the frame
    // keeps its own press, whereas a label ignores it and lets it pass up to the frame.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onClick) {
            // The callback may lead to a rebuild that discards this frame, so it runs from a copy
            // that does not depend on the member.
            const auto click = m_onClick;
            click();
        }
    }

private:
    std::function<void()> m_onClick;
};

// Puts two widgets side by side with equal stretch. The layout has no parent yet; the caller must
// add it to another layout, which then owns it.
QHBoxLayout* pairRow(QWidget* a, QWidget* b)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(a, 1);
    row->addWidget(b, 1);
    return row;
}

} // namespace

// Returns a reference to one function shared by the whole process, so it can be replaced, for
// example by one that returns a fixed path without opening a dialog. A replacement must return an
// empty string for "nothing chosen", since the callers test for that, and must not be an empty
// function.
ObsThemeEditor::ImageChooser& ObsThemeEditor::imageChooser()
{
    static ImageChooser chooser = [](QWidget* parent, const QString& title) {
        return FileDialogs::instance().openFile(parent, title, kImageFilter);
    };
    return chooser;
}

// The model is created in the initialiser list because title(), the canvas and the first panel
// build all read it. It is a child of the editor and is destroyed with it. The service pointer may
// be null; the scene list is then empty.
ObsThemeEditor::ObsThemeEditor(const ObsTheme& theme, const QString& slideType,
                               const std::optional<CustomOverlay>& overlay, ObsWebSocketService* obs,
                               const QStringList& customFonts, QWidget* parent)
    : OverlayDialog(QSize(kWidth, kHeight), QSize(640, 420), 20, parent),
      m_model(new ObsThemeEditorModel(theme, slideType, overlay, this)), m_obs(obs),
      m_fonts(ObsThemeEditorModel::allFonts(customFonts))
{
    setWindowTitle(title());
    frame()->setObjectName(QStringLiteral("editorCard"));
    frame()->setAttribute(Qt::WA_StyledBackground);
    frame()->setStyleSheet(QStringLiteral("QWidget#editorCard { background: #181818; border: 1px solid #333333; "
                                          "border-radius: 8px; } QLabel { color: #CCCCCC; }"));
    // With no parent there is nothing to lay the card over, so the window itself takes the card's
    // size. paintEvent() makes the same distinction and then draws no dimming.
    if (!parent)
        resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(frame());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Title bar.
    auto* bar = new QWidget(frame());
    bar->setFixedHeight(48);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 0, 12, 0);
    barLayout->addWidget(new QLabel(QStringLiteral("📺"), bar));
    auto* heading = new QLabel(title(), bar);
    heading->setObjectName(QStringLiteral("editorTitle"));
    heading->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: 600;"));
    barLayout->addWidget(heading);
    barLayout->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    m_cancel->setFlat(true);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: #AAAAAA; border: none; padding: 6px 12px; }"));
    m_save = new QPushButton(QStringLiteral("Save"), bar);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: #2E7D32; color: white; border: none; "
                                         "border-radius: 4px; padding: 6px 16px; font-weight: 600; }"));
    for (QPushButton* b : {m_cancel, m_save}) {
        b->setCursor(Qt::PointingHandCursor);
        // An auto-default button reacts to Enter pressed elsewhere in a dialog, so without this,
        // Enter in a text field could cancel or save.
        b->setAutoDefault(false);
        barLayout->addWidget(b);
    }
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Must be set before the call, because reject() otherwise keeps an editor with changes
        // open.
        m_cancelling = true;
        reject();
    });
    connect(m_save, &QPushButton::clicked, this, &ObsThemeEditor::save);
    layout->addWidget(bar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_preview = new OverlayPreviewCanvas(*m_model, frame());
    // The stretch gives the canvas what the fixed panel leaves over: about 1100 - 320 = 780 pixels
    // at full card width.
    body->addWidget(m_preview, 1);
    m_scroll = new QScrollArea(frame());
    m_scroll->setFixedWidth(kPanelWidth);
    // Lets the panel follow the width of the scroll area and take a new height after each rebuild.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #1C1C1C; border: none; border-left: 1px solid "
                                           "#2A2A2A; } QScrollArea > QWidget { background: #1C1C1C; } "
                                           "#propertiesPanel { background: #1C1C1C; } QLabel { color: #CCCCCC; }"));
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("propertiesPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(12, 10, 12, 12);
    m_panelLayout->setSpacing(6);
    m_scroll->setWidget(m_panel);
    body->addWidget(m_scroll);
    layout->addLayout(body, 1);

    connect(m_model, &ObsThemeEditorModel::structureChanged, this, &ObsThemeEditor::rebuildPanel);
    connect(m_model, &ObsThemeEditorModel::valuesChanged, this, [this] { m_controls.refresh(); });
    connect(m_model, &ObsThemeEditorModel::geometryChanged, this, [this] { m_controls.refresh(); });
    // The signals report later changes, so the first panel has to be built by hand.
    rebuildPanel();
}

ObsThemeEditor::~ObsThemeEditor() = default;

// The editor lives on the stack and exec() blocks until it closes. An empty result means it closed
// without a save, which lets the caller tell a cancel from a save that changed nothing.
std::optional<ObsTheme> ObsThemeEditor::show(QWidget* parent, const ObsTheme& theme, const QString& slideType,
                                             ObsWebSocketService* obs, const QStringList& customFonts)
{
    ObsThemeEditor editor(theme, slideType, std::nullopt, obs, customFonts, parent);
    editor.exec();
    return editor.savedTheme();
}

// Works like show(), but with the slide type fixed to "custom" and an overlay for the model, so
// that it is the overlay result that is read back.
std::optional<CustomOverlayEditResult> ObsThemeEditor::showWithCustomOverlay(QWidget* parent, const ObsTheme& theme,
                                                                             const CustomOverlay& overlay,
                                                                             ObsWebSocketService* obs,
                                                                             const QStringList& customFonts)
{
    ObsThemeEditor editor(theme, QStringLiteral("custom"), overlay, obs, customFonts, parent);
    editor.exec();
    return editor.savedOverlay();
}

QString ObsThemeEditor::title() const
{
    return QStringLiteral("Edit ") + ObsThemeEditorModel::slideTypeLabel(m_model->slideType()) +
           QStringLiteral(" Overlay");
}

void ObsThemeEditor::paintEvent(QPaintEvent*)
{
    if (!parentWidget())
        return;
    QPainter painter(this);
    // Dims what lies behind the card. An alpha of 0xDD is 221 of 255, so the black covers about 87
    // percent.
    painter.fillRect(rect(), QColor(0, 0, 0, 0xDD));
}

// Cancel, Escape and the window's close button all end here, as QDialog turns the latter two into
// reject(). While an image chooser is open even Cancel is refused, because chooseImage() is still
// running on this editor. For example, Escape with unsaved edits finds m_cancelling false and the
// model dirty, and nothing happens.
void ObsThemeEditor::reject()
{
    // Only "Cancel" drops edits; a click beside the dialog or Escape closes an unchanged editor only.
    if (m_choosing || (!m_cancelling && m_model->isDirty()))
        return;
    QDialog::reject();
}

// Fills one of the two results, depending on what is being edited. This has to come before
// accept(), which ends the exec() whose caller reads the result.
void ObsThemeEditor::save()
{
    if (m_model->isCustomOverlay())
        m_savedOverlay = m_model->overlayResult();
    else
        m_savedTheme = m_model->result();
    accept();
}

// Returns the first widget in the panel whose "part" property matches, or null. A widget without
// the property reads as an empty string, so an empty argument would match the first untagged
// widget. Pointers obtained here go stale with the next rebuild.
QWidget* ObsThemeEditor::control(const QString& part) const
{
    for (QWidget* widget : m_panel->findChildren<QWidget*>()) {
        if (widget->property("part").toString() == part)
            return widget;
    }
    return nullptr;
}

// Searches the whole dialog, title bar included, for an exact text. Some texts contain an icon:
// the button that adds a text element reads "T Text". Buttons in a separate child window and those
// marked "gone" are skipped.
QAbstractButton* ObsThemeEditor::button(const QString& text) const
{
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
        if (b->text() == text && b->window() == this && b->parentWidget() && !b->property("gone").toBool())
            return b;
    }
    return nullptr;
}

// Serves both kinds of list, as each sets "layerLabel" on its rows. When two rows share a label,
// the first one is returned.
QWidget* ObsThemeEditor::layerRow(const QString& label) const
{
    for (QWidget* widget : m_panel->findChildren<QWidget*>()) {
        if (widget->property("layerLabel").toString() == label)
            return widget;
    }
    return nullptr;
}

QString ObsThemeEditor::chooseImage(const QString& title)
{
    // The dialog belongs to the editor; while it is open the editor ignores a close.
    QPointer<ObsThemeEditor> self(this);
    m_choosing = true;
    const QString path = imageChooser()(this, title);
    // The chooser can run an event loop in which the editor is destroyed. No member may be touched
    // then, and the empty return makes the callers stop before they use the model.
    if (!self)
        return {};
    m_choosing = false;
    return path;
}

// ---- properties panel -------------------------------------------------------------------------

void ObsThemeEditor::rebuildPanel()
{
    // The refreshers hold plain pointers to the controls, so they must go before the widgets do; a
    // refresh in between would otherwise reach discarded controls.
    m_controls.clear();
    clearLayout(m_panelLayout);
    QWidget* p = m_panel;
    ObsThemeEditorModel& model = *m_model;
    if (model.isCustomOverlay()) {
        m_panelLayout->addWidget(m_controls.divider(p));
        m_panelLayout->addWidget(m_controls.sectionHeader(QStringLiteral("OVERLAY ELEMENTS"), p));
        m_panelLayout->addWidget(buildCustomElementList(p));
    } else {
        m_panelLayout->addWidget(m_controls.fieldLabel(QStringLiteral("Elements"), p));
        m_panelLayout->addWidget(buildLayerList(p));
        auto* add = new QPushButton(QStringLiteral("Add Image"), p);
        add->setCursor(Qt::PointingHandCursor);
        add->setStyleSheet(QStringLiteral("QPushButton { background: #222222; color: #CCCCCC; border: 1px solid "
                                          "#333333; border-radius: 4px; padding: 6px; }"));
        connect(add, &QPushButton::clicked, this, &ObsThemeEditor::addImage);
        m_panelLayout->addWidget(add);
    }
    auto* line = new QFrame(p);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #2A2A2A;"));
    m_panelLayout->addWidget(line);

    // The selection decides what the lower part shows. An empty optional compares unequal to a
    // string, so having no selection falls through to the last branch, and so does an id of any
    // other kind. The startsWith() test needs its own check because it dereferences the optional.
    const std::optional<QString>& element = model.selectedElementId();
    if (model.isCustomOverlay() && model.selectedCustomElementId()) {
        m_panelLayout->addWidget(buildCustomElementProperties(p));
    } else if (element == QStringLiteral("title")) {
        m_panelLayout->addWidget(buildBoxProperties(true, p));
    } else if (element == QStringLiteral("body")) {
        m_panelLayout->addWidget(buildBoxProperties(false, p));
    } else if (element && element->startsWith(QStringLiteral("img_"))) {
        m_panelLayout->addWidget(buildImageProperties(p));
    } else {
        if (model.isCustomOverlay())
            m_panelLayout->addWidget(buildOverlaySettings(p));
        m_panelLayout->addWidget(buildAnimation(p));
        auto* hint = new QLabel(QStringLiteral("Select an element\nto edit its properties"), p);
        hint->setAlignment(Qt::AlignCenter);
        hint->setStyleSheet(QStringLiteral("color: #555555; padding: 16px;"));
        m_panelLayout->addWidget(hint);
    }
    // Keeps the rows at the top when the panel is shorter than the scroll area. clearLayout()
    // removes the stretch again with the rest.
    m_panelLayout->addStretch(1);
}

QWidget* ObsThemeEditor::buildLayerList(QWidget* parent)
{
    auto* list = new QWidget(parent);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    const QString selected = m_model->selectedElementId().value_or(QString());
    for (const ObsThemeEditorModel::LayerRow& row : m_model->layerRows()) {
        // A row has two identifiers: the key selects it and the entry orders it. Both are copied
        // because the callbacks run long after this loop has ended.
        const QString key = row.key;
        const QString entry = row.entry;
        auto* widget = new LayerRowWidget(
            entry, [this, key] { m_model->select(key); },
            [this, entry](const QString& dragged) { m_model->dropLayer(dragged, entry); }, list);
        // These properties describe the row to code that looks it up, such as layerRow(); the look
        // itself is set separately by setLook().
        widget->setProperty("layerLabel", row.label);
        widget->setProperty("layerNumber", row.number);
        widget->setProperty("layerEntry", entry);
        widget->setProperty("selected", key == selected);
        widget->setLook(key == selected);
        auto* rowLayout = new QHBoxLayout(widget);
        rowLayout->setContentsMargins(6, 0, 8, 0);
        rowLayout->setSpacing(6);
        rowLayout->addWidget(new QLabel(QStringLiteral("⋮⋮"), widget));
        rowLayout->addWidget(new QLabel(QString::number(row.number), widget));
        rowLayout->addWidget(new QLabel(row.picture ? QStringLiteral("🖼") : QStringLiteral("T"), widget));
        rowLayout->addWidget(new QLabel(row.label, widget), 1);
        layout->addWidget(widget);
    }
    return list;
}

void ObsThemeEditor::addImage()
{
    // Empty when the choice was cancelled or the editor is gone; the model is left alone in both
    // cases.
    const QString path = chooseImage(QStringLiteral("Select overlay image"));
    if (!path.isEmpty())
        m_model->addImage(path);
}

QWidget* ObsThemeEditor::buildCustomElementList(QWidget* parent)
{
    auto* list = new QWidget(parent);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    // May be null; the loop then adds no rows and the list consists of the add buttons.
    const CustomOverlay* overlay = m_model->overlay();
    const QString selected = m_model->selectedCustomElementId().value_or(QString());
    for (int i = 0; overlay && i < int(overlay->elements.size()); ++i) {
        const CustomOverlayElement& element = overlay->elements.at(i);
        // Copied, since the callbacks outlive this reference into the element list, which can
        // change in the meantime.
        const QString id = element.id;
        // The prefix tells the model that a custom element is meant, while the selected id comes
        // back without it: element "7" is selected as "coel_7" but compared as "7" below.
        auto* row = new ClickFrame([this, id] { m_model->select(QStringLiteral("coel_") + id); }, list);
        row->setFixedHeight(30);
        const bool on = id == selected;
        row->setProperty("layerLabel", ObsThemeEditorModel::elementRowLabel(element));
        row->setProperty("selected", on);
        row->setStyleSheet(on ? QStringLiteral("QFrame { background: #1B2E1C; border: 1px solid #66BB6A; "
                                               "border-radius: 4px; } QLabel { border: none; color: white; "
                                               "font-weight: 600; }")
                              : QStringLiteral("QFrame { background: #1E1E1E; border: 1px solid #2A2A2A; "
                                               "border-radius: 4px; } QLabel { border: none; color: #999999; }"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 0, 4, 0);
        rowLayout->setSpacing(6);
        rowLayout->addWidget(new QLabel(QString::number(i + 1), row));
        // An element of any type not named here gets the text icon.
        const QString icon = element.type == u"countdown" ? QStringLiteral("⏲")
                             : element.type == u"timer"   ? QStringLiteral("⌛")
                             : element.type == u"image"   ? QStringLiteral("🖼")
                                                          : QStringLiteral("T");
        rowLayout->addWidget(new QLabel(icon, row));
        auto* label = new QLabel(row);
        label->setText(
            label->fontMetrics().elidedText(ObsThemeEditorModel::elementRowLabel(element), Qt::ElideRight, 200));
        // The label follows the element's text as it is typed.
        m_controls.add([this, label, id] {
            // Looked up again by id at each refresh, because a kept pointer could dangle once the
            // list changes. If the element is gone, the label keeps its last text.
            if (const CustomOverlayElement* e = m_model->customElement(id))
                label->setText(
                    label->fontMetrics().elidedText(ObsThemeEditorModel::elementRowLabel(*e), Qt::ElideRight, 200));
        });
        rowLayout->addWidget(label, 1);
        auto* remove = new QToolButton(row);
        remove->setText(QStringLiteral("✕"));
        remove->setProperty("part", QStringLiteral("remove:%1").arg(i));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QToolButton { color: #888888; border: none; }"));
        // Removes by position, and the position is fixed when the row is built. Whatever adds,
        // removes or reorders elements must therefore rebuild the panel before the next click.
        connect(remove, &QToolButton::clicked, this, [this, i] { m_model->removeOverlayElement(i); });
        rowLayout->addWidget(remove);
        layout->addWidget(row);
    }
    // The four add buttons, two to a row.
    const auto addButton = [this, list](const QString& label, const QString& icon, const QString& kind) {
        // The visible text combines icon and label, so the kind is also stored in "part", giving
        // for example "add:timer".
        auto* b = new QPushButton(icon + QLatin1Char(' ') + label, list);
        b->setProperty("part", QStringLiteral("add:%1").arg(kind));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { background: #222222; color: #CCCCCC; border: 1px solid "
                                        "#333333; border-radius: 4px; padding: 5px; }"));
        connect(b, &QPushButton::clicked, this, [this, kind] { m_model->addOverlayElement(kind); });
        return b;
    };
    layout->addLayout(
        pairRow(addButton(QStringLiteral("Text"), QStringLiteral("T"), QStringLiteral("text")),
                addButton(QStringLiteral("Countdown"), QStringLiteral("⏲"), QStringLiteral("countdown"))));
    layout->addLayout(pairRow(addButton(QStringLiteral("Timer"), QStringLiteral("⌛"), QStringLiteral("timer")),
                              addButton(QStringLiteral("Image"), QStringLiteral("🖼"), QStringLiteral("image"))));
    return list;
}

QWidget* ObsThemeEditor::buildOverlaySettings(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    ObsThemeEditorModel& model = *m_model;
    layout->addWidget(m_controls.sectionHeader(QStringLiteral("OVERLAY SETTINGS"), box));

    layout->addWidget(m_controls.fieldLabel(QStringLiteral("Overlay Name"), box));
    auto* name = new QLineEdit(model.nameText(), box);
    name->setProperty("part", QStringLiteral("Overlay Name"));
    name->setPlaceholderText(QStringLiteral("e.g. Pre-Service Countdown"));
    connect(name, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setNameText(text); });
    layout->addWidget(name);

    layout->addWidget(m_controls.fieldLabel(QStringLiteral("Countdown Duration"), box));
    auto* row = new QHBoxLayout;
    const auto countdownField = [&](const QString& label, const QString& text, std::function<void(const QString&)> set,
                                    std::function<QString()> get) {
        auto* edit = new QLineEdit(text, box);
        edit->setProperty("part", label);
        edit->setPlaceholderText(label);
        // Whole numbers only; a sign cannot be typed.
        edit->setValidator(new QIntValidator(0, 999999, edit));
        edit->setAlignment(Qt::AlignCenter);
        // textEdited reports typing but not setText(), so the update from the model further down
        // does not feed back into the model.
        connect(edit, &QLineEdit::textEdited, this, [set](const QString& t) { set(t); });
        row->addWidget(new QLabel(label, box));
        row->addWidget(edit, 1);
        return std::pair{edit, get};
    };
    auto [minutes, getMinutes] = countdownField(
        QStringLiteral("Min"), model.minutesText(), [this](const QString& t) { m_model->setMinutesText(t); },
        [this] { return m_model->minutesText(); });
    row->addWidget(new QLabel(QStringLiteral(":"), box));
    auto [seconds, getSeconds] = countdownField(
        QStringLiteral("Sec"), model.secondsText(), [this](const QString& t) { m_model->setSecondsText(t); },
        [this] { return m_model->secondsText(); });
    layout->addLayout(row);
    // The minutes field is the context object, so the connection ends when a rebuild destroys the
    // fields. The captures are written as "minutes = minutes" because structured bindings cannot
    // be captured directly before C++20.
    connect(m_model, &ObsThemeEditorModel::valuesChanged, minutes, [minutes = minutes, seconds = seconds, this] {
        // Compared first because setText() moves the cursor to the end, which would disturb
        // someone typing in the middle of the number.
        if (minutes->text() != m_model->minutesText())
            minutes->setText(m_model->minutesText());
        if (seconds->text() != m_model->secondsText())
            seconds->setText(m_model->secondsText());
    });
    auto* note = new QLabel(QStringLiteral("Set to 0:00 for no countdown"), box);
    note->setStyleSheet(QStringLiteral("color: #666666; font-size: 10px;"));
    layout->addWidget(note);

    layout->addWidget(m_controls.fieldLabel(QStringLiteral("Quick Presets"), box));
    auto* presets = new QHBoxLayout;
    presets->setSpacing(4);
    for (const auto& [label, secs] :
         std::initializer_list<std::pair<const char*, qint64>>{{"3m", 180}, {"5m", 300}, {"10m", 600}, {"15m", 900}}) {
        const qint64 value = secs;
        // Lit on an exact match of the total: 300 seconds lights "5m", while 301 lights none of
        // the four.
        presets->addWidget(m_controls.miniToggle(
            QString::fromLatin1(label),
            [this, value] { return m_model->overlay() && m_model->overlay()->countdownSeconds == value; },
            [this, value] { m_model->chooseCountdown(value); }, box));
    }
    layout->addLayout(presets);

    layout->addWidget(m_controls.fieldLabel(QStringLiteral("Auto-Switch Scene (on finish)"), box));
    auto* scenes = new QComboBox(box);
    scenes->setProperty("part", QStringLiteral("Auto-Switch Scene"));
    scenes->addItem(QStringLiteral("None (no auto-switch)"), QString());
    // Read once per build; scenes that OBS gains later show up after the next rebuild. Without a
    // service the box offers just the "None" entry.
    const QStringList names = m_obs ? m_obs->scenes() : QStringList();
    for (const QString& scene : names)
        scenes->addItem(scene, scene);
    // Row 0 is the "None" entry, so a scene at position 2 of the list is row 3 of the box.
    const QString stored = model.overlay() ? model.overlay()->autoTriggerScene : QString();
    // A stored scene OBS does not list shows as none and stays stored until another is chosen.
    scenes->setCurrentIndex(names.contains(stored) ? int(names.indexOf(stored)) + 1 : 0);
    // activated fires when the user picks an entry, even the one already shown, and not for
    // setCurrentIndex(). Opening the panel therefore leaves a stored but unlisted scene alone,
    // while picking "None" on purpose clears it with an empty string.
    connect(scenes, &QComboBox::activated, this,
            [this, scenes](int i) { m_model->setAutoTriggerScene(scenes->itemData(i).toString()); });
    layout->addWidget(scenes);
    auto* sceneNote = new QLabel(QStringLiteral("Switch to this OBS scene when countdown ends"), box);
    sceneNote->setStyleSheet(QStringLiteral("color: #666666; font-size: 10px;"));
    layout->addWidget(sceneNote);
    layout->addWidget(m_controls.divider(box));
    return box;
}

QWidget* ObsThemeEditor::buildAnimation(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_controls.sectionHeader(QStringLiteral("ANIMATION"), box));
    layout->addWidget(m_controls.fieldLabel(QStringLiteral("Type"), box));
    // Each pair is the label on the button and the value stored in the theme, so a click on "Fade"
    // stores "fade".
    layout->addWidget(m_controls.toggleRow(
        {{QStringLiteral("Slide"), QStringLiteral("slide")},
         {QStringLiteral("Fade"), QStringLiteral("fade")},
         {QStringLiteral("None"), QStringLiteral("none")}},
        [this] { return m_model->theme().animationType; },
        [this](const QString& v) { m_model->edit([&] { m_model->theme().animationType = v; }); }, box));
    // The slider works in doubles while the theme holds whole milliseconds. Setter and label round
    // the same way, so 249.6 is stored as 250 and shown as "250ms".
    layout->addWidget(m_controls.slider(
        QStringLiteral("Duration"), 0, 1000, [this] { return double(m_model->theme().animationDurationMs); },
        [this](double v) { m_model->edit([&] { m_model->theme().animationDurationMs = std::llround(v); }); },
        [](double v) { return QString::number(std::llround(v)) + QStringLiteral("ms"); }, box));
    return box;
}

// The enabled state is fixed when the button is built: look, cursor and click connection all
// follow from it, so a change needs a new button. onTap may be empty for a disabled one, as it is
// not connected then.
QWidget* ObsThemeEditor::buildLayerButton(const QString& icon, const QString& label, bool enabled,
                                          std::function<void()> onTap, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(label);
    button->setProperty("part", label);
    button->setToolTip(label);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(QIcon());
    // Replaces the plain label set above by the icon over the label. The text no longer equals the
    // label, which is why the label is also kept in the properties.
    button->setText(icon + QLatin1Char('\n') + label);
    button->setProperty("label", label);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(40);
    button->setEnabled(enabled);
    button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    button->setStyleSheet(enabled ? QStringLiteral("QToolButton { color: #888888; border: 1px solid #444444; "
                                                   "border-radius: 4px; background: transparent; }")
                                  : QStringLiteral("QToolButton { color: #444444; border: 1px solid #2A2A2A; "
                                                   "border-radius: 4px; background: transparent; }"));
    if (enabled)
        connect(button, &QToolButton::clicked, this, [onTap] { onTap(); });
    return button;
}

// Builds one of two forms: a clickable dashed box when there is no image, or the file name with a
// clear button. get() is read once, so set() has to lead to a panel rebuild for the other form to
// appear.
QWidget* ObsThemeEditor::buildImagePicker(std::function<QString()> get, std::function<void(const QString&)> set,
                                          QWidget* parent)
{
    const QString path = get();
    if (path.isEmpty()) {
        auto* box = new ClickFrame(
            [this, set] {
                const QString chosen = chooseImage(QStringLiteral("Select background image"));
                // An empty answer leaves the stored value as it was and also covers the case that
                // the editor is gone.
                if (!chosen.isEmpty())
                    set(chosen);
            },
            parent);
        box->setProperty("part", QStringLiteral("Image Background"));
        box->setFixedHeight(32);
        box->setStyleSheet(QStringLiteral("QFrame { border: 1px dashed #444444; border-radius: 4px; } QLabel { "
                                          "border: none; color: #888888; }"));
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(8, 0, 8, 0);
        l->addWidget(new QLabel(QStringLiteral("🖼 Image Background"), box));
        return box;
    }
    auto* row = new QFrame(parent);
    // Both forms carry the same "part", so control() finds the picker whichever one is shown.
    row->setProperty("part", QStringLiteral("Image Background"));
    row->setFixedHeight(32);
    row->setStyleSheet(QStringLiteral("QFrame { border: 1px solid #333333; border-radius: 4px; } QLabel { border: "
                                      "none; }"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(8, 0, 4, 0);
    auto* icon = new QLabel(QStringLiteral("🖼"), row);
    icon->setStyleSheet(QStringLiteral("color: #66BB6A;"));
    l->addWidget(icon);
    auto* name = new QLabel(row);
    name->setObjectName(QStringLiteral("fileName"));
    // Shows the name without its folder and shortens it to 220 pixels, which leaves room for the
    // clear button in the fixed-width panel.
    name->setText(name->fontMetrics().elidedText(ObsThemeEditorModel::fileName(path), Qt::ElideRight, 220));
    l->addWidget(name, 1);
    auto* clear = new QToolButton(row);
    clear->setText(QStringLiteral("✕"));
    clear->setProperty("part", QStringLiteral("Clear Image Background"));
    clear->setAutoRaise(true);
    clear->setStyleSheet(QStringLiteral("QToolButton { color: #EF5350; border: none; }"));
    // The empty string stands for "no image", the same value that selects the dashed box on the
    // next build.
    connect(clear, &QToolButton::clicked, this, [set] { set(QString()); });
    l->addWidget(clear);
    return row;
}

} // namespace orbek
