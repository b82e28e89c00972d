#pragma once

#include <QLabel>
#include <QString>

#include <functional>

namespace orbek {

class OnlineImageCache;

// A clickable tile that shows a picked picture file, or a placeholder text; a click asks for an image
// file through the platform dialog (FileDialogs) and shows it. The path stays on this computer: only
// the checked bytes are uploaded (LibraryPicture).
class PictureTile : public QLabel
{
    Q_OBJECT
public:
    PictureTile(int width, int height, bool round, QString placeholder, QWidget* parent);
    const QString& pickedPath() const { return m_path; }
    void setPickedPath(const QString& path);
    void pick();
    // Shown while no file is picked: the stored picture at that address.
    void showStored(OnlineImageCache& images, const QString& url);

signals:
    void picked(const QString& path);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_round;
    QString m_placeholder;
    QString m_path;
    QImage m_image;
    OnlineImageCache* m_images = nullptr;
    QString m_storedUrl;
};

} // namespace orbek
