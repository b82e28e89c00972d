#pragma once

#include "orbek/models/stage_layout_config.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

namespace orbek {

// The stage layout editor's working state, free of widgets: a deep copy of the live layout, the
// selected block, and the snapping move and resize rules. Geometry is in fractions of the stage
// (0 .. 1); pointer movements arrive as fractions of the drawn canvas. Edges land on multiples of
// 5 %; a block is at least 10 % wide and high and stays on the canvas; movement that a snap or a
// limit has not used yet is kept for the next movement of the same drag.
//
// The selection is an index, not a type: a stored layout may hold two blocks of one type, and a
// drag must move the block under the pointer, not the first of its type.
class StageLayoutEditorModel
{
public:
    static constexpr double kMinSize = 0.1;
    static constexpr double kMinFontSize = 0.3;
    static constexpr double kMaxFontSize = 3.0;
    static constexpr double kHandleSize = 8; // view pixels

    enum class Handle
    {
        tl,
        t,
        tr,
        l,
        r,
        bl,
        b,
        br,
    };
    static constexpr std::array<Handle, 8> kHandles = {Handle::tl, Handle::t,  Handle::tr, Handle::l,
                                                       Handle::r,  Handle::bl, Handle::b,  Handle::br};

    explicit StageLayoutEditorModel(const StageLayoutConfig& live);

    const StageLayoutConfig& config() const { return m_config; }

    std::optional<int> selectedIndex() const { return m_selected; }
    const StageBlock* selectedBlock() const;
    void select(int index); // out of range clears
    void clearSelection() { m_selected.reset(); }

    // The nearest multiple of 5 % (halves away from zero), as the nearest double to n / 20.
    static double snap(double value);

    // ---- canvas (view pixels)
    // The largest 16:9 rectangle in the area, centred.
    static QRectF canvasRect(const QSizeF& area);
    static QRectF blockRect(const StageBlock& block, const QRectF& canvas);
    static QRectF handleRect(const QRectF& block, Handle handle);
    // The enabled block drawn topmost at a point, or -1; blocks drawn later take the pointer.
    int blockAt(const QPointF& point, const QRectF& canvas) const;
    // A handle of the selected block (when it is shown on the canvas) at a point.
    std::optional<Handle> handleAt(const QPointF& point, const QRectF& canvas) const;

    // ---- gestures
    void beginDrag(); // the accumulators start from 0
    void endDrag();
    double dragAccumX() const { return m_accumX; }
    double dragAccumY() const { return m_accumY; }
    // One movement of a block drag by (dx, dy) fractions of the canvas; true when the block moved.
    bool moveBy(int index, double dx, double dy);
    // One movement of a handle drag on the selected block; true when it changed.
    bool resizeBy(Handle handle, double dx, double dy);

    // ---- properties
    void setEnabled(int index, bool enabled);
    void setFontSize(double fontSize); // of the selected block, within 0.3 .. 3.0
    void setFontWeight(const QString& weight);
    void setUse24Hour(bool use24Hour);
    // The default layout; nothing is stored.
    void reset();

    // "50% × 15%" for the canvas label; "35%" for a fraction.
    static QString sizeText(const StageBlock& block);
    static QString percentText(double fraction);
    static double fontSliderValue(double fontSize); // a stored value outside the range at its end

private:
    StageBlock* block(int index);

    StageLayoutConfig m_config;
    std::optional<int> m_selected;
    double m_accumX = 0;
    double m_accumY = 0;
};

} // namespace orbek
