// The floor against which the data programs are measured: reads the named
// files whole and converts every number in them, nothing else.
//
//     plain_read FILE...        (a file "@list" names one file per line)
//
// Prints the count and the sum of the numbers (so that nothing is optimised
// away) and the time taken.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool ReadAll(const std::string& name, std::string& bytes) {
  const int fd = ::open(name.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[1 << 16];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return got == 0;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg.size() > 1 && arg[0] == '@') {
      std::ifstream list(arg.substr(1));
      for (std::string line; std::getline(list, line);) {
        if (!line.empty()) names.push_back(line);
      }
    } else {
      names.push_back(arg);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  std::string bytes;
  long long count = 0;
  double sum = 0;
  for (const std::string& name : names) {
    if (!ReadAll(name, bytes)) {
      std::fprintf(stderr, "plain_read: cannot read %s\n", name.c_str());
      return 1;
    }
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
      while (p < end && IsSpace(*p)) ++p;
      if (p == end) break;
      double value = 0;
      const auto result = std::from_chars(p, end, value);
      if (result.ec != std::errc()) {
        std::fprintf(stderr, "plain_read: no number in %s at byte %td\n", name.c_str(), p - bytes.data());
        return 1;
      }
      p = result.ptr;
      sum += value;
      ++count;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu files, %lld numbers (sum %.0f) in %.3f s\n", names.size(), count, sum, seconds);
  return 0;
}
