/*
 * Builds a panel with a streaming body and a projector body and keeps it in step with the
 * session's ControllerPanelController. Clicks and edits are handed to the controller, or for
 * removing a feed to its NDI service; the controller's changed signal then runs refresh(), which
 * reads the state back into the widgets. Fixed widgets are made once and restyled, while the
 * display and NDI rows are thrown away and built again on each refresh. The columns must therefore
 * exist before the first refresh, and a row's button can be replaced while its own click is still
 * being handled.
 */
#include "orbek/widgets/live/controller_panel.h"

#include "orbek/models/ndi_output_config.h"
#include "orbek/services/ndi_output_service.h"
#include "orbek/services/presentation/controller_panel_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/dialogs/stage_layout_editor.h"
#include "orbek/widgets/live/panel_style.h"
#include "orbek/widgets/presentation/presentation_panels.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orbek {

namespace {

using Panel = ControllerPanelController;

using live_panel::caption;
using live_panel::kBlue;
using live_panel::kGreen;
using live_panel::rgba;
using live_panel::separator;
using live_panel::textButton;

const QColor kPurple(0x9C, 0x27, 0xB0);

// The chip of a row of choices (_colorBtn): an equal share of the row.
QToolButton* chip(const QString& text, QWidget* parent)
{
    QToolButton* button = textButton(text, parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(22);
    return button;
}

// Replaces the button's whole style sheet, so it can be called again on each refresh without old
// rules piling up. It changes the look alone; the button holds no checked state of its own.
void styleChip(QToolButton* button, bool selected)
{
    button->setStyleSheet(selected ? QStringLiteral("QToolButton { background: #3A3A3A; border: 1px solid #888888; "
                                                    "border-radius: 3px; color: white; font-size: 9pt; "
                                                    "font-weight: 600; }")
                                   : QStringLiteral("QToolButton { background: #222222; border: 1px solid #3A3A3A; "
                                                    "border-radius: 3px; color: #888888; font-size: 9pt; }"));
}

// The small text button of the panel (_ctrlBtn).
void styleCtrl(QToolButton* button, const QColor& colour, bool filled)
{
    // The colour counts only when the button is filled: it gives the border, the text and a 15 %
    // tint behind them. Unfilled buttons come out grey whatever colour is passed, as with the blue
    // given for the "×" of the stage message.
    button->setStyleSheet(filled ? QStringLiteral("QToolButton { background: %1; border: 1px solid %2; color: %2; "
                                                  "border-radius: 3px; font-size: 10pt; font-weight: 500; }")
                                       .arg(rgba(colour, 0.15), colour.name())
                                 : QStringLiteral("QToolButton { background: #222222; border: 1px solid #3A3A3A; "
                                                  "color: #AAAAAA; border-radius: 3px; font-size: 10pt; }"));
}

// A 28 px heading split in two halves, each a caption with a small button at its right end.
QWidget* splitHeading(const QString& left, const QString& leftIcon, std::function<void()> onLeft, const QString& right,
                      const QString& rightIcon, std::function<void()> onRight, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setFixedHeight(28);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 8, 0);
    // Adds one half: caption, stretch, button. The stretch in each half pushes its button to the
    // right end, and the two equal stretches share the spare width between the halves.
    const auto half = [&](const QString& text, const QString& icon, std::function<void()> onTap) {
        layout->addWidget(caption(text, row));
        layout->addStretch(1);
        QToolButton* button = textButton(icon, row);
        button->setToolTip(text);
        button->setAutoRaise(true);
        button->setStyleSheet(QStringLiteral("QToolButton { color: #AAAAAA; border: none; }"));
        // The row is the context of the connection, so the handler goes away together with the
        // heading. The function arrives by value and is moved into the connection, which keeps it
        // after this call has returned.
        QObject::connect(button, &QToolButton::clicked, row, std::move(onTap));
        layout->addWidget(button);
    };
    half(left, leftIcon, std::move(onLeft));
    layout->addWidget(separator(Qt::Vertical, row));
    half(right, rightIcon, std::move(onRight));
    return row;
}

// A small 16:9 picture of the output, drawn from the controller's state at the time of painting.
// It stores no text or colour, so after a change a plain update() is enough. The controller is
// held by reference and must outlive the widget.
class Preview : public QWidget
{
public:
    Preview(ControllerPanelController& panel, QWidget* parent) : QWidget(parent), m_panel(panel)
    {
        setMinimumHeight(60);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Fits the largest 16:9 box into the widget: the full width first, then the full height if
        // that box would be too tall. At 268 x 300 the box is 268 x 150.75; at 268 x 60 it would
        // be too tall, so it becomes about 106.7 x 60. The rest is split evenly on both sides.
        QSizeF size(width(), width() * 9.0 / 16.0);
        if (size.height() > height())
            size = QSizeF(height() * 16.0 / 9.0, height());
        const QRectF box(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        const bool stage = m_panel.previewTab() == Panel::stagePreview;
        // The stage tab is drawn on black whatever the background choice is; the white background
        // belongs to the projector preview.
        const bool white = !stage && m_panel.previewIsWhite();
        painter.fillRect(box, white ? Qt::white : Qt::black);
        QFont font = painter.font();
        font.setPointSize(8);
        const QString text = stage ? QStringLiteral("(stage)") : m_panel.previewText();
        // The placeholders "(stage)" and "(blank)" are drawn in dark grey and not bold, to set
        // them apart from real slide text. The test is on the text itself, so a slide reading
        // exactly "(blank)" looks the same.
        const bool placeholder = stage || text == QLatin1String("(blank)");
        // The weight must be set before the metrics below are made from this font. Bold text is
        // wider, and lines measured in the normal weight could run past the box.
        font.setBold(!placeholder);
        painter.setFont(font);
        painter.setPen(placeholder ? QColor(0x44, 0x44, 0x44) : (white ? Qt::black : Qt::white));
        // At most five lines; the fifth ends in an ellipsis when the text goes on.
        const QFontMetrics metrics(font);
        const QRectF inner = box.adjusted(6, 4, -6, -4);
        QStringList lines;
        // Splitting on white space drops the line breaks of the text too, so the preview shows one
        // flowing paragraph and not the slide's own lines.
        const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QString line;
        for (const QString& word : words) {
            const QString next = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // Greedy wrapping: a word joins the line while the result still fits. The test for an
            // empty line lets a word wider than the box have a line of its own; without it an
            // empty line would be stored ahead of that word.
            if (metrics.horizontalAdvance(next) <= inner.width() || line.isEmpty()) {
                line = next;
            } else {
                lines << line;
                line = word;
            }
        }
        if (!line.isEmpty())
            lines << line;
        if (lines.size() > 5) {
            lines = lines.mid(0, 5);
            // The mark is added before eliding, so it shows even when the fifth line would have
            // fitted by itself. If the line with the mark is too wide, elidedText cuts it at the
            // right and puts its own ellipsis there.
            lines[4] = metrics.elidedText(lines[4] + QStringLiteral(" …"), Qt::ElideRight, int(inner.width()));
        }
        painter.drawText(inner, Qt::AlignCenter, lines.join(QLatin1Char('\n')));
    }

private:
    ControllerPanelController& m_panel;
};

} // namespace

// Takes the controller from the session, builds both bodies, and then fills them. The order
// matters: refresh() uses the chips, the minutes field, the preview and the row layouts without
// testing for null, and these are created by buildProjectorBody().
ControllerPanel::ControllerPanel(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_panel(session.controller<ControllerPanelController>())
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("ControllerPanel { background: #161616; } QLabel { color: #CCCCCC; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(28);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 2, 6, 2);
    headerLayout->setSpacing(4);
    m_streaming = textButton(QStringLiteral("🎥 Streaming"), header);
    m_projector = textButton(QStringLiteral("📺 Projector"), header);
    // The mode buttons are not restyled here. The click sets the mode in the controller, and
    // refresh() derives the look of both buttons and the visible body from it.
    connect(m_streaming, &QToolButton::clicked, &m_panel, [this] { m_panel.setMode(Panel::streamingMode); });
    connect(m_projector, &QToolButton::clicked, &m_panel, [this] { m_panel.setMode(Panel::projectorMode); });
    headerLayout->addWidget(m_streaming);
    headerLayout->addWidget(m_projector);
    headerLayout->addStretch(1);
    layout->addWidget(header);
    layout->addWidget(separator(Qt::Horizontal, this));

    m_body = new QStackedWidget(this);
    // The order of these two calls is relied on in refresh(): the streaming body is index 0 and
    // the projector body index 1. The streaming body comes from the panel registry and the
    // projector body is built here.
    m_body->addWidget(
        PresentationPanels::instance().buildOrEmpty(PresentationPanels::Slot::controllerStreaming, session, m_body));
    m_body->addWidget(buildProjectorBody());
    layout->addWidget(m_body, 1);

    // Connected after both bodies are in place, since the slot touches widgets from all over the
    // projector body.
    connect(&m_panel, &ControllerPanelController::changed, this, &ControllerPanel::refresh);
    rebuildDisplayRows();
    rebuildNdiRows();
    refresh();
}

// Any mode other than the projector mode gives the streaming button, so the result is not null for
// an unknown string.
QToolButton* ControllerPanel::modeButton(const QString& mode) const
{
    return mode == Panel::projectorMode ? m_projector : m_streaming;
}

// Searches the whole tree below the panel and gives the first button whose text matches exactly,
// or null if there is none. Texts such as "+", "OFF" and "✕" can occur several times, and then the
// first one found wins. Replaced rows do not turn up, because they are taken out of the tree at
// once.
QToolButton* ControllerPanel::button(const QString& text) const
{
    for (QToolButton* b : findChildren<QToolButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QWidget* ControllerPanel::buildProjectorBody()
{
    auto* body = new QWidget(m_body);
    auto* layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(separator(Qt::Vertical, body));
    // The stretch gives the outputs column the width left over by the right column, which is fixed
    // at 280 px. Adding a column to this layout also makes the body its parent, in place of the
    // panel it was created with.
    layout->addWidget(buildOutputsColumn(), 1);
    layout->addWidget(separator(Qt::Vertical, body));
    QWidget* right = buildRightColumn();
    right->setFixedWidth(280);
    layout->addWidget(right);
    return body;
}

// Lays out the scrolling left column from top to bottom: display rows, stage message, count-down
// and NDI feeds. The two row containers are left empty here and filled by rebuildDisplayRows() and
// rebuildNdiRows().
QWidget* ControllerPanel::buildOutputsColumn()
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() at the end hands it to the scroll area. That
    // call comes after the column has its layout, which QScrollArea needs in order to show and
    // size the content.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(splitHeading(
        QStringLiteral("Projector"), QStringLiteral("+"), [this] { m_panel.addOutput(); },
        QStringLiteral("Stage Screen"), QStringLiteral("⚙"),
        [this] {
            // Without a projector state the gear does nothing. The top-level window is passed as
            // parent so that the modal editor belongs to the whole window and not just to this
            // column. The result is ignored, as the editor saves the layout itself.
            if (ProjectorState* state = m_panel.projector())
                StageLayoutEditor::open(*state, window());
        },
        column));

    // A container that stays for the life of the column while its content is swapped. This keeps
    // the rows at their place between the heading and the stage message however often they are
    // rebuilt.
    m_displayRows = new QWidget(column);
    m_displayLayout = new QVBoxLayout(m_displayRows);
    m_displayLayout->setContentsMargins(0, 0, 0, 0);
    m_displayLayout->setSpacing(0);
    layout->addWidget(m_displayRows);

    // Stage message.
    layout->addWidget(separator(Qt::Horizontal, column));
    auto* messageRow = new QWidget(column);
    auto* messageLayout = new QHBoxLayout(messageRow);
    messageLayout->setContentsMargins(8, 6, 8, 2);
    m_message = new QLineEdit(messageRow);
    m_message->setFixedHeight(30);
    m_message->setStyleSheet(QStringLiteral("QLineEdit { background: #222222; color: white; border: 1px solid #3A3A3A; "
                                            "border-radius: 3px; font-size: 11pt; }"));
    connect(m_message, &QLineEdit::returnPressed, this, [this] {
        // Sent as typed; an empty field clears the stage message.
        m_panel.sendStageMessage(m_message->text());
        m_message->clear();
    });
    messageLayout->addWidget(m_message, 1);
    QToolButton* send = textButton(QStringLiteral("Send"), messageRow);
    styleCtrl(send, kBlue, true);
    send->setFixedHeight(30);
    // Does the same as pressing Enter in the field: send the text as it stands, then empty the
    // field for the next message.
    connect(send, &QToolButton::clicked, this, [this] {
        m_panel.sendStageMessage(m_message->text());
        m_message->clear();
    });
    messageLayout->addWidget(send);
    QToolButton* clear = textButton(QStringLiteral("×"), messageRow);
    clear->setToolTip(QStringLiteral("Clear the stage message"));
    styleCtrl(clear, kBlue, false);
    clear->setFixedSize(30, 30);
    // Clears two things: text typed but not yet sent, and the message held by the controller.
    connect(clear, &QToolButton::clicked, this, [this] {
        m_message->clear();
        m_panel.clearStageMessage();
    });
    messageLayout->addWidget(clear);
    layout->addWidget(messageRow);

    // Count-down length.
    auto* timerRow = new QWidget(column);
    auto* timerLayout = new QHBoxLayout(timerRow);
    timerLayout->setContentsMargins(8, 2, 8, 2);
    timerLayout->addWidget(new QLabel(QStringLiteral("⏱"), timerRow));
    m_minutes = new QLineEdit(timerRow);
    m_minutes->setFixedSize(38, 22);
    m_minutes->setAlignment(Qt::AlignCenter);
    m_minutes->setToolTip(QStringLiteral("Minutes"));
    m_minutes->setStyleSheet(QStringLiteral("QLineEdit { background: #222222; color: white; border: 1px solid #3A3A3A; "
                                            "border-radius: 3px; }"));
    m_minutes->setText(m_panel.timerText());
    // textEdited fires for typing but not for setText(), so refresh() can write the controller's
    // text into this field without the edit coming back to the controller.
    connect(m_minutes, &QLineEdit::textEdited, &m_panel, &ControllerPanelController::editTimerText);
    timerLayout->addWidget(m_minutes);
    for (const int minutes : {5, 10, 15}) {
        QToolButton* preset = chip(QStringLiteral("%1m").arg(minutes), timerRow);
        // The presets act as plain buttons and keep the unselected look; refresh() restyles the
        // text and background chips but not these. The chosen number appears in the minutes field
        // once the controller's timer text has changed.
        styleChip(preset, false);
        connect(preset, &QToolButton::clicked, &m_panel, [this, minutes] { m_panel.chooseTimerMinutes(minutes); });
        timerLayout->addWidget(preset);
    }
    layout->addWidget(timerRow);
    m_timerError = new QLabel(column);
    m_timerError->setStyleSheet(QStringLiteral("color: #FF6E6E; font-size: 10px; padding-left: 8px;"));
    m_timerError->hide();
    layout->addWidget(m_timerError);

    auto* buttonRow = new QWidget(column);
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(8, 2, 8, 6);
    // chip() supplies the shared width and the fixed height here, and styleCtrl() then replaces
    // the button's style sheet with the look of an action button.
    QToolButton* start = chip(QStringLiteral("START"), buttonRow);
    styleCtrl(start, kGreen, true);
    connect(start, &QToolButton::clicked, &m_panel, &ControllerPanelController::startTimer);
    QToolButton* reset = chip(QStringLiteral("RESET"), buttonRow);
    styleCtrl(reset, QColor(0x88, 0x88, 0x88), false);
    connect(reset, &QToolButton::clicked, &m_panel, &ControllerPanelController::resetTimer);
    buttonLayout->addWidget(start);
    buttonLayout->addWidget(reset);
    layout->addWidget(buttonRow);

    layout->addWidget(separator(Qt::Horizontal, column));
    layout->addWidget(splitHeading(
        QStringLiteral("NDI Projector"), QStringLiteral("+"), [this] { m_panel.addProgramFeed(); },
        QStringLiteral("NDI Stage Screen"), QStringLiteral("+"), [this] { m_panel.addStageFeed(); }, column));
    m_ndiRows = new QWidget(column);
    m_ndiLayout = new QVBoxLayout(m_ndiRows);
    m_ndiLayout->setContentsMargins(0, 0, 0, 0);
    m_ndiLayout->setSpacing(0);
    layout->addWidget(m_ndiRows);
    // Takes up the spare height so that the sections stay packed at the top when there are few
    // rows.
    layout->addStretch(1);

    scroll->setWidget(column);
    return scroll;
}

QWidget* ControllerPanel::buildRightColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(6, 0, 6, 6);
    layout->setSpacing(4);

    auto* tabs = new QWidget(column);
    tabs->setFixedHeight(22);
    auto* tabsLayout = new QHBoxLayout(tabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    m_previewProjector = chip(QStringLiteral("📺 Projector"), tabs);
    m_previewStage = chip(QStringLiteral("🖥 Stage"), tabs);
    connect(m_previewProjector, &QToolButton::clicked, &m_panel,
            [this] { m_panel.setPreviewTab(Panel::projectorPreview); });
    connect(m_previewStage, &QToolButton::clicked, &m_panel, [this] { m_panel.setPreviewTab(Panel::stagePreview); });
    tabsLayout->addWidget(m_previewProjector);
    tabsLayout->addWidget(m_previewStage);
    layout->addWidget(tabs);

    // The preview has the stretch in this column, so it takes the height left by the tabs, the
    // chips and the uppercase button. Its width is 268 px: 280 minus a margin of 6 on each side.
    m_preview = new Preview(m_panel, column);
    layout->addWidget(m_preview, 1);

    // Builds a caption and a row of chips from pairs of label and value, and records each button
    // with its value in the given list. refresh() later walks that list to mark the selected chip,
    // so a chip left out of it would never look selected.
    const auto chipRow = [&](const QString& title, QList<QPair<QToolButton*, QString>>& chips,
                             const QList<QPair<QString, QString>>& choices,
                             std::function<void(const QString&)> choose) {
        layout->addWidget(caption(title, column));
        auto* row = new QWidget(column);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        for (const auto& [label, value] : choices) {
            QToolButton* button = chip(label, row);
            // The function and the value are copied into each connection, since both the loop
            // variables and the arguments are gone when the click comes.
            connect(button, &QToolButton::clicked, &m_panel, [choose, value] { choose(value); });
            rowLayout->addWidget(button);
            chips.append({button, value});
        }
        layout->addWidget(row);
    };
    // "OFF" stands for a different value in the two rows: "original" for the text colour and "off"
    // for the background. The strings are compared with the controller's state in refresh(), so
    // they must match what the controller uses.
    chipRow(QStringLiteral("Text"), m_textChips,
            {{QStringLiteral("Black"), QStringLiteral("black")},
             {QStringLiteral("White"), QStringLiteral("white")},
             {QStringLiteral("OFF"), QStringLiteral("original")}},
            [this](const QString& value) { m_panel.setTextColorOverride(value); });
    chipRow(QStringLiteral("Background"), m_backgroundChips,
            {{QStringLiteral("Black"), QStringLiteral("black")},
             {QStringLiteral("White"), QStringLiteral("white")},
             {QStringLiteral("OFF"), QStringLiteral("off")}},
            [this](const QString& value) { m_panel.setBackground(value); });

    m_uppercase = textButton(QStringLiteral("Uppercase"), column);
    m_uppercase->setCheckable(true);
    m_uppercase->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_uppercase->setStyleSheet(QStringLiteral("QToolButton { background: #222222; border: 1px solid #3A3A3A; "
                                              "color: #AAAAAA; border-radius: 3px; padding: 3px; } "
                                              "QToolButton:checked { background: #3A3A3A; border-color: #888888; "
                                              "color: white; }"));
    // toggled also fires when the code changes the checked state, not just on a click. That is why
    // refresh() blocks the button's signals while it sets it.
    connect(m_uppercase, &QToolButton::toggled, &m_panel, &ControllerPanelController::setUppercaseOutput);
    layout->addWidget(m_uppercase);
    return column;
}

// Brings the whole panel in line with the controller, whatever it was that changed. It compares
// almost nothing with the old state: styles are set again and the rows are built anew, so row
// buttons must not be kept by pointer across a change.
void ControllerPanel::refresh()
{
    const bool projector = m_panel.mode() == Panel::projectorMode;
    m_body->setCurrentIndex(projector ? 1 : 0);
    // The label colour is passed apart from the tint, because the projector button uses a lighter
    // purple for its text than for its border and background. The streaming button uses the same
    // blue for both.
    const auto modeStyle = [](QToolButton* button, bool active, const QColor& colour, const QString& label) {
        button->setStyleSheet(active ? QStringLiteral("QToolButton { background: %1; border: 1px solid %2; color: %3; "
                                                      "border-radius: 4px; font-weight: 600; padding: 0 8px; }")
                                           .arg(rgba(colour, 0.15), colour.name(), label)
                                     : QStringLiteral("QToolButton { background: transparent; border: 1px solid "
                                                      "transparent; color: #666666; padding: 0 8px; }"));
    };
    modeStyle(m_streaming, !projector, kBlue, kBlue.name());
    modeStyle(m_projector, projector, kPurple, QStringLiteral("#CE93D8"));

    const bool stage = m_panel.previewTab() == Panel::stagePreview;
    const auto tabStyle = [](QToolButton* button, bool active, const QColor& colour) {
        button->setStyleSheet(active ? QStringLiteral("QToolButton { background: %1; border: none; "
                                                      "border-bottom: 2px solid %2; color: %2; font-weight: 600; }")
                                           .arg(rgba(colour, 0.12), colour.name())
                                     : QStringLiteral("QToolButton { background: transparent; border: none; "
                                                      "color: #666666; }"));
    };
    tabStyle(m_previewProjector, !stage, kBlue);
    tabStyle(m_previewStage, stage, kGreen);

    for (const auto& [button, value] : std::as_const(m_textChips))
        styleChip(button, m_panel.textColorOverride() == value);
    // The optional is empty when no background chip applies. An empty optional equals none of the
    // values, so all three chips are then drawn unselected.
    const std::optional<QString> background = m_panel.selectedBackgroundChip();
    for (const auto& [button, value] : std::as_const(m_backgroundChips))
        styleChip(button, background == value);
    {
        // Without the blocker, setChecked() would emit toggled and call setUppercaseOutput() from
        // inside a refresh, sending a state just read from the controller back to it.
        const QSignalBlocker block(m_uppercase);
        m_uppercase->setChecked(m_panel.uppercaseOutput());
    }
    // Written only when it differs: setText() moves the cursor to the end, which would disturb
    // someone typing in the middle of the number.
    if (m_minutes->text() != m_panel.timerText())
        m_minutes->setText(m_panel.timerText());
    m_timerError->setText(m_panel.timerError());
    // An empty error hides the label, so it takes no height in the column.
    m_timerError->setVisible(!m_panel.timerError().isEmpty());
    m_preview->update();
    rebuildDisplayRows();
    rebuildNdiRows();
}

// Replaces the display rows with new ones built from the controller's current state. It can run as
// a result of a click on one of the old rows, hence the delayed deletion below.
void ControllerPanel::rebuildDisplayRows()
{
    while (QLayoutItem* item = m_displayLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the panel now, gone once the event that may have come from one of its buttons is over.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting it does not delete the widget it held.
        // The two are therefore released separately.
        delete item;
    }
    const int rows = m_panel.displayRowCount();
    // Has no parent yet, because its place depends on the row count: the scroll area takes it over
    // when there are more than three rows, otherwise m_displayRows does. The rows become its
    // children through the layout.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    for (int i = 0; i < rows; ++i)
        holderLayout->addWidget(buildDisplayRow(i));
    if (rows > 3) {
        // At most three rows high; more scroll.
        auto* scroll = new QScrollArea(m_displayRows);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Three rows of 36 px each. Four rows need 144 px, which leaves 36 px to scroll. The
        // height set in buildDisplayRow() and this number must be changed together.
        scroll->setFixedHeight(108);
        scroll->setWidget(holder);
        m_displayLayout->addWidget(scroll);
    } else {
        holder->setParent(m_displayRows);
        m_displayLayout->addWidget(holder);
    }
}

// Builds one row with two halves: the output at this index on the left and the stage window on the
// right. The stage appears in row 0 alone, and a half with nothing to show gets a stretch so that
// the separator still has space on both sides.
QWidget* ControllerPanel::buildDisplayRow(int index)
{
    ProjectorState* state = m_panel.projector();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("displayRow"));
    row->setFixedHeight(36);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);

    // The frame's rules are tied to the object name "cell", so the border and background do not
    // spread to frames or labels inside it. An open window gives a tinted cell, a closed one a
    // grey cell.
    const auto cell = [row](bool on, const QColor& colour) {
        auto* box = new QFrame(row);
        box->setStyleSheet(
            on ? QStringLiteral("QFrame#cell { background: %1; border: 1px solid %2; border-radius: 4px; }")
                     .arg(rgba(colour, 0.12), rgba(colour, 0.4))
               : QStringLiteral("QFrame#cell { background: #252525; border: 1px solid #333333; "
                                "border-radius: 4px; }"));
        box->setObjectName(QStringLiteral("cell"));
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(4, 1, 4, 1);
        boxLayout->setSpacing(4);
        return box;
    };
    // The text tells the present state and not what a click will do: "OFF" while closed, otherwise
    // the text passed in. While the window is busy the button is disabled, so a second click
    // cannot start another change; a later rebuild enables it again.
    const auto toggle = [](QWidget* parent, const QString& onText, bool on, const QColor& colour, bool busy) {
        QToolButton* button = textButton(on ? onText : QStringLiteral("OFF"), parent);
        button->setMinimumWidth(36);
        button->setEnabled(!busy);
        button->setStyleSheet(on ? QStringLiteral("QToolButton { background: %1; color: white; border: none; "
                                                  "border-radius: 3px; font-size: 9pt; font-weight: 600; }")
                                       .arg(colour.name())
                                 : QStringLiteral("QToolButton { background: #444444; color: #888888; border: none; "
                                                  "border-radius: 3px; font-size: 9pt; }"));
        return button;
    };

    const QList<OutputScreen> outputs = state ? state->outputScreens() : QList<OutputScreen>();
    if (index < int(outputs.size())) {
        const OutputScreen output = outputs.at(index);
        QFrame* box = cell(output.isOpen, kBlue);
        box->setObjectName(QStringLiteral("cell"));
        box->setProperty("outputId", output.id);
        // The handlers hold the output's id and not its row index. Removing an earlier output
        // shifts the indexes, and a stored index could then point at another output.
        const QString id = output.id;
        box->layout()->addWidget(buildDisplayChooser(
            output.targetDisplayIndex, [this, id](int chosen) { m_panel.chooseOutputDisplay(id, chosen); }, box));
        QToolButton* onOff = toggle(box, QStringLiteral("ON"), output.isOpen, kBlue, m_panel.isOutputBusy(id));
        connect(onOff, &QToolButton::clicked, &m_panel, [this, id] { m_panel.toggleOutputWindow(id); });
        box->layout()->addWidget(onOff);
        // A single remaining output has no remove button, so the last one cannot be removed from
        // this row.
        if (outputs.size() > 1) {
            QToolButton* remove = textButton(QStringLiteral("✕"), box);
            remove->setToolTip(QStringLiteral("Remove output"));
            remove->setAutoRaise(true);
            remove->setStyleSheet(QStringLiteral("QToolButton { color: #888888; border: none; }"));
            connect(remove, &QToolButton::clicked, &m_panel, [this, id] { m_panel.removeOutput(id); });
            box->layout()->addWidget(remove);
        }
        layout->addWidget(box, 1);
    } else {
        layout->addStretch(1);
    }
    layout->addWidget(separator(Qt::Vertical, row));
    if (index == 0) {
        const bool open = state && state->stageWindowOpen();
        QFrame* box = cell(open, kGreen);
        box->setProperty("stage", true);
        // Without a projector state the index is -1, the same value that the chooser's menu uses
        // for "Auto".
        box->layout()->addWidget(buildDisplayChooser(
            state ? state->stageDisplayIndex() : -1, [this](int chosen) { m_panel.chooseStageDisplay(chosen); }, box));
        QToolButton* onOff = toggle(box, QStringLiteral("LIVE"), open, kGreen, m_panel.isStageBusy());
        connect(onOff, &QToolButton::clicked, &m_panel, &ControllerPanelController::toggleStageWindow);
        box->layout()->addWidget(onOff);
        layout->addWidget(box, 1);
    } else {
        layout->addStretch(1);
    }
    return row;
}

// Makes a button that shows the current display and opens a menu to pick another. The choice is
// passed to the given function as an index into the display list, or -1 for "Auto", so outputs and
// the stage window can share it.
QWidget* ControllerPanel::buildDisplayChooser(int currentIndex, std::function<void(int)> choose, QWidget* parent)
{
    ProjectorState* state = m_panel.projector();
    const QList<DisplayDescription> displays = state ? state->displays() : QList<DisplayDescription>();
    QToolButton* button = textButton(QString(), parent);
    const QString label = Panel::displayLabel(displays, currentIndex) + QStringLiteral(" ▾");
    // The text is cut to 160 px so that a long display name cannot widen the row; the tooltip
    // keeps the full label.
    button->setText(button->fontMetrics().elidedText(label, Qt::ElideRight, 160));
    button->setToolTip(label);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QToolButton { color: #CCCCCC; border: none; font-size: 9pt; "
                                         "text-align: left; }"));
    // Guarded pointers, because the panel or this button may be deleted between the click and the
    // delayed call. They then read as null, where plain pointers would dangle.
    QPointer<ControllerPanel> self(this);
    QPointer<QToolButton> chooser(button);
    connect(button, &QToolButton::clicked, this, [self, chooser, choose] {
        // The menu opens once the click is over: listing the displays again, and the choice, rebuild the
        // rows with this button in them, which must not happen under the button's own event handlers.
        QTimer::singleShot(0, self, [self, chooser, choose] {
            if (!self || !chooser)
                return;
            // The position is taken before the displays are listed again. That step can rebuild
            // the rows and pull this button out of the window, after which it could no longer tell
            // where it was on the screen.
            const QPoint at = chooser->mapToGlobal(QPoint(0, chooser->height()));
            // The menu lists the displays attached now.
            self->m_panel.refreshDisplays();
            if (!self)
                return;
            // Read again after the refresh, so that the menu and the indexes stored in its actions
            // match the new list and not the one the button was built from.
            ProjectorState* state = self->m_panel.projector();
            const QList<DisplayDescription> now = state ? state->displays() : QList<DisplayDescription>();
            QMenu menu(self);
            menu.addAction(QStringLiteral("Auto"))->setData(-1);
            for (int i = 0; i < int(now.size()); ++i)
                menu.addAction(Panel::displayLabel(now, i))->setData(i);
            // Gives null when the menu is closed without a choice, and nothing is changed then.
            // Otherwise the action's data is the answer: -1 for "Auto", 0 for the first display, 1
            // for the second.
            QAction* chosen = menu.exec(at);
            if (chosen && self)
                choose(chosen->data().toInt());
        });
    });
    return button;
}

// Replaces the feed rows in the same way as the display rows. Without a projector state there are
// no services to ask, so the section is left empty after the old rows are gone.
void ControllerPanel::rebuildNdiRows()
{
    while (QLayoutItem* item = m_ndiLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the panel now, gone once the event that may have come from one of its buttons is over.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    ProjectorState* state = m_panel.projector();
    if (!state)
        return;
    const int rows = m_panel.ndiRowCount();
    // Builds the cell for feed i of one service, or gives null when that list is shorter. The two
    // lists can differ in length: with three program feeds and one stage feed, the right half of
    // the second and third rows has no cell.
    const auto feedCell = [this](QWidget* parent, NdiOutputService& service, const QList<NdiOutputConfig>& list, int i,
                                 bool stage) -> QWidget* {
        if (i >= int(list.size()))
            return nullptr;
        const NdiOutputConfig feed = list.at(i);
        const bool running = feed.isRunning();
        auto* box = new QFrame(parent);
        box->setObjectName(QStringLiteral("feed"));
        box->setStyleSheet(
            running ? QStringLiteral("QFrame#feed { background: %1; border: 1px solid %2; border-radius: 4px; }")
                          .arg(rgba(kGreen, 0.12), rgba(kGreen, 0.4))
                    : QStringLiteral("QFrame#feed { background: #252525; border: 1px solid #333333; "
                                     "border-radius: 4px; }"));
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(4, 0, 4, 0);
        auto* texts = new QLabel(box);
        // The label is rich text, so the name and the format are escaped; a "<" or "&" in a feed
        // name would otherwise be read as markup. Both values go into one arg() call, so a "%2"
        // inside the name is not taken for the second placeholder.
        texts->setText(QStringLiteral("%1<br><span style='color:#888888'>%2</span>")
                           .arg(feed.name.toHtmlEscaped(), Panel::ndiFormat(feed).toHtmlEscaped()));
        texts->setStyleSheet(QStringLiteral("font-size: 9px;"));
        layout->addWidget(texts, 1);
        QToolButton* pill = textButton(Panel::ndiPillText(running, stage), box);
        styleCtrl(pill, running ? kGreen : QColor(0x88, 0x88, 0x88), running);
        const QString id = feed.id;
        // Captured as a pointer because a by-value capture of the reference would try to copy the
        // service. The id is copied for the same reason as in the display rows: it still names
        // this feed after others have been removed.
        NdiOutputService* owner = &service;
        connect(pill, &QToolButton::clicked, &m_panel, [this, owner, id] { m_panel.toggleFeed(*owner, id); });
        layout->addWidget(pill);
        QToolButton* remove = textButton(QStringLiteral("✕"), box);
        remove->setToolTip(QStringLiteral("Remove feed"));
        remove->setAutoRaise(true);
        remove->setStyleSheet(QStringLiteral("QToolButton { color: #888888; border: none; }"));
        // Removal is asked of the service directly, unlike starting and stopping, which go through
        // the controller. With the service as context, the connection ends if the service is
        // destroyed.
        connect(remove, &QToolButton::clicked, owner, [owner, id] { owner->removeOutput(id); });
        layout->addWidget(remove);
        return box;
    };
    for (int i = 0; i < rows; ++i) {
        auto* row = new QWidget(m_ndiRows);
        row->setFixedHeight(32);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 1, 4, 1);
        layout->setSpacing(4);
        // Program feeds go on the left and stage feeds on the right, matching the heading above.
        // An empty half gets a stretch of the same weight as a cell, so a lone feed does not
        // spread over the full row.
        for (const bool stage : {false, true}) {
            if (stage)
                layout->addWidget(separator(Qt::Vertical, row));
            NdiOutputService& service = stage ? state->stageNdiService() : state->ndiService();
            if (QWidget* box = feedCell(row, service, service.outputs(), i, stage))
                layout->addWidget(box, 1);
            else
                layout->addStretch(1);
        }
        m_ndiLayout->addWidget(row);
    }
}

} // namespace orbek
