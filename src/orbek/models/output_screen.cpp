/*
 * Builds projector outputs and moves their list between memory and the preference store. Loading
 * passes listFromJsonString to the shared stored-list loader as its decoder, and that decoder
 * hands each array entry to fromJson; saving goes back through listToJsonString. Just the four
 * configuration fields travel, so an output read from the store starts with no controller and
 * isOpen false.
 */
#include "orbek/models/output_screen.h"

#include "common/prefs.h"
#include "common/unique_id.h"
#include "orbek/models/stored_list.h"

#include <algorithm>
#include <limits>

namespace orbek {

OutputScreen OutputScreen::defaultOutput()
{
    OutputScreen o;
    o.id = QStringLiteral("output_1");
    o.label = QStringLiteral("Main");
    return o;
}

OutputScreen OutputScreen::makeNew()
{
    OutputScreen o;
    o.id = UniqueId::make(QStringLiteral("output_"));
    o.label = QStringLiteral("Screen");
    return o;
}

Json OutputScreen::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["label"] = json::toStd(label);
    out["targetDisplayIndex"] = targetDisplayIndex;
    out["enabled"] = enabled;
    return out;
}

OutputScreen OutputScreen::fromJson(const Json& value)
{
    json::expectObject(value, "output screen");
    OutputScreen o;
    o.id = json::requireString(value, "id");
    o.label = json::readString(value, "label", QStringLiteral("Screen"));
    // An index outside int is beyond every display: it places automatically either way.
    const qint64 index = json::readInt(value, "targetDisplayIndex", automaticDisplay);
    // The clamp works on 64 bits before the narrowing cast: 4294967296 becomes the largest int,
    // where a bare cast would wrap it to display 0.
    o.targetDisplayIndex =
        int(std::clamp<qint64>(index, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    o.enabled = json::readBool(value, "enabled", true);
    return o;
}

QList<OutputScreen> OutputScreen::listFromJsonString(const QString& text, QStringList* problems)
{
    return stored_list::decode<OutputScreen>(text, problems, [](const Json& entry, size_t) { return fromJson(entry); });
}

QString OutputScreen::listToJsonString(const QList<OutputScreen>& outputs)
{
    return stored_list::encode(outputs);
}

QList<OutputScreen> OutputScreen::load(Prefs& prefs)
{
    QList<OutputScreen> outputs =
        stored_list::load<OutputScreen>(prefs, QString::fromLatin1(prefsKey), QString::fromLatin1(prefsBackupKey),
                                        QStringLiteral("Error loading output screens: "), &listFromJsonString);
    // Callers can rely on at least one output. The default is added to the returned list here and
    // is not written by this function.
    if (outputs.isEmpty())
        outputs.append(defaultOutput());
    return outputs;
}

void OutputScreen::save(Prefs& prefs, const QList<OutputScreen>& outputs)
{
    prefs.setString(prefsKey, listToJsonString(outputs));
    prefs.sync();
}

} // namespace orbek
