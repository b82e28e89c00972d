#pragma once

#include <QString>

#include <optional>

namespace orbek {

class ArtboardCanvas;
class CanvasElement;
class CanvasMediaService;

// The actions of the image and media panels of the right panel, on canvas elements named by id (an
// id no longer on the canvas does nothing). The media service may be absent; then only the element
// changes.
//
// Image panel: "Reset" rotation and the two flips record one undo step each and end as a completed
// edit (the canvas goes into its slide, the auto-save starts).
// Media panel: the transport buttons and the seek bar drive the element's editor player only; mute,
// volume and loop change the element (no undo step) and the running player at once, and end as a
// completed edit too, so the new value reaches the document without waiting for another change.
class MediaPropertiesController
{
public:
    MediaPropertiesController(ArtboardCanvas& canvas, CanvasMediaService* media);

    // What the seek bar and its two texts show.
    struct SeekBar
    {
        qint64 maximumMs = 1; // the duration; 1 while it is unknown, so the bar has a range
        qint64 valueMs = 0;   // the position, held within 0 .. maximumMs
        QString positionText; // "00:00"
        QString durationText;
        bool playing = false;

        bool operator==(const SeekBar&) const = default;
    };
    SeekBar seekBar(const QString& id) const;

    // The panel is shown for a media element: makes its player when it has a file and none yet
    // (with a still picture for a video).
    void ensurePlayer(const QString& id);

    // round(volume x 100); the slider shows a stored value outside 0 .. 1 at its nearest end.
    static int volumePercent(double volume);
    static double volumeSliderValue(double volume);
    static bool isMuted(double volume) { return !(volume > 0); }

    void skipBackward(const QString& id);
    void stop(const QString& id);
    void togglePlayPause(const QString& id);
    void skipForward(const QString& id);
    void seek(const QString& id, qint64 positionMs);

    // Above 0 becomes 0, else 1 (full volume, not the volume before muting).
    void toggleMute(const QString& id);
    void setVolume(const QString& id, double volume);
    void toggleLoop(const QString& id);

    void resetRotation(const QString& id);
    void toggleFlipHorizontal(const QString& id);
    void toggleFlipVertical(const QString& id);

    // The file name of a path with its extension ("" without a path).
    static QString fileNameOf(const std::optional<QString>& path);

private:
    CanvasElement* find(const QString& id) const;
    bool hasFile(const CanvasElement& element) const;
    void finishEdit();

    ArtboardCanvas& m_canvas;
    CanvasMediaService* m_media;
};

} // namespace orbek
