/*
 * Turns a refused file operation into a StoreError carrying a Spanish sentence chosen by the kind
 * of failure, and details with the action, the path and the system's message.
 */
#include "StoreError.h"

#include <cerrno>

StoreError StoreError::FromSystem(std::string_view action, const std::filesystem::path& path, std::error_code error)
{
    std::string text = "No se han podido escribir los archivos de los perfiles";
    // EDQUOT is compared by number because std::errc has no name for an exceeded quota.
    if (error == std::errc::no_space_on_device || error.value() == EDQUOT)
        text += ": el disco está lleno. Libere espacio en el disco e inténtelo de nuevo.";
    else if (error == std::errc::read_only_file_system || error == std::errc::permission_denied
             || error == std::errc::operation_not_permitted)
        text += ": la carpeta de los perfiles es de solo lectura o no tiene permiso para cambiarla. Pida permiso "
                "de escritura para la carpeta del programa e inténtelo de nuevo.";
    else
        text += ". Compruebe el disco e inténtelo de nuevo.";
    return StoreError(text, std::string(action) + " " + path.string() + ": " + error.message());
}
