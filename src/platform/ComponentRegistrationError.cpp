#include "ComponentRegistration.h"

namespace platform {

ComponentRegistrationError::ComponentRegistrationError(Kind kind, const std::string& systemText,
                                                       const std::filesystem::path& file)
    : std::runtime_error(systemText + ": " + file.string()), kind_(kind) {}

} // namespace platform
