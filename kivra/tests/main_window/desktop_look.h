#pragma once

namespace window_test {

// The desktop the test program shows its windows on ("icewm", "bare-x"), for its screenshots' names.
extern const char* const desktopName;

} // namespace window_test
