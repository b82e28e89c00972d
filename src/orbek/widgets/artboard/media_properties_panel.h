#pragma once

#include "orbek/services/presentation/media_properties_controller.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace orbek {

class ArtboardCanvas;
class CanvasMediaService;

namespace panel {
class ToggleSwitch;
}

// The properties of a selected video or audio element: its file, the transport of its editor
// player (skip, stop, play/pause, seek), volume with mute, loop and its size. Makes the element's
// player when it has a file and none yet. Follows the media service's reports by itself.
class MediaPropertiesPanel : public QWidget
{
    Q_OBJECT
public:
    MediaPropertiesPanel(ArtboardCanvas& canvas, CanvasMediaService* media, const QString& elementId,
                         QWidget* parent = nullptr);

    const QString& elementId() const { return m_id; }
    void refresh();

    // For tests and screenshots.
    QLabel* heading() const { return m_heading; }
    QLabel* fileName() const { return m_fileName; }
    QToolButton* playButton() const { return m_play; }
    QSlider* seekSlider() const { return m_seek; }
    QLabel* positionLabel() const { return m_position; }
    QLabel* durationLabel() const { return m_duration; }
    QToolButton* speakerButton() const { return m_speaker; }
    QSlider* volumeSlider() const { return m_volume; }
    QLabel* volumeLabel() const { return m_volumeText; }
    panel::ToggleSwitch* loopSwitch() const { return m_loop; }

private:
    void refreshTransport();

    ArtboardCanvas& m_canvas;
    QPointer<CanvasMediaService> m_media;
    MediaPropertiesController m_controller;
    QString m_id;
    QLabel* m_heading = nullptr;
    QLabel* m_fileIcon = nullptr;
    QLabel* m_fileName = nullptr;
    QToolButton* m_play = nullptr;
    QSlider* m_seek = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_duration = nullptr;
    QToolButton* m_speaker = nullptr;
    QSlider* m_volume = nullptr;
    QLabel* m_volumeText = nullptr;
    panel::ToggleSwitch* m_loop = nullptr;
    QLabel* m_width = nullptr;
    QLabel* m_height = nullptr;
};

// The properties of a selected image element: a preview with the file name, its size, its rotation
// with "Reset" (only while it is turned) and the two flips.
class ImagePropertiesPanel : public QWidget
{
    Q_OBJECT
public:
    ImagePropertiesPanel(ArtboardCanvas& canvas, const QString& elementId, QWidget* parent = nullptr);

    const QString& elementId() const { return m_id; }
    void refresh();

    // For tests and screenshots.
    QLabel* fileName() const { return m_fileName; }
    QLabel* sizeText() const { return m_size; }
    QWidget* rotationSection() const { return m_rotationSection; }
    QLabel* rotationText() const { return m_rotation; }
    QToolButton* resetButton() const { return m_reset; }
    QToolButton* flipHorizontalButton() const { return m_flipH; }
    QToolButton* flipVerticalButton() const { return m_flipV; }
    // Whether the preview holds a picture yet.
    bool hasPreview() const { return !m_picture.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadPreview(const QString& path);
    void paintPreview(QWidget* target);

    ArtboardCanvas& m_canvas;
    MediaPropertiesController m_controller;
    QString m_id;
    QWidget* m_preview = nullptr;
    QImage m_picture;
    QString m_previewPath;
    QLabel* m_fileName = nullptr;
    QLabel* m_size = nullptr;
    QWidget* m_rotationSection = nullptr;
    QLabel* m_rotation = nullptr;
    QToolButton* m_reset = nullptr;
    QToolButton* m_flipH = nullptr;
    QToolButton* m_flipV = nullptr;
};

} // namespace orbek
