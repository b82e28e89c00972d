#pragma once

#include "common/log_categories.h"
#include "orbek/services/local_record_files.h"

#include <QDebug>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

namespace orbek::local_store {

// Orders for RecordStore::Options::order.
template <typename Record> bool byLowerCaseName(const Record& a, const Record& b)
{
    return a.name.toLower() < b.name.toLower();
}

template <typename Record> bool newestFirst(const Record& a, const Record& b)
{
    return a.updatedAt > b.updatedAt;
}

// The list side of a local library store, shared by the four stores: the records in the store's
// order, kept on the owner's thread and changed only once the file step behind the change has
// succeeded, so a failed write leaves list and disk agreeing. The owner is the store's QObject:
// continuations run on its thread and die with it, and `changed` emits its signal.
template <typename Record> class RecordStore
{
public:
    struct Options
    {
        QString kind;                                          // names the record in messages ("album")
        bool (*order)(const Record&, const Record&) = nullptr; // the list's order; ties keep their places
        bool newFirst = false;       // a record not listed yet goes first before sorting, else last
        bool reportsLoading = false; // init() emits a change when it starts, with isLoading() true
    };

    RecordStore(QObject* owner, QString folder, Options options, std::function<void()> changed)
        : m_owner(owner), m_options(std::move(options)), m_changed(std::move(changed)),
          m_files(std::move(folder), m_options.kind)
    {
    }
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    const QList<Record>& records() const { return m_records; }
    // The folder once init() has prepared it, else empty.
    const QString& dir() const { return m_dir; }
    bool isLoading() const { return m_isLoading; }
    RecordFiles<Record>& files() { return m_files; }

    // Creates the folder and loads the records, then hands the folder's record files to `loaded`.
    // Never fails: a failure is logged and leaves the list empty.
    QFuture<void> init(std::function<void(const QStringList& files)> loaded = {})
    {
        if (m_options.reportsLoading) {
            m_isLoading = true;
            m_changed();
        }
        return m_files.prepareAndLoad().then(m_owner, [this, loaded](QFuture<FolderContents<Record>> loading) {
            try {
                FolderContents<Record> contents = loading.result();
                m_records = std::move(contents.records);
                m_dir = m_files.folder();
                sort();
                if (loaded)
                    loaded(contents.files);
            } catch (const std::exception& e) {
                qCWarning(lcLocalStore).noquote()
                    << QStringLiteral("[LocalRecordStore] Error loading local %1s: ").arg(m_options.kind) +
                           QString::fromUtf8(e.what());
                m_records.clear();
            }
            m_isLoading = false;
            m_changed();
        });
    }

    std::optional<Record> byId(const QString& id) const
    {
        const qsizetype i = indexOf(id);
        if (i < 0)
            return std::nullopt;
        return m_records.at(i);
    }

    // Writes the record's file (deleting its previous file when the name changed), then replaces the
    // entry with the same id, or adds the record when there is none.
    QFuture<void> put(const Record& record)
    {
        return m_files.write(record).then(m_owner, [this, record] {
            // Looked up now, not before the write: the list may have changed meanwhile.
            const qsizetype i = indexOf(record.id);
            if (i >= 0)
                m_records[i] = record;
            else if (m_options.newFirst)
                m_records.prepend(record);
            else
                m_records.append(record);
            sort();
            m_changed();
        });
    }

    // Writes a record made just now and lists it first, without sorting.
    QFuture<Record> addFirst(const Record& record)
    {
        return m_files.write(record).then(m_owner, [this, record] {
            m_records.prepend(record);
            m_changed();
            return record;
        });
    }

    // Deletes the record's file, then its entry. An unknown id does nothing.
    QFuture<void> remove(const QString& id)
    {
        const qsizetype i = indexOf(id);
        if (i < 0)
            return QtFuture::makeReadyFuture();
        return m_files.remove(m_records.at(i)).then(m_owner, [this, id] {
            const qsizetype at = indexOf(id);
            if (at >= 0)
                m_records.removeAt(at);
            m_changed();
        });
    }

    // Lists the records read again from the folder.
    void reset(QList<Record> records)
    {
        m_records = std::move(records);
        sort();
        m_changed();
    }

private:
    void sort() { std::stable_sort(m_records.begin(), m_records.end(), m_options.order); }

    qsizetype indexOf(const QString& id) const
    {
        for (qsizetype i = 0; i < m_records.size(); ++i) {
            if (m_records.at(i).id == id)
                return i;
        }
        return -1;
    }

    QObject* m_owner;
    Options m_options;
    std::function<void()> m_changed;
    QList<Record> m_records;
    QString m_dir;
    bool m_isLoading = false;
    RecordFiles<Record> m_files; // last: waits for running file steps before the rest goes
};

} // namespace orbek::local_store
