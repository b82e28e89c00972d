/*
 * Builds a column of controls for the canvas background, grid, theme, configuration, text scale
 * and default font. The settings themselves live in the controller: a control's handler passes the
 * user's choice on to it, and its changed signal runs refresh(), which reads the values back and
 * repaints the controls. Export and Import bypass the controller and call the hooks given at
 * construction. A control that should follow a setting must be updated in refresh(), since the
 * handlers do not update their own widgets.
 */
#include "orbek/widgets/artboard/canvas_settings_panel.h"

#include "orbek/widgets/artboard/right_panel_parts.h"
#include "orbek/widgets/dialogs/artboard_theme_editor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace orbek {

using panel::Icon;

namespace {

// A 16 x 16 check box drawn as the panels draw it: accent with a white tick when on, a grey frame
// when off.
class CheckMark : public QWidget
{
public:
    explicit CheckMark(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }
    void setOn(bool on)
    {
        m_on = on;
        update();
    }
    bool isOn() const { return m_on; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half of the 1.5 pen width is taken off each side, so the antialiased frame stays inside
        // the 16 x 16 widget: the box is 14.5 wide and its stroke reaches exactly to the edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        if (m_on) {
            p.setPen(Qt::NoPen);
            p.setBrush(panel::argb(panel::kAccent));
            p.drawRoundedRect(box, 3, 3);
            panel::drawIcon(p, Icon::tick, box.adjusted(2, 2, -2, -2), Qt::white);
        } else {
            p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 3, 3);
        }
    }

private:
    bool m_on = false;
};

QList<quint32> canvasPalette()
{
    const auto& palette = CanvasSettingsController::palette();
    return QList<quint32>(palette.begin(), palette.end());
}

} // namespace

CanvasSettingsPanel::CanvasSettingsPanel(CanvasSettingsController& settings, Hooks hooks, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("canvasSettings"));
    // Only the theme editor has a fallback. It captures this as the dialog's parent, which holds
    // because the lambda is stored in a member and goes away with the panel. Empty export and
    // import hooks stay empty and disable their buttons further down.
    if (!m_hooks.editTheme) {
        m_hooks.editTheme = [this](const ArtboardTheme& theme, const std::optional<QString>& projectFilePath) {
            return ArtboardThemeEditor::editTheme(theme, projectFilePath, this);
        };
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    column->addWidget(panel::sectionHeader(QStringLiteral("Canvas Background"), this));
    m_swatches = new panel::SwatchGrid(canvasPalette(), 22, this);
    connect(m_swatches, &panel::SwatchGrid::picked, this, [this](quint32 c) { m_settings.setBackgroundColor(c); });
    column->addWidget(m_swatches);
    column->addSpacing(10);

    column->addWidget(panel::sectionHeader(QStringLiteral("Grid"), this));
    // The row does not tick itself when clicked; its mark follows the controller's value the next
    // time refresh() runs.
    m_showGridRow = checkRow(
        QStringLiteral("Show Grid"), [this] { m_settings.toggleShowGrid(); }, this);
    m_snapRow = checkRow(
        QStringLiteral("Snap to Grid"), [this] { m_settings.toggleSnapToGrid(); }, this);
    column->addWidget(m_showGridRow);
    column->addWidget(m_snapRow);
    column->addSpacing(10);

    column->addWidget(panel::sectionHeader(QStringLiteral("Theme"), this));
    m_theme = new QPushButton(this);
    m_theme->setObjectName(QStringLiteral("themeRow"));
    m_themeEdit = new QLabel(m_theme);
    // The label lies on top of the button, so it has to let mouse events through or clicks on the
    // pencil icon would not reach the button.
    m_themeEdit->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* editRow = new QHBoxLayout(m_theme);
    editRow->setContentsMargins(0, 0, 8, 0);
    editRow->addStretch(1);
    editRow->addWidget(m_themeEdit);
    m_theme->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicking the button leaves the keyboard focus where it was; the other buttons and the slider
    // here do the same.
    m_theme->setFocusPolicy(Qt::NoFocus);
    m_theme->setCursor(Qt::PointingHandCursor);
    connect(m_theme, &QPushButton::clicked, this, [this] {
        if (m_hooks.editTheme)
            m_settings.showArtboardThemeDialog(m_hooks.editTheme);
    });
    column->addWidget(m_theme);
    column->addSpacing(10);

    column->addWidget(panel::sectionHeader(QStringLiteral("Configuration"), this));
    auto* configRow = new QHBoxLayout;
    configRow->setSpacing(6);
    m_export = new QPushButton(panel::makeIcon(Icon::upload, QColor(0xE0, 0xE0, 0xE0)), QStringLiteral("Export"), this);
    m_import =
        new QPushButton(panel::makeIcon(Icon::download, QColor(0xE0, 0xE0, 0xE0)), QStringLiteral("Import"), this);
    for (QPushButton* button : {m_export, m_import}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        configRow->addWidget(button);
    }
    // An empty std::function converts to false, so a button without a hook is greyed out. This is
    // decided once, at construction.
    m_export->setEnabled(bool(m_hooks.exportConfig));
    m_import->setEnabled(bool(m_hooks.importConfig));
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_hooks.exportConfig)
            m_hooks.exportConfig();
    });
    connect(m_import, &QPushButton::clicked, this, [this] {
        if (m_hooks.importConfig)
            m_hooks.importConfig();
    });
    column->addLayout(configRow);
    column->addSpacing(10);

    column->addWidget(panel::sectionHeader(QStringLiteral("Text Scale"), this));
    auto* scaleRow = new QHBoxLayout;
    m_scale = new QSlider(Qt::Horizontal, this);
    m_scale->setObjectName(QStringLiteral("textScale"));
    // 100 .. 400 in 30 steps of 10.
    m_scale->setRange(int(CanvasSettingsController::kMinScale / CanvasSettingsController::kScaleStep),
                      int(CanvasSettingsController::kMaxScale / CanvasSettingsController::kScaleStep));
    // The slider counts steps, not scale units: it runs from 10 to 40, and position 25 means a
    // scale of 250. A page step of 1 therefore changes the scale by 10.
    m_scale->setPageStep(1);
    m_scale->setFocusPolicy(Qt::NoFocus);
    m_scaleLabel = new QLabel(this);
    m_scaleLabel->setFixedWidth(38);
    m_scaleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Connected after setRange(), which lifts the slider from its initial 0 to the minimum.
    // Connected earlier, that jump would overwrite the stored scale with 100 before refresh() had
    // read it.
    connect(m_scale, &QSlider::valueChanged, this,
            [this](int step) { m_settings.setQuickTextScale(step * CanvasSettingsController::kScaleStep); });
    // A drag reports many values through valueChanged; this call follows once, when the handle is
    // let go.
    connect(m_scale, &QSlider::sliderReleased, this, [this] { m_settings.settleQuickTextScale(); });
    scaleRow->addWidget(m_scale, 1);
    scaleRow->addWidget(m_scaleLabel);
    column->addLayout(scaleRow);
    column->addSpacing(10);

    column->addWidget(panel::sectionHeader(QStringLiteral("Default Font"), this));
    m_fontBox = new QPushButton(this);
    m_fontBox->setObjectName(QStringLiteral("defaultFontBox"));
    m_fontBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fontBox->setFocusPolicy(Qt::NoFocus);
    m_fontBox->setCursor(Qt::PointingHandCursor);
    // The right padding of 24 keeps the text clear of the arrow, which takes 14 plus a margin of
    // 6.
    m_fontBox->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 5px 24px 5px 8px; }"));
    auto* arrow = new QLabel(m_fontBox);
    arrow->setPixmap(panel::makeIcon(Icon::dropDown, QColor(0x88, 0x88, 0x88), 14).pixmap(14, 14));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* arrowRow = new QHBoxLayout(m_fontBox);
    arrowRow->setContentsMargins(0, 0, 6, 0);
    arrowRow->addStretch(1);
    arrowRow->addWidget(arrow);
    // The shortened font name depends on the box's width, so eventFilter() has to see each resize
    // of the box.
    m_fontBox->installEventFilter(this);
    connect(m_fontBox, &QPushButton::clicked, this, &CanvasSettingsPanel::openFontMenu);
    column->addWidget(m_fontBox);
    column->addStretch(1);

    connect(&m_settings, &CanvasSettingsController::changed, this, &CanvasSettingsPanel::refresh);
    // Fills the controls for the first time; until then they have no theme text, scale number or
    // font name. It must come after all of them are created, since refresh() uses them without
    // null checks.
    refresh();
}

QWidget* CanvasSettingsPanel::checkRow(const QString& label, std::function<void()> toggle, QWidget* parent)
{
    auto* row = new panel::ClickRow(std::move(toggle), parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(8);
    auto* mark = new CheckMark(row);
    // paintCheck() finds the mark by this name, so the two strings must stay the same.
    mark->setObjectName(QStringLiteral("check"));
    layout->addWidget(mark);
    layout->addWidget(new QLabel(label, row), 1);
    return row;
}

void CanvasSettingsPanel::paintCheck(QWidget* row, bool on)
{
    // CheckMark has no Q_OBJECT macro, so findChild() cannot look for it by its own type. It is
    // found as a plain QWidget by name and then cast, which is valid only while nothing else in
    // the row is called "check".
    if (auto* mark = static_cast<CheckMark*>(row->findChild<QWidget*>(QStringLiteral("check"))))
        mark->setOn(on);
    // Mirrors the state on the row itself, where code that cannot see the file-local CheckMark can
    // read it.
    row->setProperty("checked", on);
}

void CanvasSettingsPanel::refresh()
{
    m_swatches->setCurrent(m_settings.backgroundColor());
    paintCheck(m_showGridRow, m_settings.showGrid());
    paintCheck(m_snapRow, m_settings.snapToGrid());

    const int images = m_settings.themeImageCount();
    const bool hasTheme = images > 0;
    const QColor themeColor = hasTheme ? QColor(0xCE, 0x93, 0xD8) : QColor(0x99, 0x99, 0x99);
    m_theme->setText(CanvasSettingsController::themeSummary(images));
    m_theme->setIcon(panel::makeIcon(Icon::wallpaper, themeColor));
    m_themeEdit->setPixmap(panel::makeIcon(Icon::edit, themeColor, 14).pixmap(14, 14));
    m_theme->setStyleSheet(
        hasTheme ? QStringLiteral("QPushButton { color: #CE93D8; background: #2D1B42; border: 1px solid #9C27B0;"
                                  " border-radius: 6px; padding: 6px 8px; text-align: left; }")
                 : QStringLiteral("QPushButton { color: #999999; background: #222222; border: 1px solid #3A3A3A;"
                                  " border-radius: 6px; padding: 6px 8px; text-align: left; }"));

    {
        // Without the blocker, setValue() would emit valueChanged and write the snapped scale back
        // to the controller in the middle of handling its change. The braces end the block right
        // after the slider is set.
        const QSignalBlocker block(m_scale);
        // A snapped scale of 250 gives 250 / 10 = 25. Rounding matters because a quotient a hair
        // below 25 would be cut to 24 by the int conversion alone.
        m_scale->setValue(int(std::lround(CanvasSettingsController::snapScale(m_settings.quickTextScale()) /
                                          CanvasSettingsController::kScaleStep)));
    }
    const double scale = m_settings.quickTextScale();
    // The label shows the stored scale rather than the snapped one, so 137.4 reads 137 while the
    // slider rests on a whole step. NaN and infinity have no meaningful lround() result and are
    // shown as 0.
    m_scaleLabel->setText(QString::number(std::isfinite(scale) ? std::lround(scale) : 0));

    const QString family = m_settings.defaultFont();
    QFont font(family);
    font.setPixelSize(11);
    m_fontBox->setFont(font);
    // The text on the box may be cut, so the tooltip carries the whole family name.
    m_fontBox->setToolTip(family);
    // Has to follow setFont(), because the name is measured with the box's current font.
    showFontName();
}

void CanvasSettingsPanel::showFontName()
{
    // Cut with an ellipsis when too long for the box.
    const QString family = m_settings.defaultFont();
    // The 40 covers the 8 + 24 of side padding with a little to spare. A box 220 wide leaves 180
    // for the name; one 60 wide would leave 20, so the lower limit of 40 applies.
    m_fontBox->setText(
        m_fontBox->fontMetrics().elidedText(family, Qt::ElideRight, std::max(40, m_fontBox->width() - 40)));
}

bool CanvasSettingsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed: the event still goes on to the button through the base class
    // result.
    if (watched == m_fontBox && event->type() == QEvent::Resize)
        showFontName();
    return QWidget::eventFilter(watched, event);
}

// Builds the menu without showing it or connecting anything; openFontMenu() adds the handler and
// the clean-up. If the current font is not among the offered families, no entry is bold or ticked.
QMenu* CanvasSettingsPanel::buildFontMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("defaultFontMenu"));
    menu->setFixedWidth(200);
    menu->setStyleSheet(QStringLiteral("QMenu { background: #1E1E1E; border: 1px solid #444444; color: white; }"
                                       "QMenu::item { padding: 4px 10px 4px 24px; }"
                                       "QMenu::item:selected { background: #2E2E2E; }"));
    const QString current = m_settings.defaultFont();
    for (const QString& family : m_settings.defaultFontFamilies()) {
        QAction* action = menu->addAction(family);
        QFont font(family);
        const bool chosen = family == current;
        font.setWeight(chosen ? QFont::Bold : QFont::Normal);
        action->setFont(font);
        if (chosen)
            action->setIcon(panel::makeIcon(Icon::tick, panel::argb(panel::kAccent), 14));
        // The handler reads the family from here, so the choice does not depend on the shown text,
        // in which an ampersand marks a mnemonic.
        action->setData(family);
    }
    return menu;
}

void CanvasSettingsPanel::openFontMenu()
{
    QMenu* menu = buildFontMenu(this);
    // popup() returns at once, so the menu must outlive this function. A new one is built for each
    // opening, with the current font marked, and without this attribute the closed ones would pile
    // up as children of the panel.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::triggered, this,
            [this](QAction* action) { m_settings.chooseDefaultFont(action->data().toString()); });
    // Opens at the lower left corner of the box; popup() expects global coordinates.
    menu->popup(m_fontBox->mapToGlobal(QPoint(0, m_fontBox->height())));
}

} // namespace orbek
