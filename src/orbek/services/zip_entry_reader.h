#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

struct zip;

namespace orbek {

// Why an entry could not be read.
class ZipEntryError : public std::runtime_error
{
public:
    enum class Kind
    {
        damaged,       // libzip could not open or inflate it
        tooLarge,      // more than the entry may hold
        tooCompressed, // far more than its stored size explains: a zip bomb
    };
    ZipEntryError(Kind kind, const QString& message);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Inflates one archive entry in chunks and counts what actually comes out: the sizes in the
// headers are never trusted, and reading stops at the first chunk past a bound, so a bomb costs
// no more than the bound.
class ZipEntryReader
{
public:
    struct Bounds
    {
        qint64 maxBytes = 0;       // the most this entry may inflate to
        qint64 maxRatio = 0;       // inflated : stored, once past ratioAllowance
        qint64 ratioAllowance = 0; // inflated bytes any entry may have, however small it is stored
        qint64 archiveBytes = 0;   // the archive's real size: no entry is stored larger than that
    };
    using Sink = std::function<void(const char* data, qint64 size)>;

    // Feeds the entry's bytes to sink and returns their count. Throws ZipEntryError.
    static qint64 read(zip* archive, quint64 index, const Bounds& bounds, const Sink& sink);
};

} // namespace orbek
