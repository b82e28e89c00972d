/*
 * Lets the user pick a day and a start and end time for a service while seeing what the chosen
 * destination already has on that day. The static open() fetches the month first and builds the
 * dialog when the answer arrives, so its caller gets the result through a callback. Inside the
 * dialog, a month's services pass from fetchMonth() through setMonthServices() into m_services,
 * which feeds both the calendar marks and the day view. Changes of date or time update the fields
 * and then call refreshDay(), which hands the day's services and the planned times to the timeline
 * to be turned into blocks and painted.
 */
#include "orbek/widgets/presentation/schedule_dialog.h"

#include "orbek/services/presentation/cloud_save_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/widgets/presentation/keynote_overlay.h"

#include <QCalendarWidget>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

namespace orbek {

namespace st = schedule_timeline;

namespace {

// Shared by the legend, the timeline and, for occupied days, the calendar marks, so that a colour
// means the same in each place.
const QColor kOccupied(0xFFE53935);
const QColor kPlanned(0xFF8E24AA);

// The label is rich text: the square is coloured by the span and the words keep the grey of the
// style sheet. The text is inserted as markup, so a literal < or & in it would need escaping.
QLabel* legendMark(const QColor& color, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("<span style=\"color:%1\">■</span> %2").arg(color.name(), text), parent);
    label->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 11px;"));
    return label;
}

} // namespace

// ---- timeline --------------------------------------------------------------------------------

ScheduleTimelineView::ScheduleTimelineView(QWidget* parent) : QWidget(parent)
{
    // The scroll area resizes this widget to its viewport. The minimum height stops it from being
    // squeezed there, so a low window scrolls the day instead of cutting it off.
    setMinimumHeight(st::kHeight);
}

QSize ScheduleTimelineView::sizeHint() const
{
    return QSize(320, st::kHeight);
}

// Replaces the whole day. A service or planned time for which no block comes back is left out, so
// blocks() can be shorter than the list of services. The planned block is added last because
// painting follows this order and it has to lie on top.
void ScheduleTimelineView::setDay(const QList<models::Service>& services, const QTime& start, const QTime& end,
                                  const QString& title)
{
    m_blocks.clear();
    for (const models::Service& service : services) {
        if (std::optional<st::Block> block = st::serviceBlock(service))
            m_blocks.push_back(*block);
    }
    if (std::optional<st::Block> planned = st::plannedBlock(start, end, title))
        m_blocks.push_back(*planned);
    update();
}

void ScheduleTimelineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont small = font();
    small.setPointSizeF(7.5);
    painter.setFont(small);
    // Both ends are included, so the last hour gets its line too. Each line lies at its distance
    // from kFirstHour: two hours after it, y is 2 * kHourHeight.
    for (int hour = st::kFirstHour; hour <= st::kLastHour; ++hour) {
        const int y = (hour - st::kFirstHour) * st::kHourHeight;
        painter.setPen(QColor(0xFF27272A));
        painter.drawLine(st::kLabelWidth, y, width(), y);
        painter.setPen(QColor(0xFF71717A));
        // The label hangs below its line and ends 4 pixels before the line's left end, so the two
        // do not touch.
        painter.drawText(QRect(0, y, st::kLabelWidth - 4, 14), Qt::AlignRight | Qt::AlignTop,
                         st::fmtTime(QTime(hour, 0)));
    }
    for (const st::Block& block : m_blocks) {
        // Top and height come ready from the block; just the width depends on the widget, which is
        // why it is worked out at each paint and follows a resize.
        const QRectF area(st::kBlockLeft, block.top, width() - st::kBlockLeft - st::kBlockRight, block.height);
        const QColor color = block.planned ? kPlanned : kOccupied;
        QColor fill = color;
        // The fill is partly transparent, so hour lines and overlapped blocks show through. The
        // planned block is denser, 200 of 255 against 150, while the outline keeps the full
        // colour.
        fill.setAlpha(block.planned ? 200 : 150);
        painter.setPen(color);
        painter.setBrush(fill);
        painter.drawRoundedRect(area, 4, 4);
        painter.setPen(Qt::white);
        // The text is inset by 6 pixels at the sides and 2 at top and bottom. It wraps within that
        // width, with the times on a new line after the title.
        painter.drawText(area.adjusted(6, 2, -6, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         block.title + QLatin1Char('\n') + block.times);
    }
}

// ---- dialog ----------------------------------------------------------------------------------

ScheduleDialog::ScheduleDialog(CloudSaveController& controller, const CloudDestination& destination, const QDate& date,
                               const QTime& start, const QTime& end, const QString& title, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_destination(destination), m_date(date), m_start(start), m_end(end),
      m_title(title)
{
    // Builds the widgets, then shows the given day with no services yet. The constructor fetches
    // nothing: the caller supplies the first month through setMonthServices() or showMonth().
    setStyleSheet(QStringLiteral("QLabel { color: #FAFAFA; } QPushButton { padding: 5px 12px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);

    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Schedule Service"), this);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    header->addWidget(heading);
    header->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &ScheduleDialog::dismissed);
    header->addWidget(close);
    column->addLayout(header);

    auto* body = new QHBoxLayout;
    auto* left = new QWidget(this);
    left->setFixedWidth(280);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    auto* navigation = new QHBoxLayout;
    auto* previous = new QPushButton(QStringLiteral("‹"), left);
    auto* next = new QPushButton(QStringLiteral("›"), left);
    m_monthLabel = new QLabel(left);
    m_monthLabel->setAlignment(Qt::AlignCenter);
    navigation->addWidget(previous);
    navigation->addWidget(m_monthLabel, 1);
    navigation->addWidget(next);
    leftColumn->addLayout(navigation);
    // The arrows count from the month on show. m_month moves when the fetched services arrive, not
    // at the click, so the label, the page and the marks change together.
    connect(previous, &QPushButton::clicked, this, [this] { showMonth(m_month.addMonths(-1)); });
    connect(next, &QPushButton::clicked, this, [this] { showMonth(m_month.addMonths(1)); });

    m_calendar = new QCalendarWidget(left);
    // The calendar's own navigation would turn the page without loading that month's services, so
    // the arrows above take its place.
    m_calendar->setNavigationBarVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setSelectedDate(m_date);
    leftColumn->addWidget(m_calendar);
    // clicked covers the mouse, activated covers Enter and a double click. One gesture may emit
    // both, which does no harm because selecting the same date again just refreshes the day.
    connect(m_calendar, &QCalendarWidget::clicked, this, &ScheduleDialog::selectDate);
    connect(m_calendar, &QCalendarWidget::activated, this, &ScheduleDialog::selectDate);

    auto* legend = new QHBoxLayout;
    legend->addWidget(legendMark(kOccupied, QStringLiteral("Occupied"), left));
    legend->addWidget(legendMark(kPlanned, QStringLiteral("Your service"), left));
    legend->addStretch(1);
    leftColumn->addLayout(legend);

    auto* timeBox = new QLabel(QStringLiteral("Time"), left);
    timeBox->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 11px;"));
    leftColumn->addWidget(timeBox);
    auto* times = new QHBoxLayout;
    m_startEdit = new QTimeEdit(m_start, left);
    m_endEdit = new QTimeEdit(m_end, left);
    m_startEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    m_endEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    // Lets the arrows step past midnight, from 23 hours on to 00, instead of stopping at the end
    // of the range.
    m_startEdit->setWrapping(true);
    m_endEdit->setWrapping(true);
    times->addWidget(m_startEdit);
    times->addWidget(new QLabel(QStringLiteral("–"), left));
    times->addWidget(m_endEdit);
    leftColumn->addLayout(times);
    leftColumn->addStretch(1);
    // timeChanged also fires when the code sets an edit. m_updating tells the two apart, so just
    // the user's changes go on to setStartTime() and setEndTime().
    connect(m_startEdit, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        if (!m_updating)
            setStartTime(time);
    });
    connect(m_endEdit, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        if (!m_updating)
            setEndTime(time);
    });
    body->addWidget(left);

    auto* right = new QVBoxLayout;
    m_dayTitle = new QLabel(this);
    m_dayTitle->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    right->addWidget(m_dayTitle);
    m_dayCount = new QLabel(this);
    m_dayCount->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    right->addWidget(m_dayCount);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_timeline = new ScheduleTimelineView(scroll);
    scroll->setWidget(m_timeline);
    right->addWidget(scroll, 1);
    body->addLayout(right, 1);
    column->addLayout(body, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &ScheduleDialog::dismissed);
    auto* confirm = new QPushButton(QStringLiteral("Confirm & Save"), this);
    confirm->setDefault(true);
    // result() is read at the click, so it carries the date and times as they stand then.
    connect(confirm, &QPushButton::clicked, this, [this] { emit confirmed(result()); });
    footer->addWidget(cancel);
    footer->addWidget(confirm);
    column->addLayout(footer);

    // Fills the month label and the day view without a fetch. It has to follow the creation of the
    // labels and the timeline, which refreshDay() writes to.
    m_month = QDate(m_date.year(), m_date.month(), 1);
    m_monthLabel->setText(QLocale().toString(m_month, QStringLiteral("MMMM yyyy")));
    refreshDay();
}

// Answers through done, not by a return value: with no destination or no anchor done runs before
// this function returns, otherwise after the fetch and the user's choice.
void ScheduleDialog::open(PresentationSession& session, const std::vector<CloudDestination>& destinations,
                          QWidget* anchor, std::function<void(std::optional<ScheduleResult>)> done)
{
    if (destinations.empty() || !anchor) {
        done(std::nullopt);
        return;
    }
    CloudSaveController& controller = session.controller<CloudSaveController>();
    const DocumentMetadata& metadata = session.metadata();
    // The planned values are copied here because the dialog is built later, when the metadata may
    // have changed. Without a scheduled date, today picks both the selected day and the month to
    // fetch.
    const QDate date = metadata.scheduledDate.value_or(QDate::currentDate());
    const QTime start = metadata.scheduledTime;
    const QTime end = metadata.scheduledEndTime;
    const QString title = metadata.title;
    // Just the first destination is used, both for this fetch and for the months the dialog loads
    // later.
    const CloudDestination destination = destinations.front();
    QPointer<QWidget> guard(anchor);
    auto* watcher = new QFutureWatcher<QList<models::Service>>(anchor);
    // The lambda holds the controller by reference and the dialog keeps that reference, so the
    // controller must outlive both the fetch and the dialog.
    QObject::connect(watcher, &QFutureWatcher<QList<models::Service>>::finished, anchor,
                     [watcher, guard, &controller, destination, date, start, end, title, done] {
                         watcher->deleteLater();
                         // A fetch that failed or was cancelled can finish without a result, and
                         // result() must not be called then. The dialog opens in that case with an
                         // empty month.
                         const QList<models::Service> services =
                             watcher->future().resultCount() > 0 ? watcher->result() : QList<models::Service>{};
                         if (!guard) {
                             done(std::nullopt);
                             return;
                         }
                         auto* overlay = new KeynoteOverlay(guard, 0.6, QSize(680, 560));
                         auto* dialog =
                             new ScheduleDialog(controller, destination, date, start, end, title, overlay->card());
                         auto* layout = new QVBoxLayout(overlay->card());
                         layout->setContentsMargins(0, 0, 0, 0);
                         layout->addWidget(dialog);
                         // Done before the overlay opens, so the dialog first appears with its
                         // marks and services in place. The full date is fine here, as
                         // setMonthServices() reduces it to the first of the month.
                         dialog->setMonthServices(date, services);
                         // Both handlers below share this flag, so that done gets one answer. It
                         // is on the heap because the lambda that creates it returns long before
                         // either handler runs.
                         auto answered = std::make_shared<bool>(false);
                         QObject::connect(dialog, &ScheduleDialog::confirmed, overlay,
                                          [overlay, answered, done](const ScheduleResult& result) {
                                              *answered = true;
                                              // The flag is already set at this point; otherwise a
                                              // finished signal caused by accept() would report a
                                              // dismissal before the result is delivered.
                                              overlay->accept();
                                              done(result);
                                          });
                         QObject::connect(dialog, &ScheduleDialog::dismissed, overlay, &KeynoteOverlay::dismiss);
                         // Catches the ways of closing that did not confirm, and reports them as
                         // no result.
                         QObject::connect(overlay, &KeynoteOverlay::finished, overlay, [answered, done](bool) {
                             if (!*answered) {
                                 *answered = true;
                                 done(std::nullopt);
                             }
                         });
                         overlay->open();
                     });
    // Set after the connection is made, because a future that is already complete could otherwise
    // finish unnoticed.
    watcher->setFuture(controller.fetchMonth(date, destination));
}

// Takes dates from the calendar and from other code alike. An invalid date is ignored and the
// earlier choice stands.
void ScheduleDialog::selectDate(const QDate& date)
{
    if (!date.isValid())
        return;
    m_date = date;
    // Needed when the call did not come from the calendar, whose selection would otherwise differ
    // from m_date.
    if (m_calendar->selectedDate() != date)
        m_calendar->setSelectedDate(date);
    // With March on show, picking 2 April starts loading April. The call returns before the
    // services are there, so the refresh below updates the title and planned block at once and
    // setMonthServices() refreshes again with April's list.
    if (date.year() != m_month.year() || date.month() != m_month.month())
        showMonth(date);
    refreshDay();
}

// The end is derived anew from each start, so an end picked earlier is lost. Callers that want
// both must set the start first.
void ScheduleDialog::setStartTime(const QTime& start)
{
    m_start = start;
    m_end = st::endForStart(start);
    // Without the flag, writing the new end into its edit would come back through timeChanged as a
    // call to setEndTime() and refresh the day twice.
    m_updating = true;
    m_startEdit->setTime(m_start);
    m_endEdit->setTime(m_end);
    m_updating = false;
    refreshDay();
}

// Leaves the start alone. The edit is written as well so that a call from code shows up in it; the
// flag keeps that write from calling back in here.
void ScheduleDialog::setEndTime(const QTime& end)
{
    m_end = end;
    m_updating = true;
    m_endEdit->setTime(m_end);
    m_updating = false;
    refreshDay();
}

// Accepts any day of the month and reduces it to the first. Until the fetch finishes, the old
// month stays on show and usable.
void ScheduleDialog::showMonth(const QDate& month)
{
    const QDate first(month.year(), month.month(), 1);
    // As a child of the dialog the watcher is destroyed with it, so an answer arriving after the
    // dialog has closed is dropped.
    auto* watcher = new QFutureWatcher<QList<models::Service>>(this);
    connect(watcher, &QFutureWatcher<QList<models::Service>>::finished, this, [this, watcher, first] {
        watcher->deleteLater();
        setMonthServices(first, watcher->future().resultCount() > 0 ? watcher->result() : QList<models::Service>{});
    });
    watcher->setFuture(m_controller.fetchMonth(first, m_destination));
}

// The one place where m_services and, after construction, m_month change, which keeps the label,
// page and marks in step. m_date is untouched: browsing months does not move the planned day. The
// fields are set first because the calls below read them.
void ScheduleDialog::setMonthServices(const QDate& month, const QList<models::Service>& services)
{
    m_month = QDate(month.year(), month.month(), 1);
    m_services = services;
    m_monthLabel->setText(QLocale().toString(m_month, QStringLiteral("MMMM yyyy")));
    m_calendar->setCurrentPage(m_month.year(), m_month.month());
    markCalendar();
    refreshDay();
}

void ScheduleDialog::markCalendar()
{
    // A null date clears the formats of all dates; without this the marks of earlier months would
    // pile up.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat occupied;
    occupied.setForeground(kOccupied);
    occupied.setFontWeight(QFont::Bold);
    // The day is taken in local time: a service at 23:30 UTC is marked on the next day where the
    // clock is two hours ahead. Several services on one day just set the same format again.
    for (const models::Service& service : m_services)
        m_calendar->setDateTextFormat(service.date.toLocalTime().date(), occupied);
}

// Derives the right-hand side from m_date, the two times, the title and m_services, so it must run
// after a change to any of them. It can be repeated freely, as it changes none of these.
void ScheduleDialog::refreshDay()
{
    m_dayTitle->setText(QLocale().toString(m_date, QStringLiteral("dddd, MMMM d")));
    const QList<models::Service> day = st::servicesOn(m_services, m_date);
    // Counts the destination's services alone; the planned one is not in m_services and joins the
    // day inside setDay().
    m_dayCount->setText(st::dayCountText(int(day.size())));
    m_timeline->setDay(day, m_start, m_end, m_title);
}

} // namespace orbek
