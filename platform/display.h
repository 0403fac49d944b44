#pragma once
// Whether a window can be shown at all, asked before the toolkit starts so that a machine
// without a display gets a plain explanation instead of the toolkit's abort.

#include <string>

// Empty when a display seems available; otherwise the reason, in one sentence.
std::string MissingDisplayReason();
