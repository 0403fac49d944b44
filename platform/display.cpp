#include "platform/display.h"

#include <cstdlib>

std::string MissingDisplayReason() {
#if defined(__linux__)
    // An explicitly chosen platform plugin (offscreen, vnc, ...) needs no display server.
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return {};
    return "no graphical display was found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
#else
    return {};
#endif
}
