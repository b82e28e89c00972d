#include "orbek/utils/bible_export_reader.h"

#include "common/log_categories.h"
#include "orbek/utils/bible_text.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QHash>

#include <functional>

namespace orbek {

namespace {

BibleVersion* resolve(const BibleData& data, const QString& key)
{
    for (const auto& version : data.versions) {
        if (version->abbreviation == key)
            return version.get();
    }
    // Looser rules one after the other, so "NLTS" finds "NLTSE" before "NLT".
    const std::function<bool(const QString&)> rules[] = {
        [&](const QString& abbreviation) { return abbreviation.startsWith(key); },
        [&](const QString& abbreviation) { return key.startsWith(abbreviation); },
        [&](const QString& abbreviation) { return abbreviation.contains(key); },
    };
    for (const auto& rule : rules) {
        for (const auto& version : data.versions) {
            if (rule(version->abbreviation.trimmed()))
                return version.get();
        }
    }
    return nullptr;
}

} // namespace

qsizetype BibleExportReader::join(BibleData& data, QList<BibleVerse> verses, qsizetype* unmatched)
{
    QHash<QString, BibleVersion*> resolved;
    qsizetype matched = 0;
    qsizetype dropped = 0;
    for (BibleVerse& verse : verses) {
        const QString key = verse.bibleId.trimmed();
        auto it = resolved.find(key);
        if (it == resolved.end())
            it = resolved.insert(key, resolve(data, key));
        if (*it) {
            (*it)->verses.append(std::move(verse));
            ++matched;
        } else {
            ++dropped;
        }
    }
    if (unmatched)
        *unmatched = dropped;
    return matched;
}

BibleData BibleExportReader::parse(const QByteArray& utf8)
{
    const QByteArray text = repairBibleText(utf8);
    if (jsonNestsDeeperThan(text, kMaxNesting))
        throw BibleDataError("the Bible export nests deeper than " + std::to_string(kMaxNesting) + " levels");
    const Json root = Json::parse(text.constData(), text.constData() + text.size());
    if (!root.is_object())
        throw JsonTypeError("Bible export", "an object", root);

    BibleData data = BibleData::fromJson(root);
    for (const auto& version : data.versions) {
        version->name = decodeHtmlEntities(version->name);
        if (version->copyright)
            version->copyright->text = decodeHtmlEntities(version->copyright->text);
    }

    const Json* list = nullptr;
    if (root.contains("verses"))
        list = json::findArray(root, "verses");
    else if (root.contains("data"))
        list = json::findArray(root, "data");
    if (!list)
        return data;

    QList<BibleVerse> verses;
    verses.reserve(static_cast<qsizetype>(list->size()));
    for (const Json& entry : *list) {
        BibleVerse verse = BibleVerse::fromJson(entry);
        verse.bookName = decodeHtmlEntities(verse.bookName);
        verse.text = decodeHtmlEntities(verse.text);
        verses.append(std::move(verse));
    }
    qsizetype unmatched = 0;
    const qsizetype matched = join(data, std::move(verses), &unmatched);
    qCInfo(lcBible).noquote() << QStringLiteral("Matched %1 verses. Unmatched: %2").arg(matched).arg(unmatched);
    return data;
}

} // namespace orbek
