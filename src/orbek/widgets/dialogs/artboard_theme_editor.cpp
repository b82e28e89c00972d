/*
 * Lets the user place, size and style overlay images on a preview of the artboard, in a dialog
 * that works on its own copy of the theme. The canvas, the element list and the property panel all
 * read and change one ThemeEditorModel, and refreshAll() brings them back in step after a change.
 * Pictures are decoded in the background and kept by path, and the canvas repaints when one
 * arrives. The edited theme leaves through result(), which is empty unless save() ran.
 */
#include "orbek/widgets/dialogs/artboard_theme_editor.h"

#include "orbek/render/slide_renderer.h"
#include "orbek/widgets/artboard/right_panel_parts.h"
#include "orbek/widgets/shell/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace orbek {

using panel::Icon;
using Field = ThemeEditorModel::Field;

namespace {

// The same purple is written as rgba(156, 39, 176) in the selected row's style and as #9C27B0 on
// the Save button, so a new colour has to be changed there too.
constexpr quint32 kSelection = 0xFF9C27B0;
constexpr quint32 kSlideColor = 0xFF0D47A1;

// The letter is both the placeholder of a number field and the end of its object name, as in
// "fieldX", so changing it also renames the widget.
QString fieldHint(Field field)
{
    switch (field) {
    case Field::x:
        return QStringLiteral("X");
    case Field::y:
        return QStringLiteral("Y");
    case Field::w:
        return QStringLiteral("W");
    case Field::h:
        return QStringLiteral("H");
    }
    return {};
}

// One row of the element list: an image symbol and the short name; the selected row carries a delete
// symbol.
class ElementRow : public QWidget
{
public:
    // The look is fixed here from row.selected, so a change of selection shows only once the list
    // is rebuilt with new rows. The remove callback is used for a selected row alone; for the
    // others it is dropped.
    ElementRow(const ThemeEditorModel::Row& row, std::function<void()> select, std::function<void()> remove,
               QWidget* parent)
        : QWidget(parent), m_select(std::move(select))
    {
        setObjectName(QStringLiteral("elementRow"));
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        setProperty("selected", row.selected);
        setStyleSheet(row.selected ? QStringLiteral("QWidget#elementRow { background: rgba(156, 39, 176, 46);"
                                                    " border: 1px solid #AB47BC; border-radius: 6px; }")
                                   : QStringLiteral("QWidget#elementRow { background: #222222;"
                                                    " border: 1px solid #2E2E2E; border-radius: 6px; }"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 5, 4, 5);
        auto* icon = new QLabel(this);
        icon->setPixmap(panel::makeIcon(Icon::image, QColor(0xAA, 0xAA, 0xAA), 16).pixmap(16, 16));
        auto* name = new QLabel(row.name, this);
        name->setObjectName(QStringLiteral("name"));
        name->setStyleSheet(row.selected ? QStringLiteral("color: white; font-weight: bold;")
                                         : QStringLiteral("color: #CCCCCC;"));
        layout->addWidget(icon);
        layout->addWidget(name, 1);
        if (row.selected) {
            auto* del = new QToolButton(this);
            del->setObjectName(QStringLiteral("deleteRow"));
            del->setIcon(panel::makeIcon(Icon::trash, QColor(0xEF, 0x53, 0x50)));
            del->setToolTip(QStringLiteral("Delete"));
            del->setAutoRaise(true);
            // Without a focus policy, a click on the symbol leaves the keyboard focus where it
            // was.
            del->setFocusPolicy(Qt::NoFocus);
            del->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
            connect(del, &QToolButton::clicked, this, std::move(remove));
            layout->addWidget(del);
        }
    }

protected:
    // Selection happens on the press, not the release. The callback leads to this row being
    // deleted, which is why the editor queues its refresh instead of running it inside this
    // handler.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_select)
            m_select();
    }

private:
    std::function<void()> m_select;
};

} // namespace

// The 16:9 preview of the artboard with the theme's images; selection, moving and the resize handle.
class ArtboardThemeEditor::Canvas : public QWidget
{
public:
    explicit Canvas(ArtboardThemeEditor& editor) : QWidget(nullptr), m_editor(editor)
    {
        setObjectName(QStringLiteral("themeCanvas"));
        // Move events must arrive with no button held too, or the cursor would not change over
        // images and the handle.
        setMouseTracking(true);
        setMinimumSize(320, 200);
        // A click on the canvas ends the typing in a number field, which commits it.
        setFocusPolicy(Qt::ClickFocus);
    }

    // The area the artboard fills inside the widget, in widget pixels. It is worked out from the
    // current size on each call, so a resize needs no handler.
    QRectF box() const { return ThemeEditorModel::canvasRect(QSizeF(size())); }
    // Widget pixels per artboard unit: a box half as wide as the artboard gives 0.5. Painting and
    // mouse handling must use the same value, or clicks would miss what is drawn.
    double scale() const { return box().width() / ThemeEditorModel::kArtboardWidth; }

protected:
    // Elements are painted in list order, so later ones cover earlier ones. Everything after the
    // translate is in coordinates relative to the box, the same ones the mouse handlers pass to
    // the model.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF b = box();
        const double s = scale();
        p.save();
        // Images may reach past the artboard; the clip cuts them at its edge, as it does the
        // outlines and the handle.
        p.setClipRect(b);
        p.fillRect(b, panel::argb(kSlideColor));
        QFont font = p.font();
        // The text shrinks with the preview: a scale of 0.5 gives 18 pixels. At 0.01 the rounded
        // size would be 0, which QFont does not accept, hence the minimum of 1.
        font.setPixelSize(std::max(1, int(std::lround(36 * s))));
        font.setWeight(QFont::Light);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 60));
        p.drawText(b, Qt::AlignCenter, QStringLiteral("Slide Preview"));
        p.translate(b.topLeft());
        const ThemeEditorModel& model = m_editor.model();
        const auto& elements = model.theme().elements;
        for (int i = 0; i < elements.size(); ++i) {
            const ArtboardThemeElement& e = elements[i];
            // Normalizing turns a rectangle with negative width or height into the same area with
            // positive sides, which the drawing and the icon size below rely on.
            const QRectF r = ThemeEditorModel::imageRect(e, s).normalized();
            // The first request for a path starts its decoding and returns a null image, so an
            // element can be painted as a grey box at first and as a picture in a later repaint.
            const QImage picture = m_editor.picture(e.imagePath);
            if (!picture.isNull()) {
                // NaN is replaced before the clamp because clamping would let it through. It
                // counts as fully opaque; 1.4 becomes 1 and -0.2 becomes 0.
                p.setOpacity(std::clamp(std::isnan(e.opacity) ? 1.0 : e.opacity, 0.0, 1.0));
                p.drawImage(r, picture);
                // The painter keeps its opacity between calls, so without this reset the outline
                // and the next elements would be faded as well.
                p.setOpacity(1);
            } else {
                // Missing or undecodable: a stand-in box; the element stays in the theme as it is.
                p.fillRect(r, QColor(0x42, 0x42, 0x42));
                // A picture that is still loading gets the plain box; the broken-image icon
                // appears only after a failed decode or for an element without a path.
                if (m_editor.pictureFailed(e.imagePath) || e.imagePath.isEmpty()) {
                    // The icon fits the shorter side and is at most 32 pixels: a box of 100 by 20
                    // gets a 20-pixel icon, centred.
                    const double icon = std::min({r.width(), r.height(), 32.0});
                    panel::drawIcon(p, Icon::brokenImage,
                                    QRectF(r.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                                    QColor(0x99, 0x99, 0x99));
                }
            }
            const bool selected = model.selectedIndex() == i;
            p.setBrush(Qt::NoBrush);
            p.setPen(selected ? QPen(panel::argb(kSelection), 2) : QPen(QColor(255, 255, 255, 90), 0.5));
            p.drawRect(r);
        }
        // Drawn after the loop so that no later element covers the handle of the selected one.
        if (const ArtboardThemeElement* e = model.selectedElement()) {
            const QRectF handle = ThemeEditorModel::handleRect(*e, s);
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(panel::argb(kSelection));
            p.drawRect(handle);
        }
        p.restore();
    }

    // Decides what the following drag will do and updates the selection. The mode is set back to
    // none first, so a press on empty space or outside the box starts no drag and clears the
    // selection.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        ThemeEditorModel& model = m_editor.model();
        const QPointF point = event->position() - box().topLeft();
        m_last = event->position();
        m_mode = Mode::none;
        // The handle is also accepted outside the box, so an element that reaches past the
        // artboard's edge can still be resized.
        if (box().contains(event->position()) || model.selectedHandleContains(point, scale())) {
            // The handle is tested before the images; otherwise a press on it could select and
            // move an image lying at the same spot.
            if (model.selectedHandleContains(point, scale())) {
                m_mode = Mode::resize;
            } else if (const int hit = model.imageAt(point, scale()); hit >= 0) {
                model.select(hit);
                m_mode = Mode::move;
            } else {
                model.clearSelection();
            }
        } else {
            model.clearSelection();
        }
        m_editor.refreshAll();
    }

    // Drags are applied in small steps: each event passes on only the distance since the previous
    // one, so going from (100, 80) to (104, 83) moves by (4, 3). The model divides nothing here;
    // it receives the pixels together with the scale.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        ThemeEditorModel& model = m_editor.model();
        const QPointF delta = event->position() - m_last;
        // Updated on hover moves too and before any early return, so that a step is never counted
        // twice.
        m_last = event->position();
        if (event->buttons() & Qt::LeftButton) {
            if (m_mode == Mode::move)
                model.moveSelectedBy(delta, scale());
            else if (m_mode == Mode::resize)
                model.resizeSelectedBy(delta, scale());
            // A drag that began on empty space changes nothing, so the costly rebuild of the list
            // is skipped.
            if (m_mode != Mode::none)
                m_editor.refreshAll();
            // Leaves the cursor as it is during a drag, even when the pointer runs ahead of the
            // image or handle.
            return;
        }
        // Same order as in mousePressEvent(), so the cursor announces what a press would do here.
        const QPointF point = event->position() - box().topLeft();
        if (model.selectedHandleContains(point, scale()))
            setCursor(Qt::SizeFDiagCursor);
        else if (box().contains(event->position()) && model.imageAt(point, scale()) >= 0)
            setCursor(Qt::SizeAllCursor);
        else
            unsetCursor();
    }

    void mouseReleaseEvent(QMouseEvent*) override { m_mode = Mode::none; }

private:
    enum class Mode
    {
        none,
        move,
        resize,
    };
    ArtboardThemeEditor& m_editor;
    Mode m_mode = Mode::none;
    // Pointer position at the last press or move, in widget coordinates. Only differences of it
    // are used, so the offset of the box does not matter.
    QPointF m_last;
};

QWidget* ArtboardThemeEditor::canvas() const
{
    return m_canvas;
}

// Builds all the widgets before the closing refreshAll(), which writes to the count label, the
// list, the fields and the canvas and so needs every one of them to exist. Changes go to the
// model's copy, not to the caller's theme.
ArtboardThemeEditor::ArtboardThemeEditor(const ArtboardTheme& theme, const std::optional<QString>& projectFilePath,
                                         QWidget* parent, FilePicker picker)
    : OverlayDialog(QSize(kWidth, kHeight), QSize(200, 200), kWindowMargin, parent), m_model(theme, projectFilePath),
      m_picker(std::move(picker))
{
    setObjectName(QStringLiteral("artboardThemeEditor"));
    setWindowTitle(QStringLiteral("Artboard Theme"));
    // A caller can supply its own picker; otherwise the file dialog is used. Either way an empty
    // path means the user cancelled.
    if (!m_picker) {
        m_picker = [](QWidget* owner, const QString& title, const QString& filter) {
            return QFileDialog::getOpenFileName(owner, title, FileDialogs::startFolder(), filter);
        };
    }

    QWidget* box = frame();
    box->setObjectName(QStringLiteral("themeEditorFrame"));
    box->setAttribute(Qt::WA_StyledBackground);
    // A click on a bare part of the frame takes the focus away from a number field, which commits
    // what was typed there.
    box->setFocusPolicy(Qt::ClickFocus);
    box->setStyleSheet(QStringLiteral("QWidget#themeEditorFrame { background: #1A1A1A; border: 1px solid #333333;"
                                      " border-radius: 12px; }") +
                       panel::panelStyleSheet());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitleBar());
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    m_canvas = new Canvas(*this);
    m_canvas->setParent(box);
    body->addWidget(m_canvas, 1);
    body->addWidget(buildPanel());
    column->addLayout(body, 1);

    // With no parent window the dialog stands alone and starts at the size of its frame.
    if (!parent)
        resize(kWidth, kHeight);
    refreshAll();
}

// Blocks until the dialog closes and gives nothing when it was cancelled. The parent's top-level
// window is used, so the dialog belongs to the whole window even when a small child widget is
// passed.
std::optional<ArtboardTheme> ArtboardThemeEditor::editTheme(const ArtboardTheme& theme,
                                                            const std::optional<QString>& projectFilePath,
                                                            QWidget* parent)
{
    ArtboardThemeEditor editor(theme, projectFilePath, parent ? parent->window() : nullptr);
    editor.exec();
    return editor.result();
}

// Depends on m_saved, so any way of closing other than save() gives nothing. Saving without a
// change still returns a theme.
std::optional<ArtboardTheme> ArtboardThemeEditor::result() const
{
    if (!m_saved)
        return std::nullopt;
    return m_model.theme();
}

QWidget* ArtboardThemeEditor::buildTitleBar()
{
    auto* bar = new QWidget(frame());
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setStyleSheet(QStringLiteral("QWidget#titleBar { border-bottom: 1px solid #2A2A2A; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    auto* icon = new QLabel(bar);
    icon->setPixmap(panel::makeIcon(Icon::wallpaper, QColor(0xCE, 0x93, 0xD8), 18).pixmap(18, 18));
    auto* title = new QLabel(QStringLiteral("Artboard Theme"), bar);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: 600;"));
    m_count = new QLabel(bar);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setStyleSheet(QStringLiteral("color: #888888;"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: #BBBBBB;"
                                         " padding: 6px 12px; }"));
    auto* saveButton = new QPushButton(QStringLiteral("Save"), bar);
    saveButton->setObjectName(QStringLiteral("save"));
    saveButton->setStyleSheet(QStringLiteral("QPushButton { background: #9C27B0; border: none; color: white;"
                                             " border-radius: 6px; padding: 6px 18px; font-weight: 600; }"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &ArtboardThemeEditor::save);
    row->addWidget(icon);
    row->addWidget(title);
    row->addWidget(m_count);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(saveButton);
    return bar;
}

// Creates the panel's widgets once; later refreshes only change their contents and visibility. The
// exception is the element list, whose rows are made anew each time.
QWidget* ArtboardThemeEditor::buildPanel()
{
    auto* scroll = new QScrollArea(frame());
    scroll->setFixedWidth(kPanelWidth);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { border: none; border-left: 1px solid #2A2A2A; }"));
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* elements = new QLabel(QStringLiteral("Elements"), content);
    elements->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
    auto* add =
        new QPushButton(panel::makeIcon(Icon::image, QColor(0xE0, 0xE0, 0xE0)), QStringLiteral("Add Image"), content);
    add->setObjectName(QStringLiteral("addImage"));
    connect(add, &QPushButton::clicked, this, &ArtboardThemeEditor::addImage);
    head->addWidget(elements, 1);
    head->addWidget(add);
    column->addLayout(head);

    m_problem = new QLabel(content);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #EF9A9A;"));
    m_problem->hide();
    column->addWidget(m_problem);

    m_list = new QWidget(content);
    m_list->setObjectName(QStringLiteral("elementList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(4);
    column->addWidget(m_list);

    auto* separator = new QWidget(content);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background: #2A2A2A;"));
    column->addWidget(separator);

    // Shares its place with m_properties: refreshProperties() shows one and hides the other,
    // depending on whether an element is selected.
    m_hint = new QLabel(QStringLiteral("Select an element\nto edit its properties"), content);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setStyleSheet(QStringLiteral("color: #777777; padding: 16px;"));
    column->addWidget(m_hint);

    m_properties = new QWidget(content);
    auto* props = new QVBoxLayout(m_properties);
    props->setContentsMargins(0, 0, 0, 0);
    props->setSpacing(6);
    m_heading = new QLabel(m_properties);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setWordWrap(true);
    m_heading->setStyleSheet(QStringLiteral("color: #AB47BC; font-weight: 600;"));
    props->addWidget(m_heading);
    const auto fieldRow = [&](const QString& label, Field a, Field b) {
        props->addWidget(new QLabel(label, m_properties));
        auto* row = new QHBoxLayout;
        for (Field f : {a, b}) {
            auto* edit = new QLineEdit(m_properties);
            edit->setPlaceholderText(fieldHint(f));
            edit->setObjectName(QStringLiteral("field") + fieldHint(f));
            // There are two ways to commit a number: the event filter catches the field losing
            // focus, and returnPressed catches Enter while the focus stays.
            edit->installEventFilter(this);
            // The field kind is captured by value because the loop variable is gone by the time
            // the signal fires.
            connect(edit, &QLineEdit::returnPressed, this, [this, f] { commitField(f); });
            // The enum's number is the array index here and wherever a field is looked up, so its
            // values must stay within the array.
            m_fields[int(f)] = edit;
            row->addWidget(edit);
        }
        props->addLayout(row);
    };
    fieldRow(QStringLiteral("Position (X, Y)"), Field::x, Field::y);
    fieldRow(QStringLiteral("Size (W, H)"), Field::w, Field::h);
    props->addWidget(panel::divider(m_properties));
    m_opacity = new panel::LabeledSlider(QStringLiteral("Opacity"), 0, 1, &ThemeEditorModel::opacityText, m_properties);
    // Runs for each slider step, so only the canvas is repainted; the list and the number fields
    // do not show opacity.
    connect(m_opacity, &panel::LabeledSlider::valueChanged, this, [this](double v) {
        m_model.setOpacity(v);
        m_canvas->update();
    });
    props->addWidget(m_opacity);
    props->addWidget(panel::divider(m_properties));
    m_rotation =
        new panel::LabeledSlider(QStringLiteral("Rotation"), 0, 360, &ThemeEditorModel::rotationText, m_properties);
    // Only stored in the model: the canvas draws images without turning them, so no repaint is
    // requested.
    connect(m_rotation, &panel::LabeledSlider::valueChanged, this, [this](double v) { m_model.setRotation(v); });
    props->addWidget(m_rotation);
    props->addWidget(panel::divider(m_properties));
    auto* replace = new QPushButton(QStringLiteral("Replace Image"), m_properties);
    replace->setObjectName(QStringLiteral("replaceImage"));
    connect(replace, &QPushButton::clicked, this, &ArtboardThemeEditor::replaceImage);
    props->addWidget(replace);
    auto* remove =
        new QPushButton(panel::makeIcon(Icon::trash, Qt::white), QStringLiteral("Delete Element"), m_properties);
    remove->setObjectName(QStringLiteral("deleteElement"));
    remove->setStyleSheet(QStringLiteral("QPushButton { background: #C62828; border: none; color: white;"
                                         " border-radius: 6px; padding: 6px; }"));
    connect(remove, &QPushButton::clicked, this, &ArtboardThemeEditor::deleteSelected);
    props->addWidget(remove);
    column->addWidget(m_properties);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QLineEdit* ArtboardThemeEditor::field(Field f) const
{
    return m_fields[int(f)];
}

QRectF ArtboardThemeEditor::canvasBox() const
{
    return m_canvas->box();
}

double ArtboardThemeEditor::canvasScale() const
{
    return m_canvas->scale();
}

// Never waits for a decode, so paintEvent() can call it freely. A path is in at most one of
// m_pictures, m_loading and m_failed. A failed path stays failed while the dialog lives and is not
// tried again, even if the file appears later.
QImage ArtboardThemeEditor::picture(const QString& path)
{
    if (path.isEmpty())
        return {};
    if (const auto it = m_pictures.constFind(path); it != m_pictures.constEnd())
        return *it;
    // Without this check each repaint during a decode would start another one for the same file.
    if (!m_loading.contains(path) && !m_failed.contains(path)) {
        // Decoded off the UI thread; the canvas draws the stand-in box until then.
        m_loading.insert(path);
        // The editor owns the watcher. If the dialog is destroyed during a decode, the watcher and
        // its connection go with it, and the handler below cannot reach a dead editor.
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path] {
            watcher->deleteLater();
            m_loading.remove(path);
            const QImage image = watcher->result();
            if (image.isNull())
                m_failed.insert(path);
            else
                m_pictures.insert(path, image);
            // The repaint calls picture() again and now finds either the image or the failure.
            m_canvas->update();
        });
        // Set after the connect, so that a decode that ends at once still reaches the handler. The
        // worker captures a copy of the path and nothing of the editor.
        watcher->setFuture(QtConcurrent::run([path] { return ImageCache::shared().load(path); }));
    }
    return {};
}

// Call this after any change to the selection or the set of elements. It deletes and recreates the
// rows, so code started by a row must queue it.
void ArtboardThemeEditor::refreshAll()
{
    m_count->setText(m_model.countText());
    rebuildList();
    refreshProperties();
    m_canvas->update();
}

void ArtboardThemeEditor::rebuildList()
{
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        // Gone from the list at once, deleted once the click that got here is done.
        if (QWidget* w = item->widget()) {
            w->hide();
            // Detached so that the old row is no longer a child of the list while it waits for
            // deletion.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and deleting it does not delete the
        // widget inside.
        delete item;
    }
    const auto rows = m_model.rows();
    if (rows.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("No overlay images\nClick \"Add Image\" to start"), m_list);
        empty->setObjectName(QStringLiteral("emptyHint"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: #777777; padding: 12px;"));
        m_listLayout->addWidget(empty);
        return;
    }
    for (const ThemeEditorModel::Row& row : rows) {
        // Copied because the row data ends with this function while the callbacks live on. It is
        // the element's index in the model, not the row's position in the list.
        const int index = row.index;
        m_listLayout->addWidget(new ElementRow(
            row,
            [this, index] {
                m_model.select(index);
                // The row that was clicked is rebuilt: let its click finish first.
                QMetaObject::invokeMethod(this, &ArtboardThemeEditor::refreshAll, Qt::QueuedConnection);
            },
            [this] {
                // The delete symbol exists only on the selected row, so deleting the selection
                // removes exactly the row that was clicked.
                m_model.deleteSelected();
                QMetaObject::invokeMethod(this, &ArtboardThemeEditor::refreshAll, Qt::QueuedConnection);
            },
            m_list));
    }
}

// Copies the selected element's values into the panel. With nothing selected it stops after
// switching to the hint, and the hidden fields keep their old text.
void ArtboardThemeEditor::refreshProperties()
{
    const ArtboardThemeElement* e = m_model.selectedElement();
    m_hint->setVisible(!e);
    m_properties->setVisible(e != nullptr);
    if (!e)
        return;
    m_heading->setText(m_model.selectedHeading());
    for (Field f : {Field::x, Field::y, Field::w, Field::h}) {
        QLineEdit* edit = m_fields[int(f)];
        // A field being typed in is left alone, or a refresh would overwrite the unfinished
        // number.
        if (!edit->hasFocus())
            edit->setText(ThemeEditorModel::fieldText(m_model.fieldValue(f)));
    }
    m_opacity->setValue(e->opacity);
    m_rotation->setValue(e->rotation);
}

// Works on the selected element. The text is read back from the model, so the field shows what was
// stored and not what was typed.
void ArtboardThemeEditor::commitField(Field f)
{
    // Text that is not a number changes nothing; the field shows the stored value again.
    m_model.setField(f, m_fields[int(f)]->text());
    m_fields[int(f)]->setText(ThemeEditorModel::fieldText(m_model.fieldValue(f)));
    m_canvas->update();
}

// Commits a number field when it loses focus. The selection is checked because deleting an element
// hides the panel, which can take the focus from a field when there is nothing left to write to.
// The event is passed on, so the field still handles it itself.
bool ArtboardThemeEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        for (Field f : {Field::x, Field::y, Field::w, Field::h}) {
            if (watched == m_fields[int(f)] && m_model.selectedElement())
                commitField(f);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// An empty message hides the label, so it takes no room in the panel.
void ArtboardThemeEditor::showProblem(const QString& message)
{
    m_problem->setText(message);
    m_problem->setVisible(!message.isEmpty());
}

void ArtboardThemeEditor::addImage()
{
    const QString path = m_picker(this, QStringLiteral("Select Overlay Image"), ThemeEditorModel::fileDialogFilter());
    if (path.isEmpty())
        return;
    QString error;
    // Success clears the message of an earlier failed attempt. Cancelling the picker returns
    // before this and leaves the message standing.
    showProblem(m_model.addImage(path, &error) ? QString() : error);
    refreshAll();
}

void ArtboardThemeEditor::replaceImage()
{
    // Checked before the picker opens, so the user is not asked for a file that has no element to
    // go to.
    if (!m_model.selectedElement())
        return;
    const QString path = m_picker(this, QStringLiteral("Replace Image"), ThemeEditorModel::fileDialogFilter());
    if (path.isEmpty())
        return;
    QString error;
    showProblem(m_model.replaceSelectedImage(path, &error) ? QString() : error);
    refreshAll();
}

// May refresh directly, unlike the row's delete symbol, because its button is not among the
// widgets that rebuildList() deletes.
void ArtboardThemeEditor::deleteSelected()
{
    m_model.deleteSelected();
    refreshAll();
}

// A click on Save does not have to move the focus; on macOS, for instance, push buttons normally
// do not take it. The focused field is therefore committed here, before the dialog closes and the
// theme is read.
void ArtboardThemeEditor::save()
{
    // A number still being typed counts.
    for (Field f : {Field::x, Field::y, Field::w, Field::h}) {
        if (m_fields[int(f)]->hasFocus() && m_model.selectedElement())
            commitField(f);
    }
    m_saved = true;
    accept();
}

// Darkens the area around the frame when the dialog lies over a parent window; without a parent
// there is nothing behind it to dim.
void ArtboardThemeEditor::paintEvent(QPaintEvent* event)
{
    if (parentWidget()) {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 222)); // black at 87 %
    }
    QDialog::paintEvent(event);
}

} // namespace orbek
