#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

namespace orbek {

class Prefs;

// The user's own font files and the default family of new text. Font files live in
// Documents/Zephv2/fonts; each registers under its file name without extension (Montserrat-Bold.ttf
// gives "Montserrat-Bold"), whatever family the file itself names. Every window process has its
// own instance and calls init() once; preferences and the fonts folder are shared.
//
// Files are read and copied on a worker thread; fonts are registered on this (the GUI) thread.
// Futures finish through this thread's event loop: continue with QFuture::then, never block on them.
class CustomFontService : public QObject
{
    Q_OBJECT
public:
    // Tests pass their own prefs and folder; the program uses instance().
    CustomFontService(Prefs& prefs, QString fontsDir, QObject* parent = nullptr);

    static CustomFontService& instance();
    // Documents/Zephv2/fonts.
    static QString defaultFontsDir();
    // The fourteen families always offered, in their fixed order.
    static const QStringList& builtInFamilies();
    // The family a font file registers under: its name without folder and extension.
    static QString familyOfFile(const QString& fileName);

    const QString& fontsDir() const { return m_fontsDir; }
    const QString& defaultFontFamily() const { return m_defaultFontFamily; }
    // Custom families registered in this process, in order of registration, each once.
    const QStringList& loadedFamilies() const { return m_loadedFamilies; }
    bool initialized() const { return m_initialized; }
    // The built-in families and the loaded ones, each once, sorted by code unit.
    QStringList availableFontFamilies() const;

    // Reads "custom_default_font" and registers every file listed in "custom_font_files" that exists
    // in the fonts folder; a file that fails is logged and skipped. Never fails, does not notify.
    // Runs once per process: later calls give the first call's future.
    QFuture<void> init();

    // Copies the given .ttf/.otf files into the fonts folder and registers them; gives the family of
    // each file in the given order. A file whose name is already in the folder is not copied: the
    // one in the folder is registered instead. Afterwards "custom_font_files" lists the folder's font
    // files. A file that cannot be read or registered fails the import with DocumentError; the files
    // before it are kept, copied and listed. Does not notify (fontsLoaded() tells about new families).
    QFuture<QStringList> importFontFiles(const QStringList& files);

    // Stores the default family (a blank name is ignored), also as the default of new elements, and
    // notifies.
    void setDefaultFont(const QString& family);

signals:
    void changed();
    void defaultFontChanged(const QString& family);
    // Fonts were registered by init() or an import: text drawn before may now look different.
    void fontsLoaded(const QStringList& families);

private:
    // Registers font bytes under `family`; gives an error text, or empty on success.
    QString registerFont(const QString& family, const QByteArray& bytes);
    void addLoaded(const QString& family);

    Prefs& m_prefs;
    QString m_fontsDir;
    QString m_defaultFontFamily;
    QStringList m_loadedFamilies;
    bool m_initialized = false;
    QFuture<void> m_initDone;
};

} // namespace orbek
