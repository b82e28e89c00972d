/*
 * Builds the two side-panel bodies for a selected media element or image and keeps their widgets
 * in step with it. A click or drag goes to the controller together with the element's id, and
 * refresh() reads the element back from the canvas to show the result. The media panel also
 * listens to the media service, while the image panel subscribes to nothing and shows new values
 * when its owner calls refresh(). Both look the element up by id on each refresh instead of
 * keeping a pointer, and turn disabled when it is gone. Previews are decoded on a worker thread
 * and taken over on the panel's own thread.
 */
#include "orbek/widgets/artboard/media_properties_panel.h"

#include "orbek/render/slide_renderer.h"
#include "orbek/services/canvas_media_service.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/widgets/artboard/right_panel_parts.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace orbek {

using panel::Icon;

namespace {

const QColor kLight(0xCC, 0xCC, 0xCC);

// The icon takes half of the button's side, so 30 gives 15 and 40 gives 20. With round set, the
// corner radius is half the side as well, which turns the square into a disc, and the icon becomes
// white to stand out on the accent colour. NoFocus leaves the keyboard focus where it was when the
// button is clicked.
QToolButton* squareButton(Icon icon, const QString& tip, int size, QWidget* parent, bool round = false)
{
    auto* button = new QToolButton(parent);
    button->setIcon(panel::makeIcon(icon, round ? QColor(Qt::white) : kLight, size / 2));
    button->setIconSize(QSize(size / 2, size / 2));
    button->setFixedSize(size, size);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    if (round)
        button->setStyleSheet(
            QStringLiteral("QToolButton { background: #AB47BC; border: none; border-radius: %1px; }").arg(size / 2));
    return button;
}

QLabel* readOnlyBox(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel { background: #1A1A1A; border: 1px solid #333333; border-radius: 4px;"
                                        " padding: 4px; color: #CCCCCC; }"));
    return label;
}

// Whole-number text for a size or an angle. Halves go away from zero (12.5 gives "13", -12.5 gives
// "-13"), and NaN or an infinity is shown as "0" because neither has an integer to round to.
QString rounded(double value)
{
    return QString::number(std::isfinite(value) ? std::lround(std::clamp(value, -1e12, 1e12)) : 0);
}

// The flip toggles: accent-tinted while active.
void styleAction(QToolButton* button, Icon icon, bool active)
{
    button->setIcon(panel::makeIcon(icon, active ? panel::argb(panel::kAccent) : kLight, 16));
    button->setStyleSheet(
        active ? QStringLiteral("QToolButton { background: rgba(171, 71, 188, 64); border: 1px solid #AB47BC;"
                                " border-radius: 6px; }")
               : QStringLiteral("QToolButton { background: #222222; border: 1px solid #444444; border-radius: 6px; }"));
    // Records the state on the button as a dynamic property, so it can be read back without
    // comparing icons or style sheets.
    button->setProperty("active", active);
}

} // namespace

// ---- media ------------------------------------------------------------------------------------

MediaPropertiesPanel::MediaPropertiesPanel(ArtboardCanvas& canvas, CanvasMediaService* media, const QString& elementId,
                                           QWidget* parent)
    : QWidget(parent), m_canvas(canvas), m_media(media), m_controller(canvas, media), m_id(elementId)
{
    // The widgets are built without values: the heading, file name, volume and sizes are filled in
    // by the refresh() call at the end.
    setObjectName(QStringLiteral("mediaProperties"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    m_heading = panel::sectionHeader(QString(), this);
    column->addWidget(m_heading);
    auto* fileBox = new QWidget(this);
    fileBox->setObjectName(QStringLiteral("fileBox"));
    fileBox->setStyleSheet(
        QStringLiteral("QWidget#fileBox { background: #1A1A1A; border: 1px solid #333333; border-radius: 6px; }"));
    auto* fileRow = new QHBoxLayout(fileBox);
    fileRow->setContentsMargins(8, 6, 8, 6);
    m_fileIcon = new QLabel(fileBox);
    m_fileName = new QLabel(fileBox);
    m_fileName->setMinimumWidth(20);
    // Ignored keeps a long file name from widening the panel: the label takes the width the row
    // leaves it, and refresh() shortens the text.
    m_fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fileRow->addWidget(m_fileIcon);
    fileRow->addWidget(m_fileName, 1);
    column->addWidget(fileBox);

    column->addWidget(panel::divider(this));
    column->addWidget(panel::sectionHeader(QStringLiteral("Controls"), this));
    auto* transport = new QHBoxLayout;
    transport->setSpacing(6);
    auto* back = squareButton(Icon::skipBack, QStringLiteral("Skip -10s"), 30, this);
    auto* stop = squareButton(Icon::stop, QStringLiteral("Stop"), 30, this);
    m_play = squareButton(Icon::play, QStringLiteral("Play"), 40, this, true);
    auto* forward = squareButton(Icon::skipForward, QStringLiteral("Skip +10s"), 30, this);
    transport->addStretch(1);
    for (QToolButton* b : {back, stop, m_play, forward})
        transport->addWidget(b);
    transport->addStretch(1);
    column->addLayout(transport);
    // The four transport buttons work alike: the controller acts on the element's player, then
    // refreshTransport() reads the outcome back at once, so the row does not wait for the
    // service's next report.
    connect(back, &QToolButton::clicked, this, [this] {
        m_controller.skipBackward(m_id);
        refreshTransport();
    });
    connect(stop, &QToolButton::clicked, this, [this] {
        m_controller.stop(m_id);
        refreshTransport();
    });
    connect(m_play, &QToolButton::clicked, this, [this] {
        m_controller.togglePlayPause(m_id);
        refreshTransport();
    });
    connect(forward, &QToolButton::clicked, this, [this] {
        m_controller.skipForward(m_id);
        refreshTransport();
    });

    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("seek"));
    m_seek->setFocusPolicy(Qt::NoFocus);
    // sliderMoved comes from the user dragging the handle, not from setValue(), so the position
    // written by refreshTransport() is not sent back as a seek. The slider counts in milliseconds.
    connect(m_seek, &QSlider::sliderMoved, this, [this](int ms) { m_controller.seek(m_id, ms); });
    column->addWidget(m_seek);
    auto* times = new QHBoxLayout;
    m_position = new QLabel(this);
    m_duration = new QLabel(this);
    for (QLabel* l : {m_position, m_duration})
        l->setStyleSheet(QStringLiteral("color: #888888;"));
    times->addWidget(m_position);
    times->addStretch(1);
    times->addWidget(m_duration);
    column->addLayout(times);

    column->addWidget(panel::divider(this));
    column->addWidget(panel::sectionHeader(QStringLiteral("Volume"), this));
    auto* volumeRow = new QHBoxLayout;
    m_speaker = new QToolButton(this);
    m_speaker->setFocusPolicy(Qt::NoFocus);
    m_speaker->setCursor(Qt::PointingHandCursor);
    m_speaker->setAutoRaise(true);
    m_speaker->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Mute, volume and loop do not update the widgets themselves. The new look arrives with the
    // next refresh(), from the service's report or from the panel's owner.
    connect(m_speaker, &QToolButton::clicked, this, [this] { m_controller.toggleMute(m_id); });
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("volume"));
    m_volume->setRange(0, 100);
    m_volume->setFocusPolicy(Qt::NoFocus);
    // valueChanged also covers wheel steps and clicks beside the handle, which sliderMoved would
    // miss. The slider's whole percent becomes a fraction, so 35 is passed on as 0.35. Because
    // setValue() emits it too, refresh() has to block the signal.
    connect(m_volume, &QSlider::valueChanged, this,
            [this](int percent) { m_controller.setVolume(m_id, percent / 100.0); });
    m_volumeText = new QLabel(this);
    m_volumeText->setFixedWidth(40);
    m_volumeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    volumeRow->addWidget(m_speaker);
    volumeRow->addWidget(m_volume, 1);
    volumeRow->addWidget(m_volumeText);
    column->addLayout(volumeRow);

    column->addWidget(panel::divider(this));
    column->addWidget(panel::sectionHeader(QStringLiteral("Playback"), this));
    auto* loopRow = new QHBoxLayout;
    loopRow->addWidget(new QLabel(QStringLiteral("Loop"), this), 1);
    m_loop = new panel::ToggleSwitch(this);
    connect(m_loop, &panel::ToggleSwitch::clicked, this, [this] { m_controller.toggleLoop(m_id); });
    loopRow->addWidget(m_loop);
    column->addLayout(loopRow);

    column->addWidget(panel::divider(this));
    column->addWidget(panel::sectionHeader(QStringLiteral("Size"), this));
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("W"), this));
    m_width = readOnlyBox(this);
    sizeRow->addWidget(m_width, 1);
    sizeRow->addWidget(new QLabel(QStringLiteral("H"), this));
    m_height = readOnlyBox(this);
    sizeRow->addWidget(m_height, 1);
    column->addLayout(sizeRow);
    column->addStretch(1);

    // The service may be null. The panel then still works as a view of the element, but it is
    // updated only by its own buttons and by refresh() calls from outside.
    if (m_media) {
        connect(m_media, &CanvasMediaService::changed, this, &MediaPropertiesPanel::refresh);
        // Position reports carry the id of the element they belong to, so those of other players
        // are skipped. Only the transport row is redone here, since these reports leave the file,
        // volume and size as they are.
        connect(m_media, &CanvasMediaService::positionChanged, this, [this](const QString& id) {
            if (id == m_id)
                refreshTransport();
        });
    }
    // Comes after the widgets and connections, because a report arriving from here on leads to
    // refresh(), which writes to the widgets built above.
    m_controller.ensurePlayer(m_id);
    refresh();
}

// Copies the element's current values into the widgets. It may be called at any time after
// construction and as often as needed; a missing element leaves the last values in place, greyed
// out.
void MediaPropertiesPanel::refresh()
{
    const CanvasElement* e = m_canvas.element(m_id);
    setEnabled(e != nullptr);
    if (!e)
        return;
    // Repeated on each refresh, so an element that gets its file while the panel is open gets its
    // player too.
    m_controller.ensurePlayer(m_id);
    m_heading->setText(e->isVideo() ? QStringLiteral("VIDEO") : QStringLiteral("AUDIO"));
    m_fileIcon->setPixmap(panel::makeIcon(e->isVideo() ? Icon::video : Icon::audio, kLight, 16).pixmap(16, 16));
    // Video and audio elements keep their file in imagePath as well, the same field the images
    // use.
    const QString name = MediaPropertiesController::fileNameOf(e->imagePath);
    // The 70 leaves room for the icon and the margins. The floor of 40 keeps a readable piece in a
    // narrow panel: at a width of 100 the difference is 30, so 40 is used. The tooltip has the
    // full name.
    m_fileName->setText(m_fileName->fontMetrics().elidedText(name, Qt::ElideRight, std::max(40, width() - 70)));
    m_fileName->setToolTip(name);

    const double volume = e->mediaVolume;
    m_speaker->setIcon(
        panel::makeIcon(MediaPropertiesController::isMuted(volume) ? Icon::muted : Icon::speaker, kLight));
    {
        // Without the blocker setValue() would emit valueChanged and write the volume back to the
        // element, rounded to a whole percent, although the user changed nothing.
        const QSignalBlocker block(m_volume);
        m_volume->setValue(int(std::lround(MediaPropertiesController::volumeSliderValue(volume) * 100)));
    }
    m_volumeText->setText(QString::number(MediaPropertiesController::volumePercent(volume)) + QLatin1Char('%'));
    m_loop->setChecked(e->mediaLoop);
    m_width->setText(rounded(e->size.width()));
    m_height->setText(rounded(e->size.height()));
    refreshTransport();
}

// Updates the part that changes during playback: the seek bar, both times and the play button. It
// takes everything from one seekBar() result, so the values shown belong to the same moment.
void MediaPropertiesPanel::refreshTransport()
{
    const MediaPropertiesController::SeekBar bar = m_controller.seekBar(m_id);
    // While the user holds the handle the slider is left alone, or each position report would pull
    // it away from the mouse. The time labels below go on updating meanwhile.
    if (!m_seek->isSliderDown()) {
        const QSignalBlocker block(m_seek);
        // The range goes first because QSlider clamps a value to the range it has at that moment:
        // with an old maximum of 5000, a value of 8000 would end up as 5000. QSlider counts in int
        // while the times are 64-bit, so longer ones are cut to the largest int before the
        // conversion.
        m_seek->setRange(0, int(std::min<qint64>(bar.maximumMs, std::numeric_limits<int>::max())));
        m_seek->setValue(int(std::min<qint64>(bar.valueMs, std::numeric_limits<int>::max())));
    }
    m_position->setText(bar.positionText);
    m_duration->setText(bar.durationText);
    // The size of 20 matches what squareButton() gives a 40 wide button, so the icon does not jump
    // when it switches between play and pause.
    m_play->setIcon(panel::makeIcon(bar.playing ? Icon::pause : Icon::play, Qt::white, 20));
    m_play->setToolTip(bar.playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

// ---- image ------------------------------------------------------------------------------------

ImagePropertiesPanel::ImagePropertiesPanel(ArtboardCanvas& canvas, const QString& elementId, QWidget* parent)
    : QWidget(parent), m_canvas(canvas), m_controller(canvas, nullptr), m_id(elementId)
{
    setObjectName(QStringLiteral("imageProperties"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(panel::sectionHeader(QStringLiteral("Image"), this));
    m_preview = new QWidget(this);
    m_preview->setFixedHeight(100);
    // The preview is a plain QWidget without a class of its own; eventFilter() catches its paint
    // events and draws the picture.
    m_preview->installEventFilter(this);
    column->addWidget(m_preview);
    m_fileName = new QLabel(this);
    m_fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_fileName->setStyleSheet(QStringLiteral("color: #BBBBBB;"));
    column->addWidget(m_fileName);

    column->addWidget(panel::divider(this));
    column->addWidget(panel::sectionHeader(QStringLiteral("Size"), this));
    m_size = new QLabel(this);
    column->addWidget(m_size);

    m_rotationSection = new QWidget(this);
    auto* rotationColumn = new QVBoxLayout(m_rotationSection);
    rotationColumn->setContentsMargins(0, 8, 0, 0);
    rotationColumn->addWidget(panel::sectionHeader(QStringLiteral("Rotation"), m_rotationSection));
    auto* rotationRow = new QHBoxLayout;
    m_rotation = new QLabel(m_rotationSection);
    m_reset = new QToolButton(m_rotationSection);
    m_reset->setText(QStringLiteral("Reset"));
    m_reset->setFocusPolicy(Qt::NoFocus);
    m_reset->setCursor(Qt::PointingHandCursor);
    m_reset->setStyleSheet(QStringLiteral("QToolButton { color: #AB47BC; background: transparent; border: none; }"));
    // The controller changes the element on the canvas, and the panel shows it once its owner
    // calls refresh(). The flip buttons below work the same way.
    connect(m_reset, &QToolButton::clicked, this, [this] { m_controller.resetRotation(m_id); });
    rotationRow->addWidget(m_rotation, 1);
    rotationRow->addWidget(m_reset);
    rotationColumn->addLayout(rotationRow);
    column->addWidget(m_rotationSection);

    column->addWidget(panel::divider(this));
    column->addWidget(panel::sectionHeader(QStringLiteral("Flip"), this));
    auto* flips = new QHBoxLayout;
    flips->setSpacing(6);
    m_flipH = new QToolButton(this);
    m_flipH->setToolTip(QStringLiteral("Flip Horizontal"));
    m_flipV = new QToolButton(this);
    m_flipV->setToolTip(QStringLiteral("Flip Vertical"));
    for (QToolButton* b : {m_flipH, m_flipV}) {
        b->setFixedSize(32, 32);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        flips->addWidget(b);
    }
    flips->addStretch(1);
    connect(m_flipH, &QToolButton::clicked, this, [this] { m_controller.toggleFlipHorizontal(m_id); });
    connect(m_flipV, &QToolButton::clicked, this, [this] { m_controller.toggleFlipVertical(m_id); });
    column->addLayout(flips);
    column->addStretch(1);
    refresh();
}

void ImagePropertiesPanel::refresh()
{
    const CanvasElement* e = m_canvas.element(m_id);
    setEnabled(e != nullptr);
    if (!e)
        return;
    const QString path = e->imagePath.value_or(QString());
    // Decoding starts only when the path differs from the one last asked for, so moving or
    // resizing the element does not load its picture again. An element without a path yields an
    // empty string, which equals the initial m_previewPath and needs no loading.
    if (path != m_previewPath)
        loadPreview(path);
    const QString name = MediaPropertiesController::fileNameOf(e->imagePath);
    m_fileName->setText(name.isEmpty()
                            ? QStringLiteral("No file")
                            : m_fileName->fontMetrics().elidedText(name, Qt::ElideRight, std::max(40, width() - 24)));
    m_fileName->setToolTip(name);
    m_size->setText(QStringLiteral("W ") + rounded(e->size.width()) + QStringLiteral("    H ") +
                    rounded(e->size.height()));
    // The test uses the exact angle and the label the rounded one, so an element turned by 0.4
    // degrees still shows the section and its Reset button, with the text reading 0.
    m_rotationSection->setVisible(e->rotation != 0);
    m_rotation->setText(rounded(e->rotation) + QChar(0x00B0));
    styleAction(m_flipH, Icon::flipHorizontal, e->flipHorizontal);
    styleAction(m_flipV, Icon::flipVertical, e->flipVertical);
}

void ImagePropertiesPanel::loadPreview(const QString& path)
{
    // Set before the decoding starts, since the finished handler compares against it to tell
    // whether its result is still wanted.
    m_previewPath = path;
    if (path.isEmpty()) {
        m_picture = QImage();
        m_preview->update();
        return;
    }
    // Decoded off the UI thread; the previous picture stays until the new one is there.
    auto* watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture(), so that a future which finishes at once is not missed. The
    // watcher is a child of the panel and goes with it if the panel is deleted first; otherwise it
    // deletes itself here.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        // Drops a late result. If the path went from A to B while A was still decoding, A's
        // picture arrives with m_previewPath already at B and must not replace it.
        if (path != m_previewPath)
            return;
        m_picture = watcher->result();
        m_preview->update();
    });
    // The worker gets its own copy of the path and no pointer to the panel, so the panel may be
    // deleted while the decoding is still running.
    watcher->setFuture(QtConcurrent::run([path] { return ImageCache::shared().load(path); }));
}

bool ImagePropertiesPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Painting the preview from here is allowed because its paint event is being delivered at this
    // moment. Returning true ends the event, so the widget's own handler does not run after it.
    if (watched == m_preview && event->type() == QEvent::Paint) {
        paintPreview(m_preview);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ImagePropertiesPanel::paintPreview(QWidget* target)
{
    QPainter p(target);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side, so a preview 100 high is drawn in a box 99 high.
    const QRectF box = QRectF(target->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    p.fillPath(clip, QColor(0x22, 0x22, 0x22));
    // No picture means either no path, shown by the image icon, or a path whose picture is not
    // decoded yet or came back null, shown by the broken one. Returning here also keeps the
    // divisions below from meeting a picture size of zero.
    if (m_picture.isNull()) {
        panel::drawIcon(p, m_previewPath.isEmpty() ? Icon::image : Icon::brokenImage,
                        QRectF(box.center() - QPointF(14, 14), QSizeF(28, 28)), QColor(0x66, 0x66, 0x66));
        return;
    }
    // Cover: fill the box and crop what does not fit.
    const QSizeF picture = m_picture.size();
    // The larger ratio makes the picture cover the box in both directions. For a box of 200 x 99
    // and a picture of 400 x 400 the ratios are 0.5 and 0.2475, so the scale is 0.5. The visible
    // part is then 400 x 198 picture pixels, and its top edge is at (400 - 198) / 2 = 101, which
    // centres the crop.
    const double scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown);
    // The clip rounds the picture's corners, as drawImage() fills the whole rectangle.
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(box, m_picture, source);
}

} // namespace orbek
