/* A stand-in ActiveX component for the demo. Registration succeeds and
 * appends the library's own path to "registration-record.txt" beside it, so
 * the demo can show which components the installer registered. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

__attribute__((visibility("default"))) long DllRegisterServer(void) {
    Dl_info self;
    if (!dladdr((void *)&DllRegisterServer, &self) || !self.dli_fname)
        return 0;
    const char *slash = strrchr(self.dli_fname, '/');
    char record[4096];
    int folder = slash ? (int)(slash - self.dli_fname + 1) : 0;
    if (snprintf(record, sizeof record, "%.*sregistration-record.txt", folder, self.dli_fname) >=
        (int)sizeof record)
        return 0;
    FILE *out = fopen(record, "a");
    if (out) {
        fprintf(out, "DllRegisterServer: %s\n", self.dli_fname);
        fclose(out);
    }
    return 0;
}
