#pragma once

#include "orbek/models/zp_file_data.h"

#include <QByteArray>
#include <QString>

namespace orbek {

// Writes the document container: manifest, payload, configuration part, pictures, media and the
// carried-through entries, in that order, every one deflated. A save over an existing container
// copies each entry whose bytes did not change from the old file as it is stored, so only the
// payload and new or changed pictures are compressed again. Blocking file I/O; failures throw
// DocumentError.
class ZpFileWriter
{
public:
    struct Result
    {
        int copied = 0;     // entries taken from the old container as they were stored
        int compressed = 0; // entries deflated by this save
    };

    // Writes atomically: a temporary file beside the target is renamed over it once complete, so
    // the old file stays intact whatever fails. When copying from the old container fails (it
    // vanished or is damaged), every entry is written anew instead.
    // copyFrom names the container to copy unchanged entries from when it is not the target (a save
    // under a new name); entries the data lists as carried must be there.
    static Result write(const QString& path, const ZpFileData& data, const QString& copyFrom = {});
    // The archive bytes of a save with nothing to copy.
    static QByteArray encode(const ZpFileData& data);
};

} // namespace orbek
