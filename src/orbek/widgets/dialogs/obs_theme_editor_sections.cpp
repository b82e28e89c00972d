// The sections of the overlay theme editor's properties panel for a selected layer: the title badge
// and body text, a picture, and a custom overlay element.
#include "orbek/services/overlay/obs_theme_editor_model.h"
#include "orbek/widgets/artboard/right_panel_parts.h"
#include "orbek/widgets/dialogs/obs_theme_editor.h"
#include "orbek/widgets/live/sliding_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

// Serves as the value formatter of the sliders below whose fields are not percentages. The wording
// of the number is left to the model's numberText, so a change there shows in these sliders too.
QString wholeText(double v)
{
    return ObsThemeEditorModel::numberText(v);
}

// Turns a fraction stored as 0 to 1 into a percentage, rounding rather than cutting off. 0.29 *
// 100 comes out just under 29 in a double, so a plain cast to int would show 28%, while lround
// gives 29%.
QString percentText(double v)
{
    return QString::number(std::lround(v * 100)) + QLatin1Char('%');
}

// Puts two fields side by side with equal stretch. The row is created without a parent, so the
// caller must hand it to addLayout, which takes ownership. Because this helper is named pair, the
// getter and setter pairs below are spelled std::pair.
QHBoxLayout* pair(QWidget* a, QWidget* b)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(a, 1);
    row->addWidget(b, 1);
    return row;
}

} // namespace

// Builds the one section that serves both the title and the body. The flag picks which style of
// the theme is edited, the header text and the font size range; the rest is shared. Each control
// gets a getter that reads the working theme and a setter that writes to it through the model's
// edit.
QWidget* ObsThemeEditor::buildBoxProperties(bool title, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    ObsEditorControls& c = m_controls;
    // A pointer to member holds the choice between title and body. It stays valid whatever happens
    // to the theme object, because it names a field and not an address.
    ObsBoxStyle ObsTheme::*member = title ? &ObsTheme::title : &ObsTheme::body;
    // Fetches the style from the model at each call instead of keeping a reference. The controls
    // live on after this method returns, so a reference taken now could go stale if the model
    // replaced its theme.
    const auto style = [this, member]() -> ObsBoxStyle& { return m_model->theme().*member; };
    // Makes the getter and setter for one double field, so a control needs only the field's name.
    // The outer lambdas capture by value because the controls keep them. The inner one captures by
    // reference and so relies on edit running it before returning.
    const auto num = [this, style](double ObsBoxStyle::*field) {
        return std::pair{std::function<double()>([style, field] { return style().*field; }),
                         std::function<void(double)>(
                             [this, style, field](double v) { m_model->edit([&] { style().*field = v; }); })};
    };
    // The same pairing for colours, which are held as quint32 values. A separate helper is needed
    // since the type of the field is part of the pointer to member.
    const auto colour = [this, style](quint32 ObsBoxStyle::*field) {
        return std::pair{std::function<quint32()>([style, field] { return style().*field; }),
                         std::function<void(quint32)>(
                             [this, style, field](quint32 v) { m_model->edit([&] { style().*field = v; }); })};
    };
    const auto text = [this, style](QString ObsBoxStyle::*field) {
        return std::pair{std::function<QString()>([style, field] { return style().*field; }),
                         std::function<void(const QString&)>(
                             [this, style, field](const QString& v) { m_model->edit([&] { style().*field = v; }); })};
    };

    layout->addWidget(c.sectionHeader(title ? QStringLiteral("TITLE BADGE") : QStringLiteral("BODY TEXT"), box));
    layout->addWidget(c.fieldLabel(QStringLiteral("Position (X, Y)"), box));
    {
        // The braces around each group let the next group use the same names for its getters and
        // setters. The bindings are gone at the closing brace, but the controls hold their own
        // copies of the functions.
        auto [gx, sx] = num(&ObsBoxStyle::px);
        auto [gy, sy] = num(&ObsBoxStyle::py);
        layout->addLayout(
            pair(c.numberField(QStringLiteral("X"), gx, sx, box), c.numberField(QStringLiteral("Y"), gy, sy, box)));
    }
    layout->addWidget(c.fieldLabel(QStringLiteral("Size (W, H)"), box));
    {
        auto [gw, sw] = num(&ObsBoxStyle::sw);
        auto [gh, sh] = num(&ObsBoxStyle::sh);
        layout->addLayout(
            pair(c.numberField(QStringLiteral("W"), gw, sw, box), c.numberField(QStringLiteral("H"), gh, sh, box)));
    }
    layout->addWidget(c.divider(box));

    layout->addWidget(c.fieldLabel(QStringLiteral("Background"), box));
    {
        auto [get, set] = text(&ObsBoxStyle::background);
        // The preset row gets its own setter because a choice changes two fields: the background
        // and the picture. Both are written in a single edit, so the model never sees the new
        // background together with the old picture between two edits. The panel is rebuilt
        // afterwards because the picker below was built from the old bgImage.
        SwatchRow* presets = c.presetRow(
            ObsEditorControls::gradientPresets(), 28, get,
            [this, style](const QString& css) {
                // A preset replaces a background picture.
                m_model->edit([&] {
                    style().background = css;
                    style().bgImage.clear();
                });
                rebuildPanel();
            },
            box);
        // The swatch row is given no label text of its own, so the property carries the text of
        // the label above it. The other palettes and font boxes here are tagged in the same way;
        // keep tag and label equal when renaming one.
        presets->setProperty("part", QStringLiteral("Background"));
        layout->addWidget(presets);
    }
    // Choosing a picture writes only bgImage and leaves the background value in the theme. This is
    // not the mirror of the presets, which clear the picture. The write goes through
    // editStructure, while the plain values of this section go through edit.
    layout->addWidget(buildImagePicker(
        [style] { return style().bgImage; },
        [this, style](const QString& path) { m_model->editStructure([&] { style().bgImage = path; }); }, box));
    layout->addWidget(c.divider(box));

    {
        auto [get, set] = num(&ObsBoxStyle::opacity);
        // The field holds a fraction from 0 to 1 and only the text beside the slider is a
        // percentage: 0.5 is stored and 50% is shown.
        layout->addWidget(c.slider(QStringLiteral("Opacity"), 0, 1, get, set, percentText, box));
    }
    {
        auto [get, set] = num(&ObsBoxStyle::borderRadius);
        layout->addWidget(c.slider(QStringLiteral("Corner Radius"), 0, 30, get, set, wholeText, box));
    }
    layout->addWidget(c.divider(box));

    layout->addWidget(c.fieldLabel(QStringLiteral("Text Color"), box));
    {
        auto [get, set] = colour(&ObsBoxStyle::color);
        SwatchRow* palette = c.colourPalette(get, set, box);
        palette->setProperty("part", QStringLiteral("Text Color"));
        layout->addWidget(palette);
    }
    layout->addWidget(c.divider(box));

    // Font size is written as a whole number, so it has its own getter and setter with a
    // conversion each way: a slider value of 23.6 is stored as 24. The title runs from 14 to 60
    // and the body from 16 to 72.
    layout->addWidget(c.slider(
        QStringLiteral("Font Size"), title ? 14 : 16, title ? 60 : 72, [style] { return double(style().fontSize); },
        [this, style](double v) { m_model->edit([&] { style().fontSize = std::llround(v); }); }, wholeText, box));
    layout->addWidget(c.fieldLabel(QStringLiteral("Font"), box));
    {
        auto [get, set] = text(&ObsBoxStyle::fontFamily);
        QWidget* fonts = c.fontBox(m_fonts, get, set, box);
        fonts->setProperty("part", QStringLiteral("Font"));
        layout->addWidget(fonts);
    }
    {
        auto* row = new QHBoxLayout;
        row->addWidget(c.fieldLabel(QStringLiteral("Bold"), box), 1);
        QWidget* bold = c.switchControl([style] { return style().bold; },
                                        [this, style](bool on) { m_model->edit([&] { style().bold = on; }); }, box);
        bold->setProperty("part", QStringLiteral("Bold"));
        row->addWidget(bold);
        layout->addLayout(row);
    }
    layout->addWidget(c.divider(box));

    layout->addWidget(c.fieldLabel(QStringLiteral("Text Align"), box));
    {
        auto [get, set] = text(&ObsBoxStyle::textAlign);
        // In each entry the first text is what the user sees and the second is what is written to
        // the theme. Only the first may be reworded freely; changing the second changes the stored
        // data.
        layout->addWidget(c.toggleRow({{QStringLiteral("Left"), QStringLiteral("left")},
                                       {QStringLiteral("Center"), QStringLiteral("center")},
                                       {QStringLiteral("Justify"), QStringLiteral("justify")},
                                       {QStringLiteral("Right"), QStringLiteral("right")}},
                                      get, set, box));
    }
    layout->addWidget(c.fieldLabel(QStringLiteral("Vertical Align"), box));
    {
        auto [get, set] = text(&ObsBoxStyle::verticalAlign);
        // The middle choice is stored as "middle" here, while a custom overlay element stores
        // "center" for its vertical alignment. The two lists cannot be swapped or shared.
        layout->addWidget(c.toggleRow({{QStringLiteral("Top"), QStringLiteral("top")},
                                       {QStringLiteral("Middle"), QStringLiteral("middle")},
                                       {QStringLiteral("Bottom"), QStringLiteral("bottom")}},
                                      get, set, box));
    }

    layout->addWidget(c.sectionHeader(QStringLiteral("TEXT SHADOW"), box));
    {
        // The three pairs share one block, so each needs its own names. The offsets run to both
        // sides of zero, whereas the blur starts at zero.
        auto [gx, sx] = num(&ObsBoxStyle::shadowOffsetX);
        layout->addWidget(c.slider(QStringLiteral("Offset X"), -20, 20, gx, sx, wholeText, box));
        auto [gy, sy] = num(&ObsBoxStyle::shadowOffsetY);
        layout->addWidget(c.slider(QStringLiteral("Offset Y"), -20, 20, gy, sy, wholeText, box));
        auto [gb, sb] = num(&ObsBoxStyle::shadowBlur);
        layout->addWidget(c.slider(QStringLiteral("Blur"), 0, 40, gb, sb, wholeText, box));
    }
    layout->addWidget(c.fieldLabel(QStringLiteral("Shadow Color"), box));
    {
        auto [get, set] = colour(&ObsBoxStyle::shadowColor);
        SwatchRow* palette = c.colourPalette(get, set, box);
        palette->setProperty("part", QStringLiteral("Shadow Color"));
        layout->addWidget(palette);
    }
    layout->addWidget(c.sectionHeader(QStringLiteral("TEXT STROKE"), box));
    {
        auto [get, set] = num(&ObsBoxStyle::strokeWidth);
        // Stroke width is shown with one decimal instead of through wholeText, so that fine steps
        // stay visible: 2.46 reads as 2.5. Only the text is rounded, the stored width is not.
        layout->addWidget(c.slider(
            QStringLiteral("Width"), 0, 20, get, set, [](double v) { return QString::number(v, 'f', 1); }, box));
    }
    layout->addWidget(c.fieldLabel(QStringLiteral("Stroke Color"), box));
    {
        auto [get, set] = colour(&ObsBoxStyle::strokeColor);
        SwatchRow* palette = c.colourPalette(get, set, box);
        palette->setProperty("part", QStringLiteral("Stroke Color"));
        layout->addWidget(palette);
    }
    return box;
}

// Builds the section for the selected picture. The id is taken once, when the section is built,
// and every control works on that id from then on, even if the selection moves. A picture that
// cannot be found gives an empty widget, so the caller gets a valid pointer either way.
QWidget* ObsThemeEditor::buildImageProperties(QWidget* parent)
{
    auto* box = new QWidget(parent);
    const QString key = m_model->selectedElementId().value_or(QString());
    // Pictures are selected by a key made of the prefix and the id, and the model's picture calls
    // take the bare id. Cutting by position removes one prefix only: "img_7" gives "7", and
    // "img_img_7" gives "img_7". The prefix itself is not checked; the lookup below decides
    // whether there is a picture.
    const QString id = key.mid(4); // the first "img_" off
    if (!m_model->image(id)) {
        // Returned before a layout or any control exists, so nothing in it can call back into the
        // model. The fixed zero size keeps it from taking room in the panel.
        box->setFixedSize(0, 0);
        return box;
    }
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    ObsEditorControls& c = m_controls;
    // Stands in for a picture that has gone, so the getters can return a reference without a null
    // check in each control. It is static because the lambdas outlive this call and would
    // otherwise refer to a dead local.
    static const ObsImageElement none;
    const auto element = [this, id]() -> const ObsImageElement& {
        const ObsImageElement* e = m_model->image(id);
        return e ? *e : none;
    };
    const auto num = [this, id, element](double ObsImageElement::*field) {
        return std::pair{std::function<double()>([element, field] { return element().*field; }),
                         std::function<void(double)>([this, id, field](double v) {
                             // The lookup happens inside the edit, so the write reaches the
                             // picture as it is at that moment. If the id is no longer found, the
                             // field write is skipped.
                             m_model->edit([&] {
                                 if (ObsImageElement* e = m_model->image(id))
                                     e->*field = v;
                             });
                         })};
    };

    auto* head = new QHBoxLayout;
    head->addWidget(c.sectionHeader(QStringLiteral("IMAGE"), box), 1);
    auto* remove = new QToolButton(box);
    remove->setText(QStringLiteral("🗑 Delete"));
    remove->setProperty("part", QStringLiteral("Delete"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QToolButton { color: #EF5350; border: 1px solid #5A2A2A; border-radius: "
                                         "4px; padding: 2px 6px; }"));
    // The id is captured by value, so the handler does not depend on the selection at the time of
    // the click. Passing the editor as context means Qt drops the connection when the editor is
    // destroyed.
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model->deleteImage(id); });
    head->addWidget(remove);
    layout->addLayout(head);

    auto* file = new QHBoxLayout;
    file->addWidget(c.fieldLabel(QStringLiteral("File"), box));
    auto* icon = new QLabel(QStringLiteral("🖼"), box);
    icon->setStyleSheet(QStringLiteral("color: #66BB6A;"));
    file->addWidget(icon);
    auto* name = new QLabel(box);
    name->setObjectName(QStringLiteral("fileName"));
    // The name is measured with the label's own font and cut with an ellipsis at 170 pixels, so a
    // long file name cannot push the Change button aside. It is read once here and not refreshed
    // by the label, so a new picture shows only after the section is built again.
    name->setText(
        name->fontMetrics().elidedText(ObsThemeEditorModel::fileName(element().imagePath), Qt::ElideRight, 170));
    file->addWidget(name, 1);
    auto* change = new QToolButton(box);
    change->setText(QStringLiteral("Change"));
    change->setProperty("part", QStringLiteral("Change"));
    change->setCursor(Qt::PointingHandCursor);
    change->setStyleSheet(QStringLiteral("QToolButton { color: #42A5F5; border: none; }"));
    connect(change, &QToolButton::clicked, this, [this, id] {
        const QString path = chooseImage(QStringLiteral("Replace image"));
        // Written only to the picture the click was made for, and only while it exists.
        if (!path.isEmpty())
            m_model->replaceImage(id, path);
    });
    file->addWidget(change);
    layout->addLayout(file);
    layout->addWidget(c.divider(box));

    layout->addWidget(c.fieldLabel(QStringLiteral("Position (X, Y)"), box));
    {
        // Position and size of a picture are written as the fields deliver them. The custom
        // element section below differs: it clamps width and height before storing them.
        auto [gx, sx] = num(&ObsImageElement::px);
        auto [gy, sy] = num(&ObsImageElement::py);
        layout->addLayout(
            pair(c.numberField(QStringLiteral("X"), gx, sx, box), c.numberField(QStringLiteral("Y"), gy, sy, box)));
    }
    layout->addWidget(c.fieldLabel(QStringLiteral("Size (W, H)"), box));
    {
        auto [gw, sw] = num(&ObsImageElement::sw);
        auto [gh, sh] = num(&ObsImageElement::sh);
        layout->addLayout(
            pair(c.numberField(QStringLiteral("W"), gw, sw, box), c.numberField(QStringLiteral("H"), gh, sh, box)));
    }
    layout->addWidget(c.divider(box));
    {
        auto [get, set] = num(&ObsImageElement::opacity);
        layout->addWidget(c.slider(QStringLiteral("Opacity"), 0, 1, get, set, percentText, box));
        auto [gr, sr] = num(&ObsImageElement::borderRadius);
        layout->addWidget(c.slider(QStringLiteral("Corner Radius"), 0, 50, gr, sr, wholeText, box));
    }
    layout->addWidget(c.divider(box));
    layout->addWidget(c.fieldLabel(QStringLiteral("Fit Mode"), box));
    layout->addWidget(c.toggleRow(
        {{QStringLiteral("Contain"), QStringLiteral("contain")},
         {QStringLiteral("Cover"), QStringLiteral("cover")},
         {QStringLiteral("Fill"), QStringLiteral("fill")}},
        [element] { return element().fit; },
        [this, id](const QString& v) {
            m_model->edit([&] {
                if (ObsImageElement* e = m_model->image(id))
                    e->fit = v;
            });
        },
        box));
    layout->addWidget(c.divider(box));
    layout->addWidget(c.fieldLabel(QStringLiteral("Layer Order"), box));
    auto* order = new QHBoxLayout;
    order->setSpacing(4);
    using Move = ObsThemeEditorModel::LayerMove;
    // Builds the four order buttons from one table. Whether a move is possible is asked once per
    // button at build time, so the enabled states are right only for the order at that moment and
    // must be built anew after a move.
    for (const auto& [glyph, label, move] :
         std::initializer_list<std::tuple<const char*, const char*, Move>>{{"⤒", "Front", Move::front},
                                                                           {"↑", "Up", Move::up},
                                                                           {"↓", "Down", Move::down},
                                                                           {"⤓", "Back", Move::back}}) {
        // A plain copy for the lambda to capture: before C++20 a lambda may not capture a
        // structured binding. By value, it also outlives the table, which is gone after the loop.
        const Move m = move;
        order->addWidget(buildLayerButton(
            QString::fromUtf8(glyph), QString::fromUtf8(label), m_model->canMove(id, m),
            [this, id, m] { m_model->moveLayer(id, m); }, box));
    }
    layout->addLayout(order);
    return box;
}

// Builds the section for the selected custom overlay element, and its type decides the contents.
// An image gets a file, opacity and fit and returns early. Other types get font, alignment,
// shadow, stroke and background, and a text also gets its content field. With no element found the
// result is an empty widget of zero size.
QWidget* ObsThemeEditor::buildCustomElementProperties(QWidget* parent)
{
    auto* box = new QWidget(parent);
    // Unlike the picture keys of the theme, this id is used as it is, with no prefix to cut off.
    const QString id = m_model->selectedCustomElementId().value_or(QString());
    const CustomOverlayElement* selected = m_model->customElement(id);
    if (!selected) {
        box->setFixedSize(0, 0);
        return box;
    }
    // The type is copied because it is needed throughout the build. The pointer it comes from is
    // not handed to any control; they look the element up again by id.
    const QString type = selected->type;
    const bool image = type == u"image";
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    ObsEditorControls& c = m_controls;
    static const CustomOverlayElement none;
    const auto element = [this, id]() -> const CustomOverlayElement& {
        const CustomOverlayElement* e = m_model->customElement(id);
        return e ? *e : none;
    };
    // The setters built from the helpers below, and those of the content field and the bold
    // switch, pass through here, so the check for a vanished element stands in one place. The
    // change is taken by reference and must run before edit returns, since the callers' lambdas
    // refer to their own locals.
    const auto write = [this, id](const std::function<void(CustomOverlayElement&)>& change) {
        m_model->edit([&] {
            if (CustomOverlayElement* e = m_model->customElement(id))
                change(*e);
        });
    };
    // Like the helpers above, but with optional limits applied on writing. With the infinite
    // defaults clamp returns the value unchanged. The getter does not clamp, so a stored value
    // outside the limits is shown as it is until it is written again.
    const auto num = [element, write](double CustomOverlayElement::*field, double lo = -INFINITY,
                                      double hi = INFINITY) {
        return std::pair{std::function<double()>([element, field] { return element().*field; }),
                         std::function<void(double)>([write, field, lo, hi](double v) {
                             write([&](CustomOverlayElement& e) { e.*field = std::clamp(v, lo, hi); });
                         })};
    };
    const auto colour = [element, write](quint32 CustomOverlayElement::*field) {
        return std::pair{std::function<quint32()>([element, field] { return element().*field; }),
                         std::function<void(quint32)>(
                             [write, field](quint32 v) { write([&](CustomOverlayElement& e) { e.*field = v; }); })};
    };
    const auto text = [element, write](QString CustomOverlayElement::*field) {
        return std::pair{std::function<QString()>([element, field] { return element().*field; }),
                         std::function<void(const QString&)>([write, field](const QString& v) {
                             write([&](CustomOverlayElement& e) { e.*field = v; });
                         })};
    };

    layout->addWidget(
        c.sectionHeader(ObsThemeEditorModel::elementKindWord(type).toUpper() + QStringLiteral(" PROPERTIES"), box));
    layout->addWidget(c.fieldLabel(QStringLiteral("Position & Size"), box));
    {
        auto [gx, sx] = num(&CustomOverlayElement::px);
        auto [gy, sy] = num(&CustomOverlayElement::py);
        layout->addLayout(
            pair(c.numberField(QStringLiteral("X"), gx, sx, box), c.numberField(QStringLiteral("Y"), gy, sy, box)));
        // Keeps an element from shrinking until it can hardly be seen or picked, and from growing
        // past 1920 by 1080. A typed width of 10 is stored as 40 and one of 3000 as 1920; a height
        // of 5 becomes 20. X and Y above have no limits.
        auto [gw, sw] = num(&CustomOverlayElement::sw, 40, 1920);
        auto [gh, sh] = num(&CustomOverlayElement::sh, 20, 1080);
        layout->addLayout(
            pair(c.numberField(QStringLiteral("W"), gw, sw, box), c.numberField(QStringLiteral("H"), gh, sh, box)));
    }

    if (image) {
        layout->addWidget(c.fieldLabel(QStringLiteral("Image File"), box));
        auto* chooser = new QToolButton(box);
        chooser->setProperty("part", QStringLiteral("Image File"));
        chooser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chooser->setFixedHeight(30);
        chooser->setCursor(Qt::PointingHandCursor);
        // The path is read once for both the caption and the colour: grey with a prompt while no
        // file is set, lighter with the file name afterwards. The button does not follow later
        // changes by itself.
        const QString path = element().imagePath;
        chooser->setText(QStringLiteral("📁 ") +
                         (path.isEmpty() ? QStringLiteral("Choose image...") : ObsThemeEditorModel::fileName(path)));
        chooser->setStyleSheet(QStringLiteral("QToolButton { text-align: left; color: %1; border: 1px solid #333333; "
                                              "border-radius: 4px; padding-left: 6px; }")
                                   .arg(path.isEmpty() ? QStringLiteral("#666666") : QStringLiteral("#CCCCCC")));
        // The handler keeps the id and not the element, because the file dialog runs between the
        // click and the write. An empty answer leaves the present picture in place.
        connect(chooser, &QToolButton::clicked, this, [this, id] {
            const QString chosen = chooseImage(QStringLiteral("Select image"));
            if (chosen.isEmpty())
                return;
            // The element may have gone while the dialog was open: then nothing is written.
            if (m_model->customElement(id))
                m_model->editStructure([&] { m_model->customElement(id)->imagePath = chosen; });
        });
        layout->addWidget(chooser);
        {
            // An image element fades through imageOpacity, while the other types use the separate
            // opacity field at the end of this method. Writing one does not touch the other.
            auto [get, set] = num(&CustomOverlayElement::imageOpacity, 0, 1);
            layout->addWidget(c.slider(QStringLiteral("Opacity"), 0, 1, get, set, percentText, box));
        }
        layout->addWidget(c.fieldLabel(QStringLiteral("Fit"), box));
        auto [get, set] = text(&CustomOverlayElement::imageFit);
        layout->addWidget(c.toggleRow({{QStringLiteral("Cover"), QStringLiteral("cover")},
                                       {QStringLiteral("Contain"), QStringLiteral("contain")},
                                       {QStringLiteral("Fill"), QStringLiteral("fill")}},
                                      get, set, box));
        // Leaves before the text controls, so the font, shadow, stroke and background fields of an
        // image element cannot be changed from this section.
        return box;
    }

    if (type == u"text") {
        layout->addWidget(c.fieldLabel(QStringLiteral("Content"), box));
        // The field is filled once, here. It listens to textEdited, which Qt emits for the user's
        // typing but not for setText, so filling the field from code would not count as an edit.
        auto* content = new QLineEdit(element().text, box);
        content->setProperty("part", QStringLiteral("Content"));
        content->setPlaceholderText(QStringLiteral("Enter text..."));
        connect(content, &QLineEdit::textEdited, this,
                [write](const QString& t) { write([&](CustomOverlayElement& e) { e.text = t; }); });
        layout->addWidget(content);
    }
    {
        // Here the font size is a double and fits the num helper, so a fractional slider value is
        // stored unrounded, unlike in the title and body section. The range is 12 to 200 for every
        // type that reaches this point.
        auto [get, set] = num(&CustomOverlayElement::fontSize);
        panel::LabeledSlider* size = c.slider(
            QStringLiteral("Font Size"), 12, 200, get, set, [](double) { return QString(); }, box);
        layout->addWidget(size);
    }
    {
        auto* row = new QHBoxLayout;
        row->addWidget(c.fieldLabel(QStringLiteral("Bold"), box), 1);
        QWidget* bold =
            c.switchControl([element] { return element().bold; },
                            [write](bool on) { write([&](CustomOverlayElement& e) { e.bold = on; }); }, box);
        bold->setProperty("part", QStringLiteral("Bold"));
        row->addWidget(bold);
        layout->addLayout(row);
    }
    layout->addWidget(c.fieldLabel(QStringLiteral("Font"), box));
    {
        auto [get, set] = text(&CustomOverlayElement::fontFamily);
        QWidget* fonts = c.fontBox(m_fonts, get, set, box, QStringLiteral("Segoe UI"));
        fonts->setProperty("part", QStringLiteral("Font"));
        layout->addWidget(fonts);
    }
    layout->addWidget(c.fieldLabel(QStringLiteral("Text Color"), box));
    {
        auto [get, set] = colour(&CustomOverlayElement::color);
        SwatchRow* palette = c.colourPalette(get, set, box);
        palette->setProperty("part", QStringLiteral("Text Color"));
        layout->addWidget(palette);
    }
    layout->addWidget(c.fieldLabel(QStringLiteral("Horizontal"), box));
    {
        auto [get, set] = text(&CustomOverlayElement::textAlign);
        // Custom elements offer no Justify, which the title and body texts do have.
        layout->addWidget(c.toggleRow({{QStringLiteral("Left"), QStringLiteral("left")},
                                       {QStringLiteral("Center"), QStringLiteral("center")},
                                       {QStringLiteral("Right"), QStringLiteral("right")}},
                                      get, set, box));
    }
    layout->addWidget(c.fieldLabel(QStringLiteral("Vertical"), box));
    {
        auto [get, set] = text(&CustomOverlayElement::verticalAlign);
        // Stores "center" for the middle choice, not the "middle" of the theme's boxes, although
        // both fields are called verticalAlign.
        layout->addWidget(c.toggleRow({{QStringLiteral("Top"), QStringLiteral("top")},
                                       {QStringLiteral("Center"), QStringLiteral("center")},
                                       {QStringLiteral("Bottom"), QStringLiteral("bottom")}},
                                      get, set, box));
    }
    layout->addWidget(c.sectionHeader(QStringLiteral("TEXT SHADOW"), box));
    {
        auto [gx, sx] = num(&CustomOverlayElement::shadowOffsetX);
        layout->addWidget(c.slider(QStringLiteral("Offset X"), -20, 20, gx, sx, wholeText, box));
        auto [gy, sy] = num(&CustomOverlayElement::shadowOffsetY);
        layout->addWidget(c.slider(QStringLiteral("Offset Y"), -20, 20, gy, sy, wholeText, box));
        auto [gb, sb] = num(&CustomOverlayElement::shadowBlur);
        layout->addWidget(c.slider(QStringLiteral("Blur"), 0, 40, gb, sb, wholeText, box));
        // The colour pair takes names of its own because the slider pairs above are still in scope
        // in this block.
        auto [gc, sc] = colour(&CustomOverlayElement::shadowColor);
        layout->addWidget(c.fieldLabel(QStringLiteral("Shadow Color"), box));
        SwatchRow* palette = c.colourPalette(gc, sc, box);
        palette->setProperty("part", QStringLiteral("Shadow Color"));
        layout->addWidget(palette);
    }
    layout->addWidget(c.sectionHeader(QStringLiteral("TEXT STROKE"), box));
    {
        auto [gw, sw] = num(&CustomOverlayElement::strokeWidth);
        // The width runs to 10 and is shown through wholeText, whereas the title and body strokes
        // run to 20 with one decimal.
        layout->addWidget(c.slider(QStringLiteral("Width"), 0, 10, gw, sw, wholeText, box));
        auto [gc, sc] = colour(&CustomOverlayElement::strokeColor);
        layout->addWidget(c.fieldLabel(QStringLiteral("Stroke Color"), box));
        SwatchRow* palette = c.colourPalette(gc, sc, box);
        palette->setProperty("part", QStringLiteral("Stroke Color"));
        layout->addWidget(palette);
    }
    layout->addWidget(c.sectionHeader(QStringLiteral("BACKGROUND"), box));
    {
        auto [get, set] = text(&CustomOverlayElement::background);
        layout->addWidget(c.fieldLabel(QStringLiteral("Presets"), box));
        // The ready-made setter is enough here: a preset writes only the background, with no
        // picture to clear alongside it and no rebuild of the panel. These presets are also a
        // different list from the gradients offered for the title and body.
        SwatchRow* presets = c.presetRow(ObsEditorControls::backgroundPresets(), 22, get, set, box);
        presets->setProperty("part", QStringLiteral("Presets"));
        layout->addWidget(presets);
        // The clamp repeats the slider's range in the setter, so the stored opacity stays within 0
        // to 1 whatever value the control hands over.
        auto [go, so] = num(&CustomOverlayElement::opacity, 0, 1);
        layout->addWidget(c.slider(QStringLiteral("Opacity"), 0, 1, go, so, percentText, box));
        auto [gr, sr] = num(&CustomOverlayElement::borderRadius);
        layout->addWidget(c.slider(QStringLiteral("Radius"), 0, 50, gr, sr, wholeText, box));
    }
    return box;
}

} // namespace orbek
