#include "platform/project_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/interrupt_cleanup.h"
#include "platform/text_file.h"

namespace malvexa::platform {

namespace {

struct HeldLock {
  int fd = -1;
  std::string path;
  int note = kNotNoted;
};

HeldLock held;

std::string LockPath(const std::string& project_name) {
  const std::size_t slash = project_name.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  return project_name.substr(0, name_start) + "~" + project_name.substr(name_start) + ".lock";
}

// The process number the holder wrote into the lock file; empty when none
// can be read.
std::string HolderOf(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  std::string holder(text, static_cast<std::size_t>(n));
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) holder.pop_back();
  return holder.find_first_not_of("0123456789") == std::string::npos ? holder : std::string();
}

}  // namespace

bool HoldProject(const std::string& project_name, std::string& refusal) {
  refusal.clear();
  if (held.fd >= 0) return true;
  const std::string path = LockPath(project_name);
  // The holder removes the file when it ends; a file taken after another
  // run removed it is no longer the project's lock, and is taken again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return true;
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const bool taken = errno == EWOULDBLOCK;
      const std::string holder = taken ? HolderOf(fd) : std::string();
      ::close(fd);
      if (!taken) return true;  // a file system without locks
      refusal = "the project " + project_name + " is being written by another program" +
                (holder.empty() ? std::string() : " (process " + holder + ")") +
                " in this folder; nothing was done. Start again when that program has ended.";
      return false;
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
      const std::string pid = std::to_string(::getpid()) + "\n";
      if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
      }
      held.fd = fd;
      held.path = path;
      // A run ended by a signal leaves no lock file behind either, nor one
      // that returns early from main or calls exit.
      held.note = NoteTemporaryFile(path);
      static const bool released_at_exit = std::atexit(ReleaseProject) == 0;
      (void)released_at_exit;
      return true;
    }
    ::close(fd);
  }
  return true;
}

void ReleaseProject() {
  if (held.fd < 0) return;
  ForgetTemporaryFile(held.note);
  ::unlink(held.path.c_str());
  ::close(held.fd);
  held = HeldLock();
}

bool BeginProjectRun(const std::string& project_name, std::initializer_list<const char*> replaced_extensions,
                     std::string& refusal) {
  for (const char* extension : replaced_extensions) {
    const std::string file = ResolveFileName(project_name + extension);
    if (IsMarkedReadOnly(file)) {
      refusal = "the file " + file + " is marked read-only, and this program would replace it; nothing was done. " +
                "Make it writable (chmod u+w " + file + ") to let the program go on.";
      return false;
    }
  }
  return HoldProject(project_name, refusal);
}

}  // namespace malvexa::platform
