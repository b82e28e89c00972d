#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <vector>

namespace orbek {

// One slide of a keynote item. Its elements are element maps (JSON objects) kept as stored: this
// class never interprets their keys, so keys the editor does not know survive a read and a write.
struct SlideData
{
    static constexpr quint32 defaultColor = 0xFF333333;
    static inline const QString defaultSlideType = QStringLiteral("slide");

    QString id;
    QString content;
    QString label;
    quint32 color = defaultColor;
    QString slideType = defaultSlideType; // "slide", "song" or "scriptural"
    quint32 tagColor = 0;                 // 0: no tag colour
    QString group;                        // the slide's tag; empty: none
    std::vector<Json> elements;           // element maps in paint order, each a JSON object
    // Keys of the stored slide object that this program does not know (written by a newer
    // version, or a slide-level "backgroundPath"); written back after the known keys.
    Json extras = Json::object();

    SlideData() = default;
    SlideData(QString id, QString content, QString label, quint32 color = defaultColor,
              QString slideType = defaultSlideType, quint32 tagColor = 0, QString group = {},
              std::vector<Json> elements = {});

    bool operator==(const SlideData&) const = default;

    // The slide object of the keynotes JSON and of the slide history: id, content, label, color,
    // slideType, tagColor, group, elements (all eight always), then the unknown keys.
    Json toJson() const;
    // Reads that form: "id" is required; the other keys take the defaults when missing or null.
    // A value of the wrong JSON type throws JsonTypeError; an element that is not an object too.
    static SlideData fromJson(const Json& obj);

    // The pre-roll form: id, content, label, elements (then the unknown keys). Only these four
    // are stored; colour, type, tag colour and group are fixed for pre-roll slides.
    Json toPreRollJson() const;
    // A missing or null "id" becomes idWhenMissing, or "preroll_" and the milliseconds when that
    // is empty. Keys other than the four are kept as extras.
    static SlideData fromPreRollJson(const Json& obj, const QString& idWhenMissing = {});

    // The keys of the slide object, in the order written.
    static const std::vector<std::string>& keys();
};

} // namespace orbek
