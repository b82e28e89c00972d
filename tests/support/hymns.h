#pragma once

// Public-domain hymns with chord lines above the lyrics, written the way users type them, for the
// song text tests. A test that needs another shape (other headers, more verses) builds it from these.

#include <QString>

namespace orbek::test {

// Amazing Grace in G, its first verse under a bracketed header.
inline const QString kAmazingGraceVerse1 = QStringLiteral(R"([Verse 1]
G              C         G
Amazing grace, how sweet the sound
G                      D
That saved a wretch like me
G            G7         C        G
I once was lost, but now am found
G        D       G
Was blind, but now I see
)");

// Holy, Holy, Holy in Eb (flat chords), its first verse without a header.
inline const QString kHolyHolyHolyVerse1 = QStringLiteral(R"(Eb          Cm       Bb   Eb
Holy, holy, holy! Lord God Almighty!
Ab        Eb       Bb
Early in the morning our song shall rise to Thee;
Eb          Cm          Ab     Eb
Holy, holy, holy, merciful and mighty!
Ab      Eb       Bb7    Eb
God in three Persons, blessed Trinity!
)");

// It Is Well in C: sections of chords only (intro, instrumental) around a verse and a three-line refrain.
inline const QString kItIsWell = QStringLiteral(R"(Intro
C  F  C  G

Verse 1
C                 F        C
When peace like a river attendeth my way,
Am            D7         G
When sorrows like sea billows roll;
C              F           C
Whatever my lot, Thou hast taught me to say,
F          C     G7     C
It is well, it is well with my soul.

Refrain
G               C
It is well (it is well)
G7              C
With my soul (with my soul)
F          C     G7     C
It is well, it is well with my soul.

Instrumental
F  C  G  C
)");

} // namespace orbek::test
