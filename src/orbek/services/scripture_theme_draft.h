#pragma once

#include "orbek/models/scripture_theme.h"

#include <QString>

#include <optional>

namespace orbek {

// What the scripture theme editor edits: the name and working copies of the theme's element maps,
// with the selected element held as a position. The theme it was made from is never changed.
class ScriptureThemeDraft
{
public:
    static constexpr double kMinSize = 50;
    static constexpr double kMaxWidth = 3840;
    static constexpr double kMaxHeight = 2160;
    static inline const QString kSampleReference = QStringLiteral("JOHN 3:16 (NLT)");
    static inline const QString kSampleVerse = QStringLiteral(
        "For God so loved the world that He gave His only Son, that whoever believes in Him shall not perish but "
        "have eternal life.");

    // Copies of the theme's maps; a theme without elements starts with those of the first built-in theme.
    explicit ScriptureThemeDraft(const ScriptureTheme& theme);

    QString name;
    QList<Json>& elements() { return m_elements; }
    const QList<Json>& elements() const { return m_elements; }
    const std::optional<int>& selectedIndex() const { return m_selected; }
    // The selected element's map, or nullptr when nothing (or a position past the end) is selected.
    Json* selected();
    void select(int index);

    static bool isImage(const Json& element);
    // Whether the element may be deleted (not "scripture_ref" nor "verse_text").
    static bool isDeletable(const Json& element);
    // "Image name.png", or the id with "_" as spaces ("Scripture Ref", "Verse Text"), or "Element N".
    QString rowLabel(int index) const;
    // "IMAGE", or the id (or "Element") with "_" as spaces, in capitals.
    QString heading(int index) const;
    // A text element's content with the sample reference and verse in place of the placeholders.
    static QString resolveContent(const QString& content);

    // Moves the selected element by artboard units (no limits).
    void moveBy(double dx, double dy);
    // Resizes the selected element by artboard units, keeping 50..3840 wide and 50..2160 high.
    void resizeBy(double dw, double dh);
    // A typed number for "px", "py", "sw" or "sh": blanks ignored, stored as typed. Refused (false,
    // nothing changes) when it is not a finite number, or a width or height of zero or less.
    bool setNumber(const char* key, const QString& typed);
    // Writes a key of the selected element (creating it when missing).
    void set(const char* key, const Json& value);
    // Removes the element; the selection follows the element it was on, and is cleared only when
    // the selected element itself goes.
    void remove(int index);
    // A picture behind every other element, selected: "img_<ms>", 0, 0, 960 x 540.
    void importImage(const QString& path);

    // The edited theme: the given id, the name trimmed ("Untitled" when empty), the elements as they stand.
    ScriptureTheme result() const;

private:
    QString m_id;
    QList<Json> m_elements;
    std::optional<int> m_selected;
};

} // namespace orbek
