/*
 * Edits a copy of a scripture theme's JSON elements and builds a new theme from it on request. The
 * mutators for dragging, typing and setting values go through selected(), which turns the stored
 * index into a pointer or null, so without a selection they change nothing. Reads go through
 * helpers that fall back when a key is missing or has another type. Inserting or removing an
 * element also adjusts the selected index.
 */
#include "orbek/services/scripture_theme_draft.h"

#include "common/unique_id.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

QString stringOf(const Json& element, const char* key)
{
    const auto it = element.find(key);
    return (it != element.end() && it->is_string()) ? QString::fromStdString(it->get<std::string>()) : QString();
}

double numberOf(const Json& element, const char* key, double fallback)
{
    const auto it = element.find(key);
    return (it != element.end() && it->is_number()) ? it->get<double>() : fallback;
}

QString spaced(const QString& id)
{
    QString label = id;
    label.replace(QLatin1Char('_'), QLatin1Char(' '));
    return label;
}

} // namespace

ScriptureThemeDraft::ScriptureThemeDraft(const ScriptureTheme& theme) : name(theme.name), m_id(theme.id)
{
    m_elements = theme.elements; // JSON values: every map is a copy
    // A theme without elements starts with those of the first default theme but keeps its own id
    // and name.
    if (m_elements.isEmpty())
        m_elements = ScriptureTheme::defaults().first().elements;
}

Json* ScriptureThemeDraft::selected()
{
    if (!m_selected || *m_selected < 0 || *m_selected >= m_elements.size())
        return nullptr;
    return &m_elements[*m_selected];
}

void ScriptureThemeDraft::select(int index)
{
    // An index out of range leaves the current selection as it is.
    if (index >= 0 && index < m_elements.size())
        m_selected = index;
}

bool ScriptureThemeDraft::isImage(const Json& element)
{
    return stringOf(element, "type") == QLatin1String("image");
}

bool ScriptureThemeDraft::isDeletable(const Json& element)
{
    // An element without an id reads as an empty string here and so counts as deletable.
    const QString id = stringOf(element, "id");
    return id != QLatin1String("scripture_ref") && id != QLatin1String("verse_text");
}

QString ScriptureThemeDraft::rowLabel(int index) const
{
    const Json& element = m_elements.at(index);
    if (isImage(element)) {
        static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
        return QStringLiteral("Image ") + stringOf(element, "imagePath").split(separators).last();
    }
    const QString id = stringOf(element, "id");
    // "scripture_ref" becomes "scripture ref", then "Scripture Ref"; other ids keep their case.
    // The index shows only when there is no id.
    QString label = id.isEmpty() ? QStringLiteral("Element %1").arg(index) : spaced(id);
    label.replace(QStringLiteral("scripture ref"), QStringLiteral("Scripture Ref"));
    label.replace(QStringLiteral("verse text"), QStringLiteral("Verse Text"));
    return label;
}

QString ScriptureThemeDraft::heading(int index) const
{
    const Json& element = m_elements.at(index);
    if (isImage(element))
        return QStringLiteral("IMAGE");
    const QString id = stringOf(element, "id");
    return (id.isEmpty() ? QStringLiteral("Element") : spaced(id)).toUpper();
}

QString ScriptureThemeDraft::resolveContent(const QString& content)
{
    QString text = content;
    text.replace(QLatin1String(ScriptureTheme::kRefPlaceholder), kSampleReference);
    text.replace(QLatin1String(ScriptureTheme::kVersePlaceholder), kSampleVerse);
    return text;
}

void ScriptureThemeDraft::moveBy(double dx, double dy)
{
    Json* element = selected();
    if (!element || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    (*element)["px"] = numberOf(*element, "px", 0) + dx;
    (*element)["py"] = numberOf(*element, "py", 0) + dy;
}

// The top-left corner stays. A missing width counts as 400, so a dw of 50 gives 450 before the
// clamp.
void ScriptureThemeDraft::resizeBy(double dw, double dh)
{
    Json* element = selected();
    if (!element || !std::isfinite(dw) || !std::isfinite(dh))
        return;
    (*element)["sw"] = std::clamp(numberOf(*element, "sw", 400) + dw, kMinSize, kMaxWidth);
    (*element)["sh"] = std::clamp(numberOf(*element, "sh", 100) + dh, kMinSize, kMaxHeight);
}

bool ScriptureThemeDraft::setNumber(const char* key, const QString& typed)
{
    Json* element = selected();
    if (!element)
        return false;
    bool ok = false;
    const double value = typed.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    const QString k = QLatin1String(key);
    // Typed sizes need only be above 0 and are not clamped as in resizeBy(): "3" is stored as 3.
    if ((k == QLatin1String("sw") || k == QLatin1String("sh")) && value <= 0)
        return false;
    (*element)[key] = value;
    return true;
}

void ScriptureThemeDraft::set(const char* key, const Json& value)
{
    if (Json* element = selected())
        (*element)[key] = value;
}

void ScriptureThemeDraft::remove(int index)
{
    if (index < 0 || index >= m_elements.size())
        return;
    m_elements.removeAt(index);
    if (!m_selected)
        return;
    // Later elements have moved down by one: with 3 selected, removing 1 makes the selection 2,
    // and removing 3 clears it.
    if (*m_selected == index)
        m_selected.reset();
    else if (*m_selected > index)
        --*m_selected; // the same element stays selected
}

void ScriptureThemeDraft::importImage(const QString& path)
{
    Json image = Json::object();
    image["id"] = UniqueId::make(QStringLiteral("img_")).toStdString();
    image["px"] = 0;
    image["py"] = 0;
    image["sw"] = 960;
    image["sh"] = 540;
    image["type"] = "image";
    image["imagePath"] = path.toStdString();
    image["isVisible"] = true;
    // Inserting at the front raises every other index by one, so the selection is set to 0, the
    // new image.
    m_elements.prepend(image);
    m_selected = 0;
}

ScriptureTheme ScriptureThemeDraft::result() const
{
    // A name of only spaces becomes "Untitled"; the draft's own name field is not changed.
    const QString trimmed = name.trimmed();
    return ScriptureTheme(m_id, trimmed.isEmpty() ? QStringLiteral("Untitled") : trimmed, m_elements);
}

} // namespace orbek
