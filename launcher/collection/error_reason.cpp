// System errors worded for the player: the platform layer says which kind an error is, the text table
// says it in the interface language.
#include "launcher/collection/error_reason.h"

#include <cstddef>
#include <iterator>

#include "launcher/collection/i18n.h"
#include "launcher/platform/error_kind.h"

namespace {

using platform::ErrorKind;

// One Spanish text per kind, in the enum's order; the first, for any other error, has none.
constexpr const char* kReasons[] = {
    nullptr,
    "el disco está lleno",
    "se agotó tu cuota de espacio en el disco",
    "el disco es de solo lectura",
    "permiso denegado",
    "no existe el archivo o la carpeta",
    "el nombre es demasiado largo",
    "error de entrada/salida",
    "hay demasiados archivos abiertos",
    "el archivo está en uso",
};
static_assert(std::size(kReasons) == static_cast<std::size_t>(ErrorKind::kCount));

}  // namespace

std::string error_reason(const std::error_code& error) {
    if (const char* text = kReasons[static_cast<std::size_t>(platform::error_kind(error))]) return T(text);
    return error.message() + T(" (error ") + std::to_string(error.value()) + ")";
}
