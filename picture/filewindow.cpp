#include "picture/filewindow.h"

#include <algorithm>
#include <cstring>

std::size_t FileWindow::ReadAt(uint64_t offset, uint8_t* into, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const uint64_t at = offset + done;
        if (at < start_ || at >= start_ + buffer_.size()) {
            // A read as large as the window goes straight to the file: copying it through the
            // window would only cost a second copy.
            if (n - done >= kSize) return done + file_.ReadAt(at, into + done, n - done);
            buffer_.resize(kSize);
            const std::size_t got = file_.ReadAt(at, buffer_.data(), kSize);
            buffer_.resize(got);
            start_ = at;
            if (got == 0) break;
        }
        const std::size_t inWindow = static_cast<std::size_t>(at - start_);
        const std::size_t take = std::min(n - done, buffer_.size() - inWindow);
        std::memcpy(into + done, buffer_.data() + inWindow, take);
        done += take;
    }
    return done;
}
