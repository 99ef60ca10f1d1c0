// A fresh directory for one test, made the current directory while it lives
// (the model programs work in the current directory), and removed after.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace malvexa::testing {

// Changes the working directory of the whole process, so objects alive together must end in
// reverse order of creation, as nested scopes do.
class TempDir {
 public:
  TempDir() {
    // Process id plus counter keep names apart between test processes running at once and within
    // one.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("malvexa-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // An earlier process with the same id may have left this directory behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    // The error_code overloads keep the destructor from throwing; the directory is left before it
    // is removed.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// A file that cannot be opened reads as an empty string.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace malvexa::testing
