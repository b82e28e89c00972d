#include "orbek/models/output_screen.h"

#include "common/prefs.h"
#include "common/unique_id.h"

#include <QDebug>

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
    o.targetDisplayIndex =
        int(std::clamp<qint64>(index, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    o.enabled = json::readBool(value, "enabled", true);
    return o;
}

QList<OutputScreen> OutputScreen::listFromJsonString(const QString& text, QStringList* problems)
{
    QList<OutputScreen> out;
    const QByteArray utf8 = text.toUtf8();
    const Json list = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (list.is_discarded()) {
        if (problems)
            problems->append(QStringLiteral("the stored text is not JSON"));
        return out;
    }
    if (!list.is_array()) {
        if (problems)
            problems->append(QStringLiteral("the stored value is not a list"));
        return out;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        try {
            out.append(fromJson(list[i]));
        } catch (const std::exception& e) {
            if (problems)
                problems->append(QStringLiteral("entry %1 skipped: %2").arg(i).arg(QString::fromUtf8(e.what())));
        }
    }
    return out;
}

QString OutputScreen::listToJsonString(const QList<OutputScreen>& outputs)
{
    Json list = Json::array();
    for (const auto& o : outputs)
        list.push_back(o.toJson());
    return QString::fromStdString(list.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QList<OutputScreen> OutputScreen::load(Prefs& prefs)
{
    const QString text = prefs.getString(prefsKey);
    QList<OutputScreen> outputs;
    if (!text.trimmed().isEmpty()) {
        QStringList problems;
        outputs = listFromJsonString(text, &problems);
        if (!problems.isEmpty()) {
            for (const QString& p : problems)
                qWarning().noquote() << "Error loading output screens: " + p;
            prefs.setString(prefsBackupKey, text);
            prefs.sync();
        }
    }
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
