#pragma once

#include <QPushButton>
#include <QString>

namespace orbek {

// A clickable picture square (or circle, or banner) of the record editors: shows the picture chosen
// in the dialog scaled to cover it, or a placeholder. Clicking asks for one image file.
class RecordImagePicker : public QPushButton
{
    Q_OBJECT
public:
    enum class Shape
    {
        square,
        circle,
        banner,
    };

    RecordImagePicker(Shape shape, QSize size, const QString& placeholder, QWidget* parent = nullptr);

    // The chosen file, empty while none was chosen in this dialog.
    const QString& file() const { return m_file; }
    void setFile(const QString& path);
    // Opens the system's image dialog; a cancelled dialog changes nothing.
    void pick();

signals:
    void fileChosen(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape m_shape;
    QString m_placeholder;
    QString m_file;
    QPixmap m_pixmap; // already scaled to cover the picker
};

} // namespace orbek
