/*
 * Reads one profile record for a scanner and mode, and turns a failed read into a logged warning
 * and false.
 */
#include "imaging/DataTreeProfileReader.h"

#include "imaging/DataFolderReaders.h"
#include "imaging/DataLog.h"

bool ReadDataTreeProfile(std::string_view folder, std::string_view model, int mode,
                         std::span<std::uint8_t, 2443> record)
{
    const platform::Outcome read = ReadProfile(folder, model, mode, record);
    // An empty folder still answers false, but without a warning.
    if (!read && !folder.empty())
        qCWarning(lcDataTree, "no profile for scanner \"%.*s\", media %d: %s; the colours are the adjustments alone",
                  int(model.size()), model.data(), mode, read.Reason().c_str());
    return bool(read);
}
