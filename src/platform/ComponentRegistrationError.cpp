/*
 * Composes the error's message at construction, with the path converted to UTF-8, and stores the
 * kind beside it.
 */
#include "ComponentRegistration.h"
#include "Utf8.h"

namespace platform {

ComponentRegistrationError::ComponentRegistrationError(Kind kind, const std::string& systemText,
                                                       const std::filesystem::path& file)
    : std::runtime_error(systemText + ": " + PathToUtf8(file)), kind_(kind) {}

} // namespace platform
