/*
 * Wraps one QSettings ini file in typed getters and setters. Values read from the file come back
 * as text, so the getters convert them and give the fallback for a missing key; the number and
 * boolean getters do so for unreadable text too. QSettings writes changes out in its own time
 * unless sync() is called.
 */
#include "common/prefs.h"

#include "common/app_paths.h"

namespace orbek {

Prefs::Prefs(const QString& filePath) : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

Prefs& Prefs::instance()
{
    // The path is asked for once, at the first call, and later changes to it have no effect.
    static Prefs prefs(AppPaths::settingsFile());
    return prefs;
}

QString Prefs::filePath() const
{
    return m_settings->fileName();
}

bool Prefs::contains(const QString& key) const
{
    return m_settings->contains(key);
}

void Prefs::remove(const QString& key)
{
    m_settings->remove(key);
}

QString Prefs::getString(const QString& key, const QString& fallback) const
{
    const QVariant v = m_settings->value(key);
    // A stored empty text is valid and is returned, not replaced by the fallback.
    return v.isValid() ? v.toString() : fallback;
}

int Prefs::getInt(const QString& key, int fallback) const
{
    bool ok = false;
    const int v = m_settings->value(key).toInt(&ok);
    // A missing key also leaves ok false, so a stored 0 is told apart from no value.
    return ok ? v : fallback;
}

double Prefs::getDouble(const QString& key, double fallback) const
{
    bool ok = false;
    const double v = m_settings->value(key).toDouble(&ok);
    return ok ? v : fallback;
}

bool Prefs::getBool(const QString& key, bool fallback) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return fallback;
    // Ini files keep booleans as text; anything but a clear true/false keeps the default.
    const QString text = v.toString().trimmed().toLower();
    // A value set in this run may still be a real bool; toString() has made it "true" or "false"
    // by here.
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return fallback;
}

void Prefs::setString(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
}

void Prefs::setInt(const QString& key, int value)
{
    m_settings->setValue(key, value);
}

void Prefs::setDouble(const QString& key, double value)
{
    m_settings->setValue(key, value);
}

void Prefs::setBool(const QString& key, bool value)
{
    m_settings->setValue(key, value);
}

void Prefs::sync()
{
    m_settings->sync();
}

} // namespace orbek
