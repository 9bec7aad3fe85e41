#pragma once

#include <cstddef>
#include <functional>

// Sees a download's bytes in order as they reach the disk, on the thread that
// writes them, so that other work (unpacking) can start before the file is
// whole.
class DownloadTap {
public:
    virtual ~DownloadTap() = default;
    // A download into a file begins; `fresh`: the file starts empty (else it
    // continues bytes an earlier download kept, which the tap never saw).
    virtual void Begin(bool fresh) = 0;
    // The next bytes, written. The tap may hold the writer while it catches
    // up, but must let go once `dropped` says the download is being dropped.
    virtual void Take(const char* data, std::size_t size, const std::function<bool()>& dropped) = 0;
    // No more bytes come: `whole` when every byte queued was written, not
    // when the download was dropped or a write failed. Whether the file is
    // complete only its download can tell.
    virtual void End(bool whole) = 0;
};
