/*
 * Lets the user edit a scripture theme in a modal dialog, with a scaled preview beside a panel of
 * controls. Both work on one shared draft: the preview paints it and drags its selected element,
 * the panel's controls write to it by key, and Save turns it into the dialog's result. refresh()
 * repaints the preview and rebuilds the whole panel from the draft, so the controls show what the
 * draft holds. Because that rebuild deletes the former controls, handlers that go through later()
 * queue it instead of running it inside their own signal.
 */
#include "orbek/widgets/scripture/scripture_theme_editor.h"

#include "orbek/models/default_font.h"
#include "orbek/render/slide_renderer.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/widgets/scripture/toggle_switch.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "orbek/widgets/shell/svg_icon.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace orbek {

namespace {

constexpr QRgb kAccent = 0xFF9C27B0;
// Stored as ARGB with alpha in the top byte. The panel compares the element's colour with these as
// whole numbers, so a colour that differs only in alpha marks no swatch.
const quint32 kSwatches[] = {0xFFFFFFFF, 0xFF000000, 0xFFFFD600, 0xFF00E676,
                             0xFF00B0FF, 0xFFFF4081, 0xFFFF6D00, 0xFF9C27B0};

// A key that is absent and a key that holds another type both give the fallback, so a caller need
// not tell them apart. numberOf and boolOf follow the same rule.
QString stringOf(const Json& e, const char* key, const QString& fallback = {})
{
    const auto it = e.find(key);
    return (it != e.end() && it->is_string()) ? QString::fromStdString(it->get<std::string>()) : fallback;
}

double numberOf(const Json& e, const char* key, double fallback)
{
    const auto it = e.find(key);
    return (it != e.end() && it->is_number()) ? it->get<double>() : fallback;
}

bool boolOf(const Json& e, const char* key, bool fallback)
{
    const auto it = e.find(key);
    return (it != e.end() && it->is_boolean()) ? it->get<bool>() : fallback;
}

// Returns nothing instead of a default, because the callers differ: a missing background is not
// painted, a missing text colour is drawn as opaque white, and in the panel it marks no swatch.
std::optional<quint32> colourOf(const Json& e, const char* key)
{
    const auto it = e.find(key);
    if (it == e.end() || !it->is_number())
        return std::nullopt;
    // Read as 64 bits first, since an opaque colour such as 0xFF000000 exceeds the positive range
    // of a signed 32-bit integer. The narrowing also maps a stored -1 to 0xFFFFFFFF.
    return quint32(it->get<qint64>());
}

QFont elementFont(const Json& e, double pixelSize)
{
    QFont font(stringOf(e, "fontFamily", DefaultFont::family()));
    // QFont takes only whole pixel sizes above zero, so a tiny preview that scales a font to 0.3
    // px still asks for 1. Callers that pass a fractional size get the rounded one, and layoutText
    // bases its line height on that.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(boolOf(e, "isBold", true));
    font.setItalic(boolOf(e, "isItalic", false));
    return font;
}

Qt::Alignment alignmentOf(const Json& e)
{
    const QString align = stringOf(e, "textAlign", QStringLiteral("center"));
    if (align == QLatin1String("left"))
        return Qt::AlignLeft;
    if (align == QLatin1String("right"))
        return Qt::AlignRight;
    return Qt::AlignHCenter;
}

// Lays text out at width with a line height of 1.3; gives the lines' height and, with a painter,
// draws the block centred vertically in box.
double layoutText(const QString& text, const QFont& font, const QRectF& box, Qt::Alignment align, int maxLines,
                  QPainter* painter = nullptr)
{
    // The line height comes from the pixel size and not from the font's own metrics, so a 20 px
    // font takes 26 px a line in whichever family is chosen.
    const double lineHeight = font.pixelSize() * 1.3;
    QList<QTextLayout*> layouts;
    double height = 0;
    int lines = 0;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        auto* layout = new QTextLayout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(align);
        layout->setTextOption(option);
        layout->beginLayout();
        // The line budget is shared by all paragraphs: once it is used up, later paragraphs get a
        // layout without lines and add no height. An empty paragraph still gets one line, so a
        // blank line in the text keeps its space.
        while (lines < maxLines) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(box.width());
            // The height runs on across paragraphs, so each line's position is already relative to
            // the whole block. That is why the drawing below can give every layout the same
            // origin.
            line.setPosition(QPointF(0, height));
            height += lineHeight;
            ++lines;
        }
        layout->endLayout();
        layouts << layout;
    }
    if (painter) {
        // Two 26 px lines in a box 100 px high start 24 px below its top. Text taller than the box
        // gives a negative offset and spills equally above and below, which the caller has to
        // clip. The colour is the painter's current pen, so that must be set before the call.
        const double top = box.top() + (box.height() - height) / 2;
        for (QTextLayout* layout : layouts)
            layout->draw(painter, QPointF(box.left(), top));
    }
    qDeleteAll(layouts);
    return height;
}

QPushButton* plainButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setStyleSheet(QStringLiteral("QPushButton { background: #1E1E1E; color: #DDDDDD; border: 1px solid #333333; "
                                    "border-radius: 4px; padding: 4px 8px; }"));
    return b;
}

} // namespace

// ---- preview ---------------------------------------------------------------------------------

ScriptureThemePreview::ScriptureThemePreview(ScriptureThemeDraft& draft, QWidget* parent)
    : QWidget(parent), m_draft(draft)
{
    setObjectName(QStringLiteral("themePreview"));
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // on hover.
    setMouseTracking(true);
    setMinimumSize(320, 180);
}

// Finds the largest 16:9 rectangle inside a 16 px margin, centred. In a widget of 1032 x 482 the
// free area is 1000 x 450; the full width would need 562.5 px of height, so the height limits it
// and the board becomes 800 x 450 with its left edge at 116.
QRectF ScriptureThemePreview::artboardRect() const
{
    const QRectF area = QRectF(rect()).adjusted(16, 16, -16, -16);
    double w = area.width();
    double h = w * 9.0 / 16.0;
    if (h > area.height()) {
        h = area.height();
        w = h * 16.0 / 9.0;
    }
    return QRectF(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
}

// Widget pixels per theme unit, on a board that is 1920 units wide. A board 960 px wide gives 0.5.
// The same factor serves both axes because the board keeps its 16:9 shape.
double ScriptureThemePreview::scale() const
{
    return artboardRect().width() / 1920.0;
}

// Maps an element from theme units to widget pixels. At scale 0.5 an element with px 200 and sw
// 400 starts 100 px right of the board's left edge and is 200 px wide. Painting and hit testing
// both use this, so what is clicked matches what is drawn.
QRectF ScriptureThemePreview::elementRect(const Json& e) const
{
    const QRectF board = artboardRect();
    const double s = scale();
    return QRectF(board.left() + numberOf(e, "px", 0) * s, board.top() + numberOf(e, "py", 0) * s,
                  numberOf(e, "sw", 400) * s, numberOf(e, "sh", 100) * s);
}

// A square of 12 px that reaches 5 px past the element's lower right corner and 7 px into it. Its
// size is in widget pixels and does not follow the scale, so it can still be grabbed on a small
// preview.
QRectF ScriptureThemePreview::handleRect(const Json& e) const
{
    const QRectF r = elementRect(e);
    return QRectF(r.right() + 5 - 12, r.bottom() + 5 - 12, 12, 12);
}

double ScriptureThemePreview::drawnFontSize(const Json& e) const
{
    const double s = scale();
    double size = numberOf(e, "fontSize", 48) * s;
    const QString text = ScriptureThemeDraft::resolveContent(stringOf(e, "content"));
    // Blank text has nothing to fit, so it keeps its nominal size.
    if (!boolOf(e, "fitToBox", false) || text.trimmed().isEmpty())
        return size;
    const QRectF box(0, 0, numberOf(e, "sw", 400) * s, numberOf(e, "sh", 100) * s);
    // Shrinks a pixel at a time until the wrapped text takes at most 95 % of the box height. For
    // example, a box 50 px high allows 47.5; text that wraps to two lines at 24 px needs 62.4, and
    // if it stays on two lines the loop stops at 18 px, which needs 46.8. It only shrinks, never
    // enlarges, and a size of 8 or less is left alone. Each step lays the text out again because a
    // smaller font can also wrap into fewer lines.
    while (size > 8) {
        if (layoutText(text, elementFont(e, size), box, alignmentOf(e), 100) <= 0.95 * box.height())
            break;
        size -= 1;
    }
    return size;
}

void ScriptureThemePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF board = artboardRect();
    p.fillRect(board, Qt::black);
    p.save();
    p.setClipRect(board);
    const QList<Json>& elements = m_draft.elements();
    for (int i = 0; i < elements.size(); ++i) {
        const Json& e = elements.at(i);
        const QRectF r = elementRect(e);
        if (ScriptureThemeDraft::isImage(e)) {
            // Decoded once, not on every paint while an element is dragged.
            const QImage image = ImageCache::shared().load(stringOf(e, "imagePath"));
            if (!image.isNull()) {
                // Cover the box, the overflow cut off.
                const QSizeF scaled = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
                p.save();
                // Setting a clip replaces the current one, so the board has to be intersected in
                // again; otherwise an element hanging over the edge would paint outside the board.
                // The text branch does the same.
                p.setClipRect(r.intersected(board));
                p.drawImage(QRectF(r.center().x() - scaled.width() / 2, r.center().y() - scaled.height() / 2,
                                   scaled.width(), scaled.height()),
                            image);
                p.restore();
            } else {
                p.fillRect(r, QColor(0xFF222222));
                p.setPen(QColor(0xFF666666));
                // At most 24 px and never more than half of either side, so the icon stays inside
                // a small box: an element drawn at 100 x 25 px gets a 12.5 px icon.
                const double side = std::min({24.0, r.width() / 2, r.height() / 2});
                SvgIcon::paint(p, QStringLiteral(":/assets/icons/image.svg"),
                               QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side),
                               QColor(0xFF666666));
            }
        } else {
            if (const auto background = colourOf(e, "backgroundColor"))
                p.fillRect(r, QColor::fromRgba(*background));
            p.save();
            p.setClipRect(r.intersected(board));
            p.setPen(QColor::fromRgba(colourOf(e, "textColor").value_or(0xFFFFFFFF)));
            layoutText(ScriptureThemeDraft::resolveContent(stringOf(e, "content")), elementFont(e, drawnFontSize(e)), r,
                       alignmentOf(e), 100, &p);
            p.restore();
        }
    }
    // Frames: the selected element in the accent colour with its handle, the others faint.
    for (int i = 0; i < elements.size(); ++i) {
        // Frames come in a second pass so that the content of an element higher in the stack
        // cannot cover the frame of a selected one below it.
        const bool selected = m_draft.selectedIndex() == i;
        p.setBrush(Qt::NoBrush);
        p.setPen(selected ? QPen(QColor(kAccent), 2) : QPen(QColor::fromRgba(0x22FFFFFF), 0.5));
        p.drawRect(elementRect(elements.at(i)));
    }
    p.restore();
    // Drawn after the board's clip is lifted, since the handle sticks out of its element and would
    // be cut off when that element touches the board's edge. The index is checked against the list
    // as well as for presence before it is used.
    if (const auto index = m_draft.selectedIndex(); index && *index < elements.size()) {
        p.setBrush(QColor(kAccent));
        p.setPen(QPen(Qt::white, 1));
        p.drawRoundedRect(handleRect(elements.at(*index)), 2, 2);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xFF333333), 1));
    p.drawRect(board);
}

void ScriptureThemePreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    m_last = pos;
    const QList<Json>& elements = m_draft.elements();
    // The handle is tested before the elements because it reaches beyond its own element and can
    // lie over another one; testing elements first would change the selection instead of starting
    // a resize.
    if (const auto index = m_draft.selectedIndex(); index && *index < elements.size()) {
        if (handleRect(elements.at(*index)).contains(pos)) {
            m_drag = Drag::resize;
            return;
        }
    }
    // The topmost element under the pointer.
    for (int i = int(elements.size()) - 1; i >= 0; --i) {
        // Elements are painted in list order, so the last one is on top and the search runs
        // backwards. A press that hits no element leaves the selection and the drag state as they
        // are.
        if (elementRect(elements.at(i)).contains(pos)) {
            m_draft.select(i);
            m_drag = Drag::move;
            update();
            emit edited();
            return;
        }
    }
}

void ScriptureThemePreview::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    const double s = scale();
    if (m_drag != Drag::none && s > 0) {
        // The draft works in theme units, so the pointer's movement is divided by the scale: 10 px
        // at scale 0.5 moves the element by 20 units. Each step is measured from the previous
        // event, which is why m_last advances every time. The check for a positive scale guards
        // this division.
        const QPointF delta = (pos - m_last) / s;
        m_last = pos;
        if (m_drag == Drag::move)
            m_draft.moveBy(delta.x(), delta.y());
        else
            m_draft.resizeBy(delta.x(), delta.y());
        update();
        emit edited();
        return;
    }
    const QList<Json>& elements = m_draft.elements();
    // Reached only when nothing is being dragged, so the cursor chosen on hover stays in place
    // throughout a drag. As in the press handler, the handle takes precedence over the elements.
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (const auto index = m_draft.selectedIndex();
        index && *index < elements.size() && handleRect(elements.at(*index)).contains(pos))
        shape = Qt::SizeFDiagCursor;
    else if (std::any_of(elements.begin(), elements.end(), [&](const Json& e) { return elementRect(e).contains(pos); }))
        shape = Qt::SizeAllCursor;
    setCursor(shape);
}

void ScriptureThemePreview::mouseReleaseEvent(QMouseEvent*)
{
    m_drag = Drag::none;
}

// ---- dialog ----------------------------------------------------------------------------------

ScriptureThemeEditor::ScriptureThemeEditor(const ScriptureTheme& theme, bool isNew, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_draft(theme)
{
    setObjectName(QStringLiteral("scriptureThemeEditor"));
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    // Covers the parent's window so that paintEvent can dim it around the panel. m_panel does not
    // exist yet at this point, but Qt holds the resize event back until the dialog is shown, and
    // resizeEvent can then use it.
    if (QWidget* window = parent ? parent->window() : nullptr)
        setGeometry(window->geometry());
    else
        resize(1280, 800);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("editorPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(
        QStringLiteral("#editorPanel { background: #121212; border: 1px solid #2A2A2A; border-radius: 8px; }"
                       "QLabel { color: #DDDDDD; }"));
    auto* v = new QVBoxLayout(m_panel);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(m_panel);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral(":/assets/icons/palette.svg"), QColor(0xFFCE93D8), 18, 2.0));
    auto* title = new QLabel(isNew ? QStringLiteral("New Theme") : QStringLiteral("Edit Theme"), m_panel);
    title->setObjectName(QStringLiteral("title"));
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    m_name = new QLineEdit(m_draft.name, m_panel);
    m_name->setObjectName(QStringLiteral("themeName"));
    m_name->setPlaceholderText(QStringLiteral("Theme name"));
    m_name->setFixedSize(240, 28);
    // textEdited reports only the user's typing. The field sits outside the rebuilt panel, so
    // writing the draft is enough and no refresh is needed.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_draft.name = text; });
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_panel);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setFlat(true);
    cancel->setStyleSheet(QStringLiteral("color: #AAAAAA;"));
    auto* save = new QPushButton(QStringLiteral("Save"), m_panel);
    save->setObjectName(QStringLiteral("save"));
    save->setStyleSheet(
        QStringLiteral("QPushButton { background: #9C27B0; color: white; border-radius: 4px; padding: 5px 16px; }"));
    header->addWidget(icon);
    header->addWidget(title);
    header->addSpacing(12);
    header->addWidget(m_name);
    header->addStretch(1);
    header->addWidget(cancel);
    header->addWidget(save);
    v->addLayout(header);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] {
        // Stored before accept(), because that emits finished, and the handler connected in open()
        // reads the editor's result at that moment.
        m_result = m_draft.result();
        accept();
    });

    auto* body = new QHBoxLayout;
    m_preview = new ScriptureThemePreview(m_draft, m_panel);
    // The signal comes with a new selection and with each drag step, so the position and size
    // fields follow the pointer. The rebuild waits until the mouse event has been handled.
    connect(m_preview, &ScriptureThemePreview::edited, this,
            [this] { QMetaObject::invokeMethod(this, &ScriptureThemeEditor::refresh, Qt::QueuedConnection); });
    m_properties = new QScrollArea(m_panel);
    m_properties->setObjectName(QStringLiteral("properties"));
    m_properties->setFixedWidth(300);
    m_properties->setWidgetResizable(true);
    m_properties->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_properties->setFrameShape(QFrame::NoFrame);
    m_properties->setStyleSheet(QStringLiteral("QScrollArea { background: #161616; }"));
    body->addWidget(m_preview, 1);
    body->addWidget(m_properties);
    v->addLayout(body, 1);
    buildProperties();
}

// Returns at once and reports through the callback, which is called however the dialog ends,
// provided one was given. The editor deletes itself when it closes, so the returned pointer must
// not be kept beyond that.
ScriptureThemeEditor* ScriptureThemeEditor::open(QWidget* parent, const ScriptureTheme& theme, bool isNew, Done done)
{
    auto* editor = new ScriptureThemeEditor(theme, isNew, parent);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::finished, editor, [editor, done = std::move(done)](int) {
        if (done)
            done(editor->result());
    });
    // The qualified name is needed because the static open() of this class hides the one in
    // QDialog.
    editor->QDialog::open();
    return editor;
}

const QStringList& ScriptureThemeEditor::allFonts()
{
    // Built at the first call and kept for the life of the program, so a family loaded after that
    // does not appear in the list.
    static const QStringList fonts = [] {
        QStringList list = {QStringLiteral("Segoe UI"), QStringLiteral("Arial"),   QStringLiteral("Times New Roman"),
                            QStringLiteral("Georgia"),  QStringLiteral("Calibri"), QStringLiteral("Verdana"),
                            QStringLiteral("Impact")};
        list << CustomFontService::instance().loadedFamilies();
        return list;
    }();
    return fonts;
}

// Leaves 20 px on each side up to a limit of 1100 x 680: a dialog of 1280 x 800 gets the full size
// at (90, 60), while one 600 px wide gets a panel of 560. The lower bound of 200 keeps the size
// positive in a very small window, where the panel then overhangs.
QRect ScriptureThemeEditor::panelRect() const
{
    const int w = std::max(200, std::min(1100, width() - 40));
    const int h = std::max(200, std::min(680, height() - 40));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void ScriptureThemeEditor::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // No layout manages the panel within the dialog, so it has to be placed by hand at every
    // resize.
    m_panel->setGeometry(panelRect());
}

void ScriptureThemeEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 222)); // 87 %
}

void ScriptureThemeEditor::mousePressEvent(QMouseEvent* event)
{
    // Presses that the panel's widgets do not take travel up to the dialog, so the position has to
    // be checked; without this, a click on an empty part of the panel would discard the edit.
    if (!panelRect().contains(event->position().toPoint()))
        reject(); // a click on the barrier closes like "Cancel"
}

void ScriptureThemeEditor::refresh()
{
    m_preview->update();
    buildProperties();
}

// With replace set, the path is written to the selected element, so an image has to be selected;
// the panel offers that button only then. Otherwise the draft takes the file as an import. A
// cancelled file dialog gives an empty path and changes nothing.
void ScriptureThemeEditor::chooseImage(bool replace)
{
    const QString path = FileDialogs::instance().openFile(this, QStringLiteral("Choose an image"),
                                                          QStringLiteral("Images (*.jpg *.jpeg *.png)"));
    if (path.isEmpty())
        return;
    // An absolute path keeps the theme from depending on the program's working directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (replace)
        m_draft.set("imagePath", absolute.toStdString());
    else
        m_draft.importImage(absolute);
    refresh();
}

void ScriptureThemeEditor::buildProperties()
{
    // Queued because the rebuild ends by deleting the former controls, among them the one whose
    // signal is still being delivered. Handlers first write the draft, then call this, so the new
    // panel already shows the change.
    auto later = [this] { QMetaObject::invokeMethod(this, &ScriptureThemeEditor::refresh, Qt::QueuedConnection); };
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("propertiesContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#propertiesContent { background: #161616; } QLabel { color: #CCCCCC; }"
                                          "QLineEdit, QComboBox { background: #1E1E1E; color: #EEEEEE; "
                                          "border: 1px solid #333333; border-radius: 3px; padding: 2px; }"));
    auto* v = new QVBoxLayout(content);
    auto* heading = new QLabel(QStringLiteral("Elements"), content);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    v->addWidget(heading);
    const QList<Json>& elements = m_draft.elements();
    for (int i = 0; i < elements.size(); ++i) {
        const bool selected = m_draft.selectedIndex() == i;
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("elementRow_%1").arg(i));
        row->setAttribute(Qt::WA_StyledBackground);
        // The selector names this row's object, which keeps the background and border off the
        // buttons inside it.
        row->setStyleSheet(
            selected ? QStringLiteral("#%1 { background: #2A1A3A; border: 1px solid #9C27B0; border-radius: 4px; }")
                           .arg(row->objectName())
                     : QString());
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(6, 3, 6, 3);
        auto* pick = new QPushButton(row);
        pick->setObjectName(QStringLiteral("label"));
        pick->setFlat(true);
        const QString label =
            (ScriptureThemeDraft::isImage(elements.at(i)) ? QString() : QStringLiteral("T  ")) + m_draft.rowLabel(i);
        // Shortened to 210 px to leave room for the remove button in the fixed 300 px column; the
        // tooltip carries the full label.
        pick->setText(pick->fontMetrics().elidedText(label, Qt::ElideRight, 210));
        if (ScriptureThemeDraft::isImage(elements.at(i)))
            pick->setIcon(
                QIcon(SvgIcon::pixmap(QStringLiteral(":/assets/icons/image.svg"), QColor(0xFFBBBBBB), 14, 2.0)));
        pick->setToolTip(m_draft.rowLabel(i));
        pick->setStyleSheet(selected ? QStringLiteral("text-align: left; color: white; font-weight: 600;")
                                     : QStringLiteral("text-align: left; color: #BBBBBB;"));
        h->addWidget(pick, 1);
        // The handlers capture the row's index, not the element. Indexes shift when an element is
        // removed, and the rebuild that follows gives the remaining rows their new ones.
        connect(pick, &QPushButton::clicked, this, [this, i, later] {
            m_draft.select(i);
            later();
        });
        if (ScriptureThemeDraft::isDeletable(elements.at(i))) {
            auto* remove = new QPushButton(QStringLiteral("\u00D7"), row);
            remove->setObjectName(QStringLiteral("remove"));
            remove->setFlat(true);
            remove->setFixedWidth(22);
            remove->setStyleSheet(QStringLiteral("color: #AAAAAA;"));
            h->addWidget(remove);
            connect(remove, &QPushButton::clicked, this, [this, i, later] {
                m_draft.remove(i);
                later();
            });
        }
        v->addWidget(row);
    }
    auto* import = plainButton(QStringLiteral("+ Import Image"), content);
    import->setObjectName(QStringLiteral("importImage"));
    connect(import, &QPushButton::clicked, this, [this] { chooseImage(false); });
    v->addWidget(import);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #333333;"));
    v->addWidget(divider);

    // Used only while the controls are being built. The handlers below go through m_draft and a
    // key and do not hold on to this pointer, which refers to an element inside the draft.
    Json* element = m_draft.selected();
    if (!element) {
        auto* none = new QLabel(QStringLiteral("Select an element"), content);
        none->setObjectName(QStringLiteral("selectAnElement"));
        v->addWidget(none);
    } else {
        const int index = *m_draft.selectedIndex();
        auto* title = new QLabel(m_draft.heading(index), content);
        title->setObjectName(QStringLiteral("heading"));
        // A label otherwise guesses its format, and a heading that happens to contain tags would
        // be shown as rich text.
        title->setTextFormat(Qt::PlainText);
        title->setStyleSheet(QStringLiteral("font-weight: 600; color: #CE93D8;"));
        v->addWidget(title);
        // Builds one caption with two fields. The fallbacks of 0, 0 and 400, 100 match those in
        // elementRect, so a missing key shows the value the preview draws with. Stored fractions
        // are rounded for display only.
        auto numberRow = [&](const QString& caption, const char* k1, const char* n1, double d1, const char* k2,
                             const char* n2, double d2) {
            v->addWidget(new QLabel(caption, content));
            auto* h = new QHBoxLayout;
            for (auto [key, name, fallback] : {std::tuple{k1, n1, d1}, std::tuple{k2, n2, d2}}) {
                h->addWidget(new QLabel(QLatin1String(name), content));
                auto* field = new QLineEdit(QString::number(std::llround(numberOf(*element, key, fallback))), content);
                field->setObjectName(QStringLiteral("field_") + QLatin1String(key));
                h->addWidget(field);
                // Return commits the text, and the draft does the interpreting. The rebuild then
                // fills the field from the draft, so it shows what was kept. The key is captured
                // as a bare pointer, which holds because the callers pass string literals.
                connect(field, &QLineEdit::returnPressed, this, [this, field, key = key, later] {
                    m_draft.setNumber(key, field->text());
                    later();
                });
            }
            v->addLayout(h);
        };
        numberRow(QStringLiteral("Position (X, Y)"), "px", "X", 0, "py", "Y", 0);
        numberRow(QStringLiteral("Size (W, H)"), "sw", "W", 400, "sh", "H", 100);
        if (ScriptureThemeDraft::isImage(*element)) {
            auto* change = plainButton(QStringLiteral("Change Image"), content);
            change->setObjectName(QStringLiteral("changeImage"));
            connect(change, &QPushButton::clicked, this, [this] { chooseImage(true); });
            v->addWidget(change);
        } else {
            v->addWidget(new QLabel(QStringLiteral("Font"), content));
            auto* font = new QComboBox(content);
            font->setObjectName(QStringLiteral("font"));
            font->setMaxVisibleItems(8);
            for (const QString& family : allFonts()) {
                font->addItem(family);
                font->setItemData(font->count() - 1, QFont(family), Qt::FontRole);
            }
            const QString family = stringOf(*element, "fontFamily", DefaultFont::family());
            // A theme may name a family that is not in the list. It is added here, since a combo
            // box that cannot be edited ignores setCurrentText for an unknown entry and would show
            // another font than the one stored.
            if (font->findText(family) < 0)
                font->addItem(family);
            font->setCurrentText(family);
            // activated comes only from the user's choice, so filling the box above does not write
            // to the draft.
            connect(font, &QComboBox::activated, this, [this, font, later](int) {
                m_draft.set("fontFamily", font->currentText().toStdString());
                later();
            });
            v->addWidget(font);

            const double size = numberOf(*element, "fontSize", 48);
            auto* sizeRow = new QHBoxLayout;
            sizeRow->addWidget(new QLabel(QStringLiteral("Size"), content));
            auto* sizeValue = new QLabel(QString::number(std::llround(size)), content);
            sizeValue->setObjectName(QStringLiteral("sizeValue"));
            sizeRow->addStretch(1);
            sizeRow->addWidget(sizeValue);
            v->addLayout(sizeRow);
            // Tenths of a unit, so the slider moves without visible steps; a stored size outside
            // 16..200 is shown at the nearest end and kept until the slider moves.
            auto* slider = new QSlider(Qt::Horizontal, content);
            slider->setObjectName(QStringLiteral("sizeSlider"));
            slider->setRange(160, 2000);
            // The value is set before the handler is connected. The other way round, merely
            // selecting an element with size 300 would write the clamped 200 back to the draft.
            slider->setValue(int(std::lround(std::clamp(size, 16.0, 200.0) * 10)));
            // Updates the label and the preview directly and leaves out the rebuild, which would
            // delete the slider in the middle of a drag. A slider value of 485 stores 48.5 and
            // shows 49.
            connect(slider, &QSlider::valueChanged, this, [this, sizeValue](int value) {
                m_draft.set("fontSize", value / 10.0);
                sizeValue->setText(QString::number(std::llround(value / 10.0)));
                m_preview->update();
            });
            v->addWidget(slider);

            auto switchRow = [&](const QString& caption, const char* key, bool shown, const QString& name) {
                auto* h = new QHBoxLayout;
                h->addWidget(new QLabel(caption, content));
                h->addStretch(1);
                auto* toggle = new ToggleSwitch(content);
                toggle->setObjectName(name);
                toggle->setOn(shown);
                // Writes the opposite of the state the switch was built with. That holds for one
                // click, after which the queued rebuild creates a new switch with the new state.
                connect(toggle, &ToggleSwitch::clicked, this, [this, key, shown, later] {
                    m_draft.set(key, !shown);
                    later();
                });
                h->addWidget(toggle);
                v->addLayout(h);
            };
            switchRow(QStringLiteral("Bold"), "isBold", boolOf(*element, "isBold", false), QStringLiteral("bold"));
            switchRow(QStringLiteral("Auto-fit"), "fitToBox", boolOf(*element, "fitToBox", false),
                      QStringLiteral("autoFit"));

            v->addWidget(new QLabel(QStringLiteral("Align"), content));
            auto* aligns = new QHBoxLayout;
            const QString align = stringOf(*element, "textAlign");
            for (const QString& value : {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")}) {
                // Only the caption is capitalised; the lower-case value is what is stored and what
                // alignmentOf compares.
                QString label = value;
                label[0] = label[0].toUpper();
                auto* toggle = plainButton(label, content);
                toggle->setObjectName(QStringLiteral("align_") + value);
                if (value == align)
                    toggle->setStyleSheet(QStringLiteral("QPushButton { background: #7B1FA2; color: white; border: 1px "
                                                         "solid #9C27B0; border-radius: 4px; padding: 4px; }"));
                connect(toggle, &QPushButton::clicked, this, [this, value, later] {
                    m_draft.set("textAlign", value.toStdString());
                    later();
                });
                aligns->addWidget(toggle, 1);
            }
            v->addLayout(aligns);

            v->addWidget(new QLabel(QStringLiteral("Text Color"), content));
            auto* swatches = new QHBoxLayout;
            const auto colour = colourOf(*element, "textColor");
            for (quint32 swatch : kSwatches) {
                auto* b = new QPushButton(content);
                // Eight hexadecimal digits including alpha, so white becomes swatch_ffffffff.
                b->setObjectName(QStringLiteral("swatch_%1").arg(swatch, 8, 16, QLatin1Char('0')));
                b->setFixedSize(20, 20);
                b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2; border-radius: 3px; }")
                                     .arg(QColor::fromRgba(swatch).name(), colour == swatch
                                                                               ? QStringLiteral("2px solid #9C27B0")
                                                                               : QStringLiteral("1px solid #444444")));
                connect(b, &QPushButton::clicked, this, [this, swatch, later] {
                    // Widened to 64 bits so that the number is stored as positive and colourOf
                    // reads back exactly the same ARGB value.
                    m_draft.set("textColor", qint64(swatch));
                    later();
                });
                swatches->addWidget(b);
            }
            swatches->addStretch(1);
            v->addLayout(swatches);
        }
    }
    // Takes up the spare height, which keeps the controls together at the top when the panel is
    // taller than they are.
    v->addStretch(1);
    // Read before the content is replaced, since the position belongs to the old panel; it is
    // applied again after the swap so that a rebuild does not send the user back to the top.
    const int scroll = m_properties->verticalScrollBar() ? m_properties->verticalScrollBar()->value() : 0;
    m_properties->setWidget(content); // deletes the former panel
    m_properties->verticalScrollBar()->setValue(scroll);
}

} // namespace orbek
