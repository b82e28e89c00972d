/*
 * Draws a fixed-size button that shows a chosen picture, or a placeholder text, clipped to its
 * shape. A click runs pick, which passes the chosen path to setFile; that loads and scales the
 * picture, and paintEvent only draws the result. fileChosen is emitted by pick alone, so a path
 * set from code is not announced.
 */
#include "orbek/widgets/songs/record_image_picker.h"

#include "orbek/widgets/shell/file_dialogs.h"

#include <QPainter>
#include <QPainterPath>

namespace orbek {

RecordImagePicker::RecordImagePicker(Shape shape, QSize size, const QString& placeholder, QWidget* parent)
    : QPushButton(parent), m_shape(shape), m_placeholder(placeholder)
{
    setObjectName(QStringLiteral("imagePicker"));
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, &RecordImagePicker::pick);
}

void RecordImagePicker::setFile(const QString& path)
{
    m_file = path;
    // The picker keeps its fixed size, so the picture is scaled to cover it once here, not on every paint.
    const QPixmap picture(path);
    // A file that cannot be read as a picture gives a null pixmap, which makes paintEvent draw the
    // placeholder.
    m_pixmap = picture.isNull() ? QPixmap()
                                : picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    update();
}

void RecordImagePicker::pick()
{
    const QString path = FileDialogs::instance().openFile(
        this, QStringLiteral("Choose Image"), QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
    if (path.isEmpty())
        return;
    setFile(path);
    emit fileChosen(path);
}

void RecordImagePicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    if (m_shape == Shape::circle)
        clip.addEllipse(box);
    else
        clip.addRoundedRect(box, 8, 8);
    p.fillPath(clip, QColor(m_shape == Shape::banner ? 0xFF121214 : 0xFF27272A));
    if (!m_pixmap.isNull()) {
        p.setClipPath(clip);
        // The scaled picture can overhang on one axis and is centred: 400x200 in a 120x120 picker
        // became 240x120 and starts at x = -60.
        p.drawPixmap((width() - m_pixmap.width()) / 2, (height() - m_pixmap.height()) / 2, m_pixmap);
        p.setClipping(false);
    } else {
        p.setPen(QColor(0xFF71717A));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
    }
    p.setPen(QColor(0xFF3F3F46));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

} // namespace orbek
