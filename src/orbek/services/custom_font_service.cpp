/*
 * Makes font files from a folder usable under their file names, remembers them in the preferences
 * and keeps the default family. At startup init() reads the listed files on a worker thread and
 * registers them on the service's own thread; an import adds checking, copying and storing the new
 * list. Workers receive copies or a shared job and leave the service's members alone, so the
 * loaded families and preferences are used without a lock. Both paths register through
 * registerFont and announce their successes together in one fontsLoaded signal.
 */
#include "orbek/services/custom_font_service.h"

#include "common/app_paths.h"
#include "common/log_categories.h"
#include "common/prefs.h"
#include "orbek/models/default_font.h"
#include "orbek/services/document_error.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace orbek {

namespace {

const char* const kFilesKey = "custom_font_files";
const char* const kDefaultKey = "custom_default_font";

// Looks at the name alone, ignoring case, so "Hymn.TTF" passes. Whether the content is a font is
// found out in registerFont.
bool isFontFileName(const QString& name)
{
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".ttf")) || lower.endsWith(QLatin1String(".otf"));
}

// A name from the preference must stay a file of the fonts folder.
bool isPlainFileName(const QString& name)
{
    // Both separators are refused on every platform, so "../x.ttf" and "..\x.ttf" cannot lead out
    // of the folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Carries one file from init()'s worker to the service's thread, with either its bytes or the
// reason to log.
struct FontBytes
{
    QString fileName;
    QByteArray bytes;
    QString error; // reading failed
};

// Writes error only on failure, so callers pass an empty string and test it afterwards. After a
// failed read the returned bytes may be incomplete and must not be used.
QByteArray readWhole(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        *error = file.errorString();
    return bytes;
}

// The folder's font files, in name order: what "custom_font_files" stores.
QStringList fontFilesIn(const QString& dir)
{
    QStringList names;
    // A folder that does not exist yields an empty list.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (isFontFileName(info.fileName()))
            names.append(info.fileName());
    }
    return names;
}

// One picked file on its way through an import.
struct PickedFont
{
    QString source;
    QString target;
    QString family;
    bool targetExisted = false;
    QByteArray bytes; // of the target when it existed, else of the source
};

// The state of one import, passed from stage to stage. Fonts at indexes below usable have
// succeeded so far; later stages work on those alone, and usable never grows once the stages run.
struct ImportJob
{
    QString dir;
    QList<PickedFont> fonts;
    qsizetype usable = 0; // fonts before the first failure
    QString errorMessage; // the first failure, when there was one
    QString errorPath;
    QStringList folderFiles;

    // Keeps the first message but the lowest index. If registering font 2 of three fails, usable
    // is 2; if copying font 0 then fails too, usable drops to 0 and the registration error is
    // still the one reported.
    void fail(qsizetype at, const QString& message, const QString& path)
    {
        usable = std::min(usable, at);
        if (errorMessage.isEmpty()) {
            errorMessage = message;
            errorPath = path;
        }
    }
};

} // namespace

// Reads no preference yet: the default family is the initial one until init() runs.
CustomFontService::CustomFontService(Prefs& prefs, QString fontsDir, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_fontsDir(std::move(fontsDir)),
      m_defaultFontFamily(QString::fromLatin1(DefaultFont::initialFamily))
{
}

CustomFontService& CustomFontService::instance()
{
    static CustomFontService service(Prefs::instance(), defaultFontsDir());
    return service;
}

QString CustomFontService::defaultFontsDir()
{
    return AppPaths::documentsDir() + QStringLiteral("/Zephv2/fonts");
}

const QStringList& CustomFontService::builtInFamilies()
{
    static const QStringList families = {
        "Segoe UI",         "Arial",
        "Times New Roman",  "Verdana",
        "Tahoma",           "Trebuchet MS",
        "Georgia",          "Calibri",
        "Cambria",          "Impact",
        "Comic Sans MS",    "Roboto",
        "Roboto Condensed", "Roboto Condensed-Black",
    };
    return families;
}

// Cuts only the last suffix, so "Roboto.Bold.ttf" gives the family "Roboto.Bold".
QString CustomFontService::familyOfFile(const QString& fileName)
{
    return QFileInfo(fileName).completeBaseName();
}

// A custom font named like a built-in family appears once. The sort compares character codes, so
// "Zeta" comes before "alpha".
QStringList CustomFontService::availableFontFamilies() const
{
    QStringList families = builtInFamilies() + m_loadedFamilies;
    families.removeDuplicates();
    std::sort(families.begin(), families.end());
    return families;
}

void CustomFontService::addLoaded(const QString& family)
{
    if (!m_loadedFamilies.contains(family))
        m_loadedFamilies.append(family);
}

// Returns an empty string on success and otherwise the reason. It leaves m_loadedFamilies alone;
// callers add the family once this has succeeded.
QString CustomFontService::registerFont(const QString& family, const QByteArray& bytes)
{
    // The font database needs a QGuiApplication, so a program with only a QCoreApplication gets an
    // error here.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QStringLiteral("fonts can only be registered in a GUI application");
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    if (id < 0)
        return QStringLiteral("not a usable font file");
    // For a file "Chords.ttf" whose inner family is "Chords Sans", a request for "Chords" is
    // directed to "Chords Sans". No substitution is needed when the file contains a family of its
    // own name.
    const QStringList real = QFontDatabase::applicationFontFamilies(id);
    if (real.isEmpty())
        return QStringLiteral("the font names no family");
    // The font knows itself by the family inside the file; text asks for the file's name.
    if (!real.contains(family))
        QFont::insertSubstitution(family, real.first());
    return {};
}

// Later calls return the future of the first, so the fonts are loaded once. The default family is
// set before this returns, while the files may still be loading.
QFuture<void> CustomFontService::init()
{
    if (m_initialized)
        return m_initDone;
    m_initialized = true;

    const QString stored = m_prefs.getString(kDefaultKey).trimmed();
    m_defaultFontFamily = stored.isEmpty() ? QString::fromLatin1(DefaultFont::initialFamily) : stored;
    DefaultFont::setFamily(m_defaultFontFamily);

    const QStringList names = m_prefs.getString(kFilesKey).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (names.isEmpty()) {
        m_initDone = QtFuture::makeReadyFuture();
        return m_initDone;
    }

    // The lambda captures the folder and names by value and not the service, because it runs on a
    // pool thread.
    QFuture<QList<FontBytes>> reading = QtConcurrent::run([dir = m_fontsDir, names] {
        QList<FontBytes> fonts;
        QDir().mkpath(dir);
        for (const QString& name : names) {
            if (!isPlainFileName(name)) {
                // The refused name travels on as an entry with an error, so it is logged with the
                // other failures below.
                fonts.append({name, {}, QStringLiteral("not a file name of the fonts folder")});
                continue;
            }
            const QString path = QDir(dir).filePath(name);
            if (!QFileInfo(path).isFile())
                continue; // listed but gone: skipped quietly
            FontBytes font{name, {}, {}};
            font.bytes = readWhole(path, &font.error);
            fonts.append(font);
        }
        return fonts;
    });
    // Passing this as context brings the continuation back to the service's thread, where
    // m_loadedFamilies may be changed. A font that fails is logged and skipped, and the rest still
    // load.
    m_initDone = reading.then(this, [this](const QList<FontBytes>& fonts) {
        QStringList registered;
        for (const FontBytes& font : fonts) {
            const QString family = familyOfFile(font.fileName);
            const QString error = font.error.isEmpty() ? registerFont(family, font.bytes) : font.error;
            if (!error.isEmpty()) {
                qCWarning(lcLocalStore).noquote()
                    << "[CustomFontService] Failed to load custom font " + font.fileName + ": " + error;
                continue;
            }
            addLoaded(family);
            registered.append(family);
        }
        if (!registered.isEmpty())
            emit fontsLoaded(registered);
    });
    return m_initDone;
}

// The future gives the imported families, or throws DocumentError for the first failure. An error
// does not undo the fonts before it: they stay imported, are stored and are announced.
QFuture<QStringList> CustomFontService::importFontFiles(const QStringList& files)
{
    if (files.isEmpty())
        return QtFuture::makeReadyFuture(QStringList());

    auto prepare = [dir = m_fontsDir, files] {
        auto job = std::make_shared<ImportJob>();
        job->dir = dir;
        for (const QString& source : files) {
            const QString name = QFileInfo(source).fileName();
            job->fonts.append({source, QDir(dir).filePath(name), familyOfFile(name), false, {}});
        }
        job->usable = job->fonts.size();
        // All names are checked before any file is read. One wrong suffix sets usable to 0, so the
        // entire selection is rejected.
        for (qsizetype i = 0; i < job->fonts.size(); ++i) {
            if (!isFontFileName(job->fonts.at(i).source)) {
                job->fail(0, QStringLiteral("Only .ttf and .otf font files can be imported"), job->fonts.at(i).source);
                return job;
            }
        }
        if (!QDir().mkpath(dir)) {
            job->fail(0, QStringLiteral("Could not create the fonts folder"), dir);
            return job;
        }
        for (qsizetype i = 0; i < job->fonts.size(); ++i) {
            PickedFont& font = job->fonts[i];
            // An existing file of that name is never replaced; it is the one that gets registered.
            font.targetExisted = QFileInfo::exists(font.target);
            const QString from = font.targetExisted ? font.target : font.source;
            QString error;
            font.bytes = readWhole(from, &error);
            // Fonts before this one keep their bytes and go on to be registered; this one and
            // those after it are left out.
            if (!error.isEmpty()) {
                job->fail(i, QStringLiteral("Could not read the font file (%1)").arg(error), from);
                break;
            }
        }
        return job;
    };

    // Runs on the service's thread, and before copying, so that a file the font database refuses
    // is never copied into the folder.
    auto registerAll = [this](std::shared_ptr<ImportJob> job) {
        for (qsizetype i = 0; i < job->usable; ++i) {
            PickedFont& font = job->fonts[i];
            const QString error = registerFont(font.family, font.bytes);
            if (!error.isEmpty()) {
                job->fail(i, QStringLiteral("Could not load the font (%1)").arg(error), font.source);
                break;
            }
            // The copy stage works from the paths, so the bytes need not be held any longer.
            font.bytes.clear();
            addLoaded(font.family);
        }
        return job;
    };

    auto copyAll = [](std::shared_ptr<ImportJob> job) {
        for (qsizetype i = 0; i < job->usable; ++i) {
            const PickedFont& font = job->fonts.at(i);
            if (font.targetExisted)
                continue;
            // QFile::copy never overwrites, and writes through a temporary file in the folder.
            QFile source(font.source);
            // A copy that fails because the target has appeared in the meantime counts as done,
            // and that file is kept.
            if (!source.copy(font.target) && !QFileInfo::exists(font.target)) {
                job->fail(i, QStringLiteral("Could not copy the font file (%1)").arg(source.errorString()),
                          font.source);
                break;
            }
        }
        // Listed after copying and from the folder itself, so the preference also takes in fonts
        // that were there before and not picked. The next init() loads those too.
        job->folderFiles = fontFilesIn(job->dir);
        return job;
    };

    auto finish = [this](std::shared_ptr<ImportJob> job) {
        // The stored list is left untouched when no font came through. Storing and announcing come
        // before the throw: with three files and the third unreadable, two families are stored and
        // announced, then the error for the third is thrown.
        if (job->usable > 0)
            m_prefs.setString(kFilesKey, job->folderFiles.join(QLatin1Char(',')));
        QStringList families;
        for (qsizetype i = 0; i < job->usable; ++i)
            families.append(job->fonts.at(i).family);
        if (!families.isEmpty())
            emit fontsLoaded(families);
        if (!job->errorMessage.isEmpty())
            throw DocumentError(job->errorMessage, job->errorPath);
        return families;
    };

    // File work runs on the pool and the stages that touch the service run on its own thread.
    // Failures travel inside the job, so the stages after one still run, and finish alone turns
    // the error into an exception.
    return QtConcurrent::run(prepare)
        .then(this, registerAll)
        .then(QThreadPool::globalInstance(), copyAll)
        .then(this, finish);
}

// A blank name is ignored, and any other is accepted without checking that the family is
// available. The member, the preference and DefaultFont are updated before the signals, so
// receivers read the new family. Choosing the current family again still emits both signals.
void CustomFontService::setDefaultFont(const QString& family)
{
    const QString name = family.trimmed();
    if (name.isEmpty())
        return;
    m_defaultFontFamily = name;
    m_prefs.setString(kDefaultKey, name);
    DefaultFont::setFamily(name);
    emit defaultFontChanged(name);
    emit changed();
}

} // namespace orbek
