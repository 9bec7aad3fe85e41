// A library that loads but has no registration entry point.
extern "C" __attribute__((visibility("default"))) int BelmoraUnrelatedExport() {
    return 1;
}
