// A library that loads but has no registration entry point.
#include "ComponentExport.h"

BELMORA_COMPONENT_EXPORT int BelmoraUnrelatedExport() {
    return 1;
}
