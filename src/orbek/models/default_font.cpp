/*
 * Keeps one process-wide font family behind a mutex, created with the initial family on first use;
 * readers get their own copy, made under the lock.
 */
#include "orbek/models/default_font.h"

#include <QMutex>
#include <QMutexLocker>

namespace orbek {

namespace {

struct State
{
    QMutex mutex;
    QString family = QString::fromLatin1(DefaultFont::initialFamily);
};

State& state()
{
    static State s;
    return s;
}

} // namespace

QString DefaultFont::family()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.family;
}

void DefaultFont::setFamily(const QString& family)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.family = family;
}

} // namespace orbek
