// Reading a script or a recording whole, with a bound on its size: input from anywhere must not fill
// memory.
#pragma once
#include <cstddef>
#include <string>

namespace headless {

// Appends what is left of fd to *text, at most limit bytes in all. False with the cause in *why: the
// system's reason, or "longer than N MiB" as soon as the bound is passed.
bool ReadBounded(int fd, size_t limit, std::string* text, std::string* why);

}  // namespace headless
