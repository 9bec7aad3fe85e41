#include "ProcessStart.h"

#include "ComApartment.h"
#include "WideText.h"

#include <shellapi.h>

namespace platform {

bool StartDetached(const std::filesystem::path& program, std::u16string_view parameters,
                   const std::filesystem::path& workingFolder) {
    // The shell hands the parameter text to the program as it is; the program
    // splits it into words itself.
    const std::wstring text = win32::Wide(parameters);
    // The shell may hand the start to a COM extension; any thread may call this.
    win32::ComApartment com;
    const HINSTANCE result =
        ::ShellExecuteW(nullptr, L"open", program.c_str(), text.empty() ? nullptr : text.c_str(),
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), SW_SHOW);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace platform
