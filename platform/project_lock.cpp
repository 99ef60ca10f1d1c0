#include "platform/project_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interrupt_cleanup.h"
#include "platform/text_file.h"

namespace malvexa::platform {

namespace {

std::size_t FileNameStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string FolderOf(const std::string& path) {
  const std::size_t start = FileNameStart(path);
  if (start == 0) return ".";
  return start == 1 ? "/" : path.substr(0, start - 1);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool ProcessGone(long pid) {
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The process number the holder wrote into the lock file; empty when none
// can be read, or when that process is gone (a holder that could only read
// the file left the number of an earlier one in it).
std::string HolderOf(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  std::string holder(text, static_cast<std::size_t>(n));
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) holder.pop_back();
  if (holder.empty() || holder.size() > 9 || holder.find_first_not_of("0123456789") != std::string::npos) return {};
  return ProcessGone(std::stol(holder)) ? std::string() : holder;
}

int OpenLockFile(const std::string& path, bool& created, bool& writable) {
  created = false;
  writable = true;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    created = true;
    return fd;
  }
  if (errno != EEXIST) return -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS)) return fd;
  // A lock file made by another user whose umask left it read-only to us:
  // a lock is taken on a file opened for reading as well.
  writable = false;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ProjectHold program_hold;

}  // namespace

std::string ProjectLockPath(const std::string& project_path) {
  const std::size_t name_start = FileNameStart(project_path);
  return project_path.substr(0, name_start) + "~" + Lower(std::string_view(project_path).substr(name_start)) + ".lock";
}

bool ProjectHold::Take(const std::string& project_path, std::string& refusal, std::string* notice) {
  refusal.clear();
  if (notice != nullptr) notice->clear();
  if (fd_ >= 0) return true;
  const std::string path = ProjectLockPath(project_path);
  // The holder removes the file when it ends; a file taken after another
  // run removed it is no longer the project's lock, and is taken again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    bool created = false;
    bool writable = true;
    const int fd = OpenLockFile(path, created, writable);
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT && attempt + 1 < 20) continue;  // removed between two looks
      refusal = "the project " + project_path + " cannot be locked: its lock file " + path +
                " cannot be opened (" + std::strerror(error) + "); nothing was done.";
      return false;
    }
    // Another user's run must be able to write its process number into it.
    if (created) ::fchmod(fd, 0666);
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int error = errno;
      if (error != EWOULDBLOCK) {
        ::close(fd);
        if (created) ::unlink(path.c_str());
        if (notice != nullptr) {
          *notice = "the project " + project_path + " runs unlocked: the file system of its folder keeps no locks (" +
                    std::strerror(error) + "); another program could write it at the same time.";
        }
        return true;
      }
      const std::string holder = HolderOf(fd);
      ::close(fd);
      refusal = "the project " + project_path + " is being written by another program" +
                (holder.empty() ? std::string() : " (process " + holder + ")") +
                " in this folder; nothing was done. Start again when that program has ended.";
      return false;
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
      if (writable) {
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0) {
          [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
        }
      }
      fd_ = fd;
      path_ = path;
      // A run ended by a signal leaves no lock file behind either.
      note_ = NoteTemporaryFile(path);
      return true;
    }
    ::close(fd);
  }
  refusal = "the project " + project_path + " cannot be locked: its lock file " + path +
            " keeps being replaced; nothing was done.";
  return false;
}

void ProjectHold::Release() {
  if (fd_ < 0) return;
  ForgetTemporaryFile(note_);
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  note_ = kNotNoted;
  path_.clear();
}

bool HoldProject(const std::string& project_name, std::string& refusal, std::string* notice) {
  if (!program_hold.Take(project_name, refusal, notice)) return false;
  // A run that returns early from main or calls exit leaves no lock file
  // behind either.
  static const bool released_at_exit = std::atexit(ReleaseProject) == 0;
  (void)released_at_exit;
  return true;
}

void ReleaseProject() { program_hold.Release(); }

int RemoveLeftTemporaries(const std::string& project_path) {
  const std::string folder = FolderOf(project_path);
  const std::string project = Lower(std::string_view(project_path).substr(FileNameStart(project_path)));
  if (project.empty()) return 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  const long own = static_cast<long>(::getpid());
  while (const dirent* entry = ::readdir(dir)) {
    // "~" <file> "." <process> "." <counter> ".tmp", as an atomic rewrite
    // names its temporary file.
    std::string_view name = entry->d_name;
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() < 1 + project.size() + kEnd.size() || name.front() != '~' || name.substr(name.size() - 4) != kEnd) {
      continue;
    }
    std::string_view rest = name.substr(1, name.size() - 1 - kEnd.size());
    const std::size_t counter_dot = rest.rfind('.');
    if (counter_dot == std::string_view::npos || counter_dot + 1 == rest.size() ||
        rest.find_first_not_of("0123456789", counter_dot + 1) != std::string_view::npos) {
      continue;
    }
    rest = rest.substr(0, counter_dot);
    const std::size_t process_dot = rest.rfind('.');
    if (process_dot == std::string_view::npos || process_dot + 1 == rest.size() || rest.size() - process_dot > 10 ||
        rest.find_first_not_of("0123456789", process_dot + 1) != std::string_view::npos) {
      continue;
    }
    const std::string_view file = rest.substr(0, process_dot);
    if (file.size() < project.size() || Lower(file.substr(0, project.size())) != project) continue;
    const long pid = std::stol(std::string(rest.substr(process_dot + 1)));
    if (pid == own || !ProcessGone(pid)) continue;
    const std::string path = folder + "/" + std::string(name);
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

std::string ReplaceRefusal(const std::string& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return {};
  const std::string start = "the file " + file;
  const std::string refused = ", and this program would replace it; nothing was done. ";
  const uid_t user = ::geteuid();
  const bool own = user == 0 || status.st_uid == user;
  // Each reason with the advice that can help: a chmod does not help on a
  // read-only file system, nor a user who does not own the file.
  if (::access(file.c_str(), W_OK) != 0 && errno == EROFS) {
    return start + " is on a read-only file system" + refused +
           "Copy the project to a folder you can write and run the program there.";
  }
  if (::access(file.c_str(), R_OK) != 0 && errno == EACCES) {
    return start + " cannot be read (permission denied)" + refused +
           (own ? "Make it readable and writable (chmod u+rw " + file + ") to let the program go on."
                : std::string("Its owner can let you read and write it, or you can work on a copy of the project."));
  }
  if (IsMarkedReadOnly(file)) {
    if (own || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return start + " is marked read-only" + refused +
             (own ? "Make it writable (chmod u+w " + file + ") to let the program go on."
                  : std::string("Its owner can make it writable, or you can work on a copy of the project."));
    }
    return start + " belongs to another user and cannot be written by you" + refused +
           "Its owner can let you write it (chmod g+w or a+w), or you can work on a copy of the project.";
  }
  // In a folder with the sticky bit (like /tmp) only a file's owner, the
  // folder's owner or the superuser may put another file in its place: the
  // run would fail at its end, after all its work.
  struct stat folder {};
  const std::size_t slash = file.rfind('/');
  const std::string folder_name = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  if (!own && ::stat(folder_name.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != user) {
    return start + " belongs to another user, and in its folder (whose sticky bit is set) only a file's owner may "
                   "replace it" + refused + "Work on a copy of the project in a folder of your own.";
  }
  return {};
}

std::string LetterCaseClash(const std::string& project_path) {
  const std::string folder = FolderOf(project_path);
  const std::string stem = Lower(std::string_view(project_path).substr(FileNameStart(project_path))) + ".";
  if (stem.size() == 1) return {};
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() > stem.size() && Lower(name.substr(0, stem.size())) == stem) names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = Lower(a);
    const std::string lb = Lower(b);
    return la != lb ? la < lb : a < b;
  });
  for (std::size_t k = 1; k < names.size(); ++k) {
    if (Lower(names[k - 1]) == Lower(names[k])) {
      return "the folder holds " + names[k - 1] + " and " + names[k] +
             ", files of two projects whose names differ only in letter case; the programs find a project's "
             "files in any letter case and would read one project's files and write the other's; nothing was "
             "done. Rename the files of one of the projects.";
    }
  }
  return {};
}

bool BeginProjectRun(const std::string& project_name, std::initializer_list<const char*> replaced_extensions,
                     std::string& refusal, std::string* notice) {
  refusal = LetterCaseClash(project_name);
  if (!refusal.empty()) return false;
  for (const char* extension : replaced_extensions) {
    refusal = ReplaceRefusal(LinkedFileName(ResolveFileName(project_name + extension)));
    if (!refusal.empty()) return false;
  }
  // Every program writes its reports and files beside the project's: in a
  // folder it cannot write it would fail at its first replaced file, after
  // a report of a run that did not happen.
  const std::string folder = FolderOf(project_name);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const int error = errno;
    char here[4096];
    const std::string shown = folder != "." ? folder : ::getcwd(here, sizeof here) != nullptr ? here : folder;
    refusal = "the folder " + shown +
              " cannot be written (" + std::strerror(error) +
              "), and this program writes the project's files there; nothing was done.";
    return false;
  }
  if (!HoldProject(project_name, refusal, notice)) return false;
  RemoveLeftTemporaries(project_name);
  return true;
}

}  // namespace malvexa::platform
