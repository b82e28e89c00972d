#pragma once

#include "orbek/models/keynote_item.h"

#include <QString>

#include <vector>

namespace orbek {

// A folder of the keynote tree. "lineup" is the service's lineup folder (the only system folder,
// which cannot be deleted), "notes" the default notes folder.
struct KeynoteFolder
{
    QString id;
    QString name;
    std::vector<KeynoteItem> items;
    bool expanded = true;
    bool isSystem = false;
    // Keys of the stored folder object that this program does not know; written back after the known keys.
    Json extras = Json::object();

    KeynoteFolder() = default;
    KeynoteFolder(QString id, QString name, std::vector<KeynoteItem> items = {}, bool expanded = true,
                  bool isSystem = false);

    bool operator==(const KeynoteFolder&) const = default;
};

} // namespace orbek
