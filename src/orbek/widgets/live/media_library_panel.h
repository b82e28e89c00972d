#pragma once

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>
#include <QStringList>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace orbek {

class MediaLibraryController;
class PresentationSession;

// The grid of the media library: 16:9 tiles, painted only while they are in view, pictures decoded
// at 200 px wide when first shown. Videos in view without a thumbnail ask for one.
class MediaGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    MediaGrid(MediaLibraryController& library, QWidget* parent = nullptr);

    void setFiles(const QStringList& files);
    const QStringList& files() const { return m_files; }
    // The tile's rectangle in viewport coordinates (scrolled).
    QRect tileRect(int index) const;
    int indexAt(const QPoint& viewportPos) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateScrollRange();
    const QImage* picture(const QString& path);

    MediaLibraryController& m_library;
    QStringList m_files;
    QCache<QString, QImage> m_pictures{400};
};

// The body of the "Media" floating panel: folder, pick banner, filters and column slider, the notice
// line, the grid (or why it is empty) and the live video bar.
class MediaLibraryPanel : public QWidget
{
    Q_OBJECT
public:
    MediaLibraryPanel(PresentationSession& session, QWidget* parent = nullptr);

    QToolButton* folderButton() const { return m_folder; }
    QWidget* banner() const { return m_banner; }
    QWidget* filterBar() const { return m_filterBar; }
    MediaGrid* grid() const { return m_grid; }
    QLabel* emptyLabel() const { return m_empty; }
    QWidget* liveVideoBar() const { return m_videoBar; }
    QToolButton* filterChip(int filter) const { return m_filters.value(filter); }

private:
    void refresh();

    MediaLibraryController& m_library;
    QToolButton* m_folder;
    QToolButton* m_refresh;
    QWidget* m_banner;
    QLabel* m_bannerText;
    QWidget* m_filterBar;
    QList<QToolButton*> m_filters;
    QSlider* m_columns;
    MediaGrid* m_grid;
    QLabel* m_empty;
    QWidget* m_videoBar;
    QLabel* m_videoName;
    QToolButton* m_loop;
    QToolButton* m_play;
};

} // namespace orbek
