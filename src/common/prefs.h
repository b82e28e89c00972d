#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace orbek {

// The per-user preference store. Every service reads and writes its own keys through this
// wrapper; tests construct one over a temporary file instead of using instance().
class Prefs
{
public:
    explicit Prefs(const QString& filePath);

    static Prefs& instance();

    QString filePath() const;

    bool contains(const QString& key) const;
    void remove(const QString& key);

    QString getString(const QString& key, const QString& fallback = {}) const;
    int getInt(const QString& key, int fallback = 0) const;
    double getDouble(const QString& key, double fallback = 0.0) const;
    bool getBool(const QString& key, bool fallback = false) const;

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, int value);
    void setDouble(const QString& key, double value);
    void setBool(const QString& key, bool value);

    // Writes pending changes to disk.
    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace orbek
