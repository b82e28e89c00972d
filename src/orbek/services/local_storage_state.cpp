/*
 * Shows the documents folder as a tree and carries out the user's file operations in it. Each
 * operation becomes a step that runs on a pool with a single thread, where it checks its paths,
 * touches the disk and reports failure by throwing DocumentError. runStep then brings the outcome
 * back to the object's thread and, if the disk may have changed, reloads the tree before the
 * caller's future finishes. The steps work on copies of the root and arguments; the tree and the
 * load counter are changed only on the object's thread.
 */
#include "orbek/services/local_storage_state.h"

#include "common/app_paths.h"
#include "common/log_categories.h"
#include "orbek/services/zp_file_service.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbek {

namespace {

// The local library keeps its own folders in the same root; they are not documents.
const QSet<QString> kLibraryFolders = {"Songs", "Albums", "Artists", "Setlists"};

// Converts to the file system's encoding for the system calls. The callers' constData() pointers
// stay valid because the temporary lives until the end of the full expression.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What is at a path, without following a link there.
enum class Kind
{
    missing,
    link,
    directory,
    file,  // a regular file
    other, // a pipe, socket or device
};

// Device and inode together identify an entry whatever name led to it; they mean something only
// when kind is not missing.
struct Entry
{
    Kind kind = Kind::missing;
    dev_t device = 0;
    ino_t inode = 0;
};

Entry entryAt(const QString& path)
{
    // lstat describes a link itself, where stat would describe its target. Any failure of the call
    // is reported as missing.
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0)
        return {};
    Entry e;
    e.device = st.st_dev;
    e.inode = st.st_ino;
    if (S_ISLNK(st.st_mode))
        e.kind = Kind::link;
    else if (S_ISDIR(st.st_mode))
        e.kind = Kind::directory;
    else if (S_ISREG(st.st_mode))
        e.kind = Kind::file;
    else
        e.kind = Kind::other;
    return e;
}

// Makes the path absolute and resolves "." and ".." and doubled slashes in the text alone, so
// "/docs/a/../b/" becomes "/docs/b". Links are not resolved; insideRoot looks for them separately.
QString clean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString parentOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Checks that a path given from outside lies inside the root and that no folder on the way from
// the root to it is a link, so an operation never reaches outside the root. The entry itself may be
// a link when the operation acts on the link. Gives the cleaned path.
QString insideRoot(const QString& root, const QString& path, bool rootAllowed, bool linkAllowedAtEnd)
{
    // Both sides are cleaned first, so that ".." cannot get past the prefix comparison below.
    const QString cleanRoot = clean(root);
    const QString p = clean(path);
    if (p == cleanRoot) {
        if (!rootAllowed)
            throw DocumentError(QStringLiteral("The documents folder itself cannot be changed"), p);
        return p;
    }
    // The slash matters: with the root "/docs", the path "/docs2/x" shares the bare prefix but
    // lies outside.
    if (!p.startsWith(cleanRoot + QLatin1Char('/')))
        throw DocumentError(QStringLiteral("The path lies outside the documents folder"), p);

    // For "/docs/a/b.zps" under "/docs" the loop looks at "/docs/a" and then "/docs/a/b.zps". The
    // root itself is not looked at, so it may be a link.
    const QStringList parts = p.mid(cleanRoot.size() + 1).split(QLatin1Char('/'));
    QString current = cleanRoot;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        current += QLatin1Char('/') + parts.at(i);
        const Kind kind = entryAt(current).kind;
        // Nothing can exist below a missing entry, so no link can follow. Whether the entry has to
        // exist is for the caller to check.
        if (kind == Kind::missing)
            break;
        // Renaming, moving and deleting act on the link itself and allow one at the end; a folder
        // that receives something may not be a link.
        const bool last = i == parts.size() - 1;
        if (kind == Kind::link && !(last && linkAllowedAtEnd))
            throw DocumentError(QStringLiteral("The path leads through a link"), p);
    }
    return p;
}

// rename() that never replaces an existing entry.
void renameNoReplace(const QString& from, const QString& to)
{
    // Both entries are read before the rename, because afterwards the source could no longer be
    // compared with the target.
    const Entry source = entryAt(from);
    const Entry target = entryAt(to);
    // On a case-insensitive file system "a.zps" and "A.zps" are one entry: a rename of case only.
    const bool sameEntry =
        target.kind != Kind::missing && target.device == source.device && target.inode == source.inode;
    if (target.kind != Kind::missing && !sameEntry)
        throw DocumentError(QStringLiteral("An entry of that name already exists"), to);
#ifdef RENAME_NOREPLACE
    // The kernel checks the target and renames in one step, so an entry that appears after the
    // check above is not replaced either. A change of case skips this, since the flag would refuse
    // it with EEXIST.
    if (!sameEntry) {
        if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
            return;
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        if (error == EEXIST)
            throw DocumentError(QStringLiteral("An entry of that name already exists"), to);
        // File systems without the flag fall through to the checked rename below.
        if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
            throw DocumentError(QStringLiteral("Could not move %1 (%2)").arg(from, errnoText(error)), to,
                                QStringLiteral("Could not move it (%1)").arg(errnoText(error)));
    }
#endif
    // Reached for a change of case, when the flag is not defined, or when the file system or
    // kernel rejects it.
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        const QString reason = errnoText(errno);
        throw DocumentError(QStringLiteral("Could not move %1 (%2)").arg(from, reason), to,
                            QStringLiteral("Could not move it (%1)").arg(reason));
    }
}

// Deletes a folder's contents and the folder, depth first. Links are deleted as links, never
// followed. Stops at the first entry that cannot be deleted.
void removeTree(const QString& dir)
{
    // Hidden and System bring in dot files, pipes and broken links; any entry left out here would
    // make the final rmdir fail.
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        const QString path = dir + QLatin1Char('/') + name;
        // Only a real folder is descended into; a link to a folder has the kind link and is
        // unlinked. ENOENT counts as success here and below, since the entry is gone as wanted.
        if (entryAt(path).kind == Kind::directory) {
            removeTree(path);
        } else if (::unlink(native(path).constData()) != 0 && errno != ENOENT) {
            throw DocumentError(QStringLiteral("Could not delete (%1)").arg(errnoText(errno)), path);
        }
    }
    if (::rmdir(native(dir).constData()) != 0 && errno != ENOENT)
        throw DocumentError(QStringLiteral("Could not delete the folder (%1)").arg(errnoText(errno)), dir);
}

// --- listing ---------------------------------------------------------------------------------

using Visited = QSet<QPair<quint64, quint64>>; // device, inode of the folders on the current branch

// Builds the tree node for anything that is not a folder. Each early return still gives a node
// with path and name, so the entry is listed without its summary.
FileSystemNode fileNode(const QString& path, const QString& name, Kind kind)
{
    FileSystemNode node;
    node.path = path;
    node.name = name;
    // Only a regular file is opened: a pipe named like a document would block the read.
    if (kind == Kind::link) {
        // QFileInfo follows the link, so a link to a regular file is read like the file, while a
        // broken link or one to a folder or pipe keeps the bare node.
        const QFileInfo target(path);
        if (!target.isFile())
            return node;
    } else if (kind != Kind::file) {
        return node;
    }
    // Files without a document extension are listed but not opened.
    if (FileSystemNode::documentExtension(name).isEmpty())
        return node;

    const QDateTime modified = QFileInfo(path).lastModified();
    try {
        const ZpFileData data = ZpFileService::readSync(path);
        const FileSystemNode::Summary summary = FileSystemNode::summarize(data.payload, modified);
        node.scheduledDate = summary.scheduledDate;
        node.itemCount = summary.itemCount;
    } catch (const std::exception&) {
        // Listed all the same, without date and count.
    }
    return node;
}

// Lists one folder and, by recursion, those below it. visited is shared by the whole recursion but
// holds just the folders from the root down to the current one.
QList<FileSystemNode> listFolder(const QString& dir, Visited& visited)
{
    QList<FileSystemNode> nodes;
    const Entry self = entryAt(dir);
    if (self.kind != Kind::directory)
        return nodes;
    // Folders are never reached through links, but a bind mount can still lead back up the branch.
    const QPair<quint64, quint64> key{quint64(self.device), quint64(self.inode)};
    // A folder that is already its own ancestor gets no children, which ends the recursion.
    if (visited.contains(key))
        return nodes;
    visited.insert(key);

    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        const QString path = dir + QLatin1Char('/') + name;
        // Read without following links, so a linked folder is listed as a plain entry and not
        // entered. An entry that vanished since the names were read is missing and is left out.
        const Kind kind = entryAt(path).kind;
        if (kind == Kind::directory) {
            if (kLibraryFolders.contains(name))
                continue;
            FileSystemNode node;
            node.path = path;
            node.name = name;
            node.isDirectory = true;
            node.children = listFolder(path, visited);
            nodes.append(std::move(node));
        } else if (kind != Kind::missing) {
            nodes.append(fileNode(path, name, kind));
        }
    }
    // Taken out again so that the same folder may still be listed on another branch.
    visited.remove(key);

    // Folders come first, then names without regard to case. The exact name settles ties, as
    // std::sort keeps no order among equals: a folder "b" comes before "A.zps", and that before
    // "a.zps".
    std::sort(nodes.begin(), nodes.end(), [](const FileSystemNode& a, const FileSystemNode& b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        const QString la = a.name.toLower();
        const QString lb = b.name.toLower();
        if (la != lb)
            return la < lb;
        return a.name < b.name;
    });
    return nodes;
}

QList<FileSystemNode> listRoot(const QString& root)
{
    // mkpath also succeeds when the folder exists, so the first load on a new system gives an
    // empty tree and not an error.
    if (!QDir().mkpath(root))
        throw DocumentError(QStringLiteral("Could not create the documents folder"), root);
    Visited visited;
    return listFolder(clean(root), visited);
}

// Turns the reason into an exception, which is how a step reports failure.
void checkName(const QString& name)
{
    const QString reason = LocalStorageState::invalidNameReason(name);
    if (!reason.isEmpty())
        throw DocumentError(reason, name);
}

} // namespace

LocalStorageState::LocalStorageState(QString root, QObject* parent) : QObject(parent), m_root(clean(root))
{
    // One thread runs the steps and listings one at a time in the order asked for, so no other
    // step of this object comes between a step's checks and its change.
    m_pool.setMaxThreadCount(1);
}

LocalStorageState::~LocalStorageState()
{
    // Steps already queued are run to their end, not dropped.
    m_pool.waitForDone();
}

LocalStorageState& LocalStorageState::instance()
{
    static LocalStorageState state(AppPaths::documentsRoot());
    return state;
}

// An empty result means the name is valid; otherwise it is the message to show.
QString LocalStorageState::invalidNameReason(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("The name is empty");
    // Only these two exact names are refused, because they mean the folder itself and its parent;
    // names that merely contain dots pass.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("The name is not allowed");
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("The name must not contain / or \\");
        // The ASCII control range and DEL; a tab, 0x09, is refused, while a space, 0x20, passes.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("The name must not contain control characters");
    }
    return {};
}

QFuture<void> LocalStorageState::load()
{
    // A counter and not a flag, because loads can overlap: two quick calls count 1, 2, then 1, 0.
    // The signal goes out at the start too, so that listeners can show the loading state.
    ++m_pendingLoads;
    emit changed();
    QFuture<QList<FileSystemNode>> listing = QtConcurrent::run(&m_pool, [root = m_root] { return listRoot(root); });
    // Takes the future itself, so that result() throws a listing's failure inside the try. It is
    // logged there and the tree is emptied, and the future returned by load() does not fail.
    return listing.then(this, [this](QFuture<QList<FileSystemNode>> done) {
        try {
            m_nodes = done.result();
            // Set only after a successful listing; a failed one leaves the earlier value.
            m_rootPath = m_root;
        } catch (const std::exception& e) {
            qCWarning(lcLocalStore).noquote()
                << "[LocalStorageState] Error loading local storage: " + QString::fromUtf8(e.what());
            m_nodes.clear();
        }
        // Loads run one after another; the last one to end clears the flag.
        --m_pendingLoads;
        emit changed();
    });
}

QFuture<void> LocalStorageState::init()
{
    return load();
}

// Runs a step on the pool and finishes the returned future on this object's thread. The future
// comes from a promise, because it must wait for the reload as well as the step: when a caller
// continues, the tree already shows the change.
QFuture<LocalStorageState::StepResult> LocalStorageState::runStep(std::function<StepResult()> step)
{
    // Shared because a QPromise cannot be copied, and both the step's continuation and the
    // reload's continuation hold it.
    auto promise = std::make_shared<QPromise<StepResult>>();
    promise->start();
    QFuture<StepResult> result = promise->future();
    QtConcurrent::run(&m_pool, std::move(step)).then(this, [this, promise](QFuture<StepResult> done) {
        StepResult outcome;
        try {
            outcome = done.result();
        } catch (...) {
            // No reload: the tree shows the state of the last load.
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        // The step found nothing to do, so the tree is still right and listing again would be
        // wasted.
        if (!outcome.reload) {
            promise->addResult(outcome);
            promise->finish();
            return;
        }
        // Since load() deals with its own errors, a failed listing does not turn a completed step
        // into a failed one.
        load().then(this, [promise, outcome] {
            promise->addResult(outcome);
            promise->finish();
        });
    });
    return result;
}

QFuture<void> LocalStorageState::createFolder(const QString& parentPath, const QString& name)
{
    return runStep([root = m_root, parentPath, name] {
               checkName(name);
               // The root is allowed as parent. A missing parent passes this check too, and mkpath
               // below then creates it along with the folder.
               const QString parent = insideRoot(root, parentPath, true, false);
               const QString path = parent + QLatin1Char('/') + name;
               const Kind kind = entryAt(path).kind;
               // An existing folder counts as success and needs no reload; any other entry of that
               // name is an error.
               if (kind == Kind::directory)
                   return StepResult{std::nullopt, false};
               if (kind != Kind::missing)
                   throw DocumentError(QStringLiteral("An entry of that name already exists"), path);
               if (!QDir().mkpath(path))
                   throw DocumentError(QStringLiteral("Could not create the folder"), path);
               return StepResult{path, true};
           })
        .then([](const StepResult&) {});
}

QFuture<QString> LocalStorageState::createService(const QString& folderPath)
{
    return createDocument(folderPath, false);
}

QFuture<QString> LocalStorageState::createNotes(const QString& folderPath)
{
    return createDocument(folderPath, true);
}

// Returns the path of the new document, which holds a title and an empty list of keynotes or
// items.
QFuture<QString> LocalStorageState::createDocument(const QString& folderPath, bool notes)
{
    return runStep([root = m_root, folderPath, notes] {
               const QString folder = insideRoot(root, folderPath, true, false);
               // Unlike in createFolder, the folder has to exist already.
               if (entryAt(folder).kind != Kind::directory)
                   throw DocumentError(QStringLiteral("The folder does not exist"), folder);
               const QString stem = notes ? QStringLiteral("New Notes") : QStringLiteral("New Service");
               const QString ext = notes ? QStringLiteral(".zpn") : QStringLiteral(".zps");
               // Tries "New Service.zps", then "New Service (1).zps", "New Service (2).zps" and so
               // on until a name is free.
               for (int n = 0;; ++n) {
                   const QString base = n == 0 ? stem : QStringLiteral("%1 (%2)").arg(stem).arg(n);
                   const QString path = folder + QLatin1Char('/') + base + ext;
                   if (entryAt(path).kind != Kind::missing)
                       continue;
                   // Claim the name first, so a file that appeared meanwhile is never written over.
                   QFile claim(path);
                   // NewOnly makes open() fail if the file exists. When something has appeared at
                   // the path, the next number is tried; any other cause is an error, which keeps
                   // the loop from running on without end.
                   if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                       if (entryAt(path).kind != Kind::missing)
                           continue;
                       throw DocumentError(
                           QStringLiteral("Could not create the document (%1)").arg(claim.errorString()), path);
                   }
                   claim.close();
                   Json payload = Json::object();
                   // The title is the file name without its extension, number included.
                   payload["title"] = base.toStdString();
                   payload[notes ? "keynotes" : "items"] = Json::array();
                   try {
                       ZpFileService::writeSync(path, ZpFileData(payload, notes ? "note" : "service"));
                   } catch (...) {
                       // Removes the claimed file, so that a failed write leaves no empty document
                       // behind.
                       QFile::remove(path);
                       throw;
                   }
                   return StepResult{path, true};
               }
           })
        .then([](const StepResult& r) { return r.path.value_or(QString()); });
}

QFuture<void> LocalStorageState::renameEntity(const QString& path, const QString& newName)
{
    // Outer spaces are dropped, and a name with nothing left means no change and no error.
    const QString name = newName.trimmed();
    if (name.isEmpty())
        return QtFuture::makeReadyFuture();
    return runStep([root = m_root, path, name] {
               checkName(name);
               // The root cannot be renamed, but a link can, as the rename acts on the link.
               const QString from = insideRoot(root, path, false, true);
               if (entryAt(from).kind == Kind::missing)
                   throw DocumentError(QStringLiteral("No such file or folder"), from);
               // The name is used whole: renaming "/docs/a/x.zps" to "y" gives "/docs/a/y", so the
               // caller supplies the extension.
               const QString to = parentOf(from) + QLatin1Char('/') + name;
               if (to != from)
                   renameNoReplace(from, to);
               return StepResult{to, true};
           })
        .then([](const StepResult&) {});
}

QFuture<std::optional<QString>> LocalStorageState::moveEntity(const QString& path, const QString& targetFolder)
{
    // Cleaned before the comparison below, so that a different spelling of the same folder is
    // still recognised.
    const QString from = clean(path);
    const QString folder = clean(targetFolder);
    const QString to = folder + QLatin1Char('/') + QFileInfo(from).fileName();
    // The entry is already in that folder: nothing runs, and the empty result tells the caller
    // that nothing moved.
    if (parentOf(from) == folder || to == from)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    return runStep([root = m_root, from, folder, to] {
               // Called for the checks alone, as both paths are already clean.
               insideRoot(root, from, false, true);
               insideRoot(root, folder, true, false);
               if (entryAt(from).kind == Kind::missing)
                   throw DocumentError(QStringLiteral("No such file or folder"), from);
               // Again the slash matters: "/docs/a" may not go into "/docs/a/b" but may go into
               // "/docs/ab".
               if (folder == from || folder.startsWith(from + QLatin1Char('/')))
                   throw DocumentError(QStringLiteral("A folder cannot be moved into itself"), folder);
               if (entryAt(folder).kind != Kind::directory)
                   throw DocumentError(QStringLiteral("The target folder does not exist"), folder);
               renameNoReplace(from, to);
               return StepResult{to, true};
           })
        .then([](const StepResult& r) { return r.path; });
}

QFuture<void> LocalStorageState::deleteEntity(const QString& path)
{
    return runStep([root = m_root, path] {
               const QString target = insideRoot(root, path, false, true);
               // A missing entry is already in the wanted state and is no error. Everything but a
               // folder is unlinked, so for a link only the link goes and its target stays.
               switch (entryAt(target).kind) {
               case Kind::missing:
                   break;
               case Kind::directory:
                   removeTree(target);
                   break;
               default:
                   if (::unlink(native(target).constData()) != 0 && errno != ENOENT)
                       throw DocumentError(QStringLiteral("Could not delete (%1)").arg(errnoText(errno)), target);
               }
               // Reloads even when the entry was missing, since the tree may still list it.
               return StepResult{std::nullopt, true};
           })
        .then([](const StepResult&) {});
}

} // namespace orbek
