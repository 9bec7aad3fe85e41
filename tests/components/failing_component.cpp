// A component whose registration reports E_FAIL.
#include "ComponentExport.h"

#include <cstdint>

BELMORA_COMPONENT_EXPORT std::int32_t DllRegisterServer() {
    return static_cast<std::int32_t>(0x80004005u);
}
