#include "hosts/headless/read_bounded.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace headless {

bool ReadBounded(int fd, size_t limit, std::string* text, std::string* why) {
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    if (text->size() + static_cast<size_t>(n) > limit) {
      *why = "longer than " + std::to_string(limit >> 20) + " MiB";
      return false;
    }
    text->append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace headless
