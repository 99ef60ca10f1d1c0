#include "platform/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "platform/interrupt_cleanup.h"

namespace malvexa::platform {

namespace {

// What is gathered before it is written: as much as a stream's buffer held.
constexpr std::size_t kWritePiece = 8192;

// The largest piece of a file read at once.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;
// A token of at most this many digits alone is a whole number that an
// int32_t holds: read without the general conversion, to the same value.
constexpr std::size_t kMostDigitsTaken = 9;

// The storage of a file read before, kept for the next file this thread
// reads: the programs read many small files one after another, and each took
// storage of its own. Storage of more than two pieces is not kept.
constexpr std::size_t kLargestKept = 2 * kReadPiece;
// Set when the kept storage is gone at the thread's end; a flag has no
// destructor, so a file closed later still finds it.
thread_local bool kept_storage_gone = false;
struct KeptStorage {
  std::string text;
  // What files written before gathered their writes in: a run writes many
  // small files, a few at a time (its report and log stay open), and each
  // grew storage of its own.
  std::array<std::string, 4> gathered;
  ~KeptStorage() { kept_storage_gone = true; }
};
thread_local KeptStorage kept_storage;

// Gives content the kept storage when that holds at least `needed` bytes and
// content's own does not.
void TakeKeptStorage(std::string& content, std::size_t needed) {
  if (kept_storage_gone || content.capacity() >= needed || kept_storage.text.capacity() < needed) return;
  content.clear();
  content.swap(kept_storage.text);
}

// Frees content's storage, or keeps it for the next file when it is larger
// than the storage kept.
void GiveBackStorage(std::string& content) {
  content.clear();
  // A string's own small buffer is nothing to give.
  if (content.capacity() <= std::string().capacity()) return;
  if (!kept_storage_gone && content.capacity() <= kLargestKept &&
      content.capacity() > kept_storage.text.capacity()) {
    content.swap(kept_storage.text);
    content.clear();
  }
  content.shrink_to_fit();
}

// Gives a file opened for writing storage kept from one written before, if
// there is any: a file's writes are gathered up to kWritePiece bytes, which
// any kept storage soon holds.
void TakeGatheringStorage(std::string& gathered) {
  if (kept_storage_gone || gathered.capacity() > std::string().capacity()) return;
  for (std::string& kept : kept_storage.gathered) {
    if (kept.capacity() > std::string().capacity()) {
      gathered.swap(kept);
      gathered.clear();
      return;
    }
  }
}

// Keeps a closed file's gathering storage in place of a smaller one kept,
// or frees it.
void GiveBackGatheringStorage(std::string& gathered) {
  gathered.clear();
  if (!kept_storage_gone && gathered.capacity() <= 4 * kWritePiece) {
    std::string* smallest = &kept_storage.gathered[0];
    for (std::string& kept : kept_storage.gathered) {
      if (kept.capacity() < smallest->capacity()) smallest = &kept;
    }
    if (gathered.capacity() > smallest->capacity()) gathered.swap(*smallest);
    gathered.clear();
  }
  gathered.shrink_to_fit();
}

const char* IoCodeText(int code) {
  switch (code) {
    case kIoFileNotFound: return "file not found";
    case kIoPathNotFound: return "path not found";
    case kIoAccessDenied: return "access denied";
    case kIoReadPastEnd: return "read beyond end of file";
    case kIoWriteFailed: return "disk write error";
    case kIoFileNotAssigned: return "file not assigned";
    case kIoFileNotOpen: return "file not open";
    case kIoNotOpenForInput: return "file not open for input";
    case kIoNotOpenForOutput: return "file not open for output";
    case kIoInvalidNumber: return "invalid numeric format";
    default: return "input/output error";
  }
}

int OpenFailureCode(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path path(name);
  if (path.has_parent_path() && !std::filesystem::exists(path.parent_path(), ec)) {
    return kIoPathNotFound;
  }
  if (!std::filesystem::exists(path, ec)) return kIoFileNotFound;
  return kIoAccessDenied;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEndChar(char c) { return c == '\r' || c == '\n'; }

// No write bit for anybody (what chmod a-w leaves; the superuser may write
// such a file, but its mark still says not to), or no right to write it.
bool MarkedReadOnly(const std::string& name, const struct stat& status) {
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(name.c_str(), W_OK) != 0;
}

}  // namespace

IoError::IoError(int code, std::string file, int line, const std::string& what)
    : std::runtime_error(what), code_(code), file_(std::move(file)), line_(line) {}

namespace {

// Whether anything (a file, a folder) has exactly this name.
bool NameTaken(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) return false;
  }
  return true;
}

// Calls found(entry) for the entries of the folder, but "." and "..", in the
// order the system lists them, until it returns true; false when the folder
// cannot be opened. The entries are read into a buffer on the stack: a
// directory stream allocates 32 KB each time.
template <typename Found>
bool ForEachEntry(const std::string& directory, Found found) {
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  alignas(dirent64) char entries[8192];
  for (bool more = true, done = false; more && !done;) {
    const ssize_t got = ::getdents64(fd, entries, sizeof entries);
    if (got < 0 && errno == EINTR) continue;
    more = got > 0;
    for (ssize_t at = 0; at < got && !done;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") done = found(name);
      at += entry->d_reclen;
    }
  }
  ::close(fd);
  return true;
}

// The names of one folder while a FolderListing lasts: listed once, at the
// first look-up in another letter case, and kept up to date with the files
// this process puts there. The strings keep their buffers from one listing
// to the next.
struct Listing {
  int scopes = 0;
  bool listed = false;
  std::string directory;
  std::vector<std::string> names;
  std::size_t count = 0;  // names[0..count) are the folder's
};

Listing listing;

void AddListed(std::string_view name) {
  if (listing.count == listing.names.size()) listing.names.emplace_back();
  listing.names[listing.count++].assign(name);
}

void ListFolder(const std::string& directory) {
  listing.directory = directory;
  listing.count = 0;
  listing.listed = ForEachEntry(directory, [](std::string_view name) {
    AddListed(name);
    return false;
  });
}

// The folder part of a name ("." for none) and its file name.
std::string FolderOf(const std::string& name, std::size_t slash) {
  return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

// The listed name that differs from `wanted` only in case; empty for none.
std::string_view ListedInOtherCase(std::string_view wanted) {
  for (std::size_t k = 0; k < listing.count; ++k) {
    if (SameIgnoringCase(listing.names[k], wanted)) return listing.names[k];
  }
  return {};
}

// The name of the entry that has the file name of `name` in another letter
// case, in the folder of `name`; `name` itself when there is none. Every
// missing file that a program asks for, and every new file it writes, is
// looked up here.
std::string NameInOtherCase(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view wanted =
      slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
  if (wanted.empty()) return name;
  const auto in_folder = [&](std::string_view found) {
    return slash == std::string::npos ? std::string(found) : name.substr(0, slash + 1) + std::string(found);
  };
  const std::string directory = FolderOf(name, slash);
  if (listing.scopes > 0) {
    if (!listing.listed || listing.directory != directory) ListFolder(directory);
    if (!listing.listed) return name;
    std::string_view found = ListedInOtherCase(wanted);
    if (found.empty()) return name;
    std::string path = in_folder(found);
    // A listed file that has gone since (removed, renamed) is looked for
    // afresh, as without the listing.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return path;
    ListFolder(directory);
    found = ListedInOtherCase(wanted);
    return found.empty() ? name : in_folder(found);
  }
  std::string found;
  ForEachEntry(directory, [&](std::string_view candidate) {
    if (!SameIgnoringCase(candidate, wanted)) return false;
    found = candidate;
    return true;
  });
  return found.empty() ? name : in_folder(found);
}

}  // namespace

FolderListing::FolderListing() { ++listing.scopes; }

FolderListing::~FolderListing() {
  if (--listing.scopes == 0) listing.listed = false;
}

void NoteNewFile(const std::string& name) {
  if (listing.scopes == 0 || !listing.listed) return;
  const std::size_t slash = name.rfind('/');
  if (FolderOf(name, slash) != listing.directory) return;
  const std::string_view file =
      slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
  for (std::size_t k = 0; k < listing.count; ++k) {
    if (listing.names[k] == file) return;
  }
  AddListed(file);
}

namespace {

// The process number of the temporary names, asked once: every atomic
// rewrite names its temporary file by it. A child made by fork asks again.
std::atomic<pid_t> process_number{0};

pid_t ProcessNumber() {
  static const bool asked_again_in_child =
      ::pthread_atfork(nullptr, nullptr, [] { process_number.store(0, std::memory_order_relaxed); }) == 0;
  if (!asked_again_in_child) return ::getpid();
  pid_t pid = process_number.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = ::getpid();
    process_number.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

}  // namespace

std::string ResolveFileName(const std::string& name) {
  if (name.empty() || NameTaken(name)) return name;
  return NameInOtherCase(name);
}

bool FileExists(const std::string& name) {
  // The exact spelling costs one look; other letter cases only when it is
  // not there.
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0) return S_ISREG(status.st_mode);
  const std::string other = NameInOtherCase(name);
  return other != name && ::stat(other.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int ReadFileBytes(const std::string& name, std::string& bytes) {
  bytes.clear();
  std::ifstream in(name, std::ios::binary);
  if (!in) return kIoFileNotFound;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    bytes.clear();
    return kIoReadPastEnd;
  }
  return in.bad() ? kIoReadPastEnd : kIoOk;
}

namespace {
void LinkedFile(std::string& name);
}  // namespace

std::string LinkedFileName(const std::string& name) {
  std::string linked = name;
  LinkedFile(linked);
  return linked;
}

bool IsMarkedReadOnly(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && MarkedReadOnly(name, status);
}

TextFile::~TextFile() {
  // A destructor must not throw; an explicit Close() reports write failures.
  if (mode_ == Mode::kWrite) CloseWriting();
  CloseReading();
  GiveBackStorage(content_);
  held_ = 0;
  DiscardTemporary();
}

void TextFile::DiscardTemporary() {
  if (temporary_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(temporary_, ec);
  ForgetTemporaryFile(temporary_handle_);
  temporary_handle_ = kNotNoted;
  temporary_.clear();
}

void TextFile::OpenForWriting(const std::string& path, bool append) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return Fail(OpenFailureCode(path) == kIoPathNotFound ? kIoPathNotFound : kIoAccessDenied,
                "cannot open the file for writing");
  }
  NoteNewFile(path);
  out_fd_ = fd;
  TakeGatheringStorage(gathered_);
  gathered_.clear();
  write_failed_ = false;
  mode_ = Mode::kWrite;
}

bool TextFile::WriteBytes(const char* bytes, std::size_t count) {
  std::size_t put = 0;
  while (!write_failed_ && put < count) {
    const ssize_t n = ::write(out_fd_, bytes + put, count - put);
    if (n > 0) {
      put += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      write_failed_ = true;
    }
  }
  return !write_failed_;
}

bool TextFile::WriteGathered() {
  WriteBytes(gathered_.data(), gathered_.size());
  gathered_.clear();
  return !write_failed_;
}

void TextFile::CloseWriting() {
  WriteGathered();
  // A file system may report a failed write only when the file is closed.
  if (::close(out_fd_) != 0 && errno != EINTR) write_failed_ = true;
  out_fd_ = -1;
  GiveBackGatheringStorage(gathered_);
  mode_ = Mode::kClosed;
}

void TextFile::Assign(std::string name) {
  if (IsOpen()) Close();
  name_ = std::move(name);
}

void TextFile::Fail(int code, const std::string& what) {
  std::string message = "I/O error " + std::to_string(code) + " (" + IoCodeText(code) + ")";
  message += " in file " + (name_.empty() ? std::string("<unnamed>") : name_);
  if (mode_ == Mode::kRead) message += ", line " + std::to_string(line_);
  if (!what.empty()) message += ": " + what;
  if (!checks_) {
    if (pending_result_ == kIoOk) {
      pending_result_ = code;
      pending_detail_ = message;
    }
    return;
  }
  throw IoError(code, name_, mode_ == Mode::kRead ? line_ : 0, message);
}

int TextFile::IoResult(std::string* detail) {
  const int result = pending_result_;
  if (detail != nullptr) *detail = pending_detail_;
  pending_result_ = kIoOk;
  pending_detail_.clear();
  return result;
}

namespace {

// Whether anything has the name, and what (in status): the exact name is
// looked at first, another letter case only when nothing has it, and then
// the name becomes the one found.
bool LookAtName(std::string& name, struct stat& status) {
  if (::stat(name.c_str(), &status) == 0) return true;
  std::string other = NameInOtherCase(name);
  if (other == name) return false;
  name = std::move(other);
  return ::stat(name.c_str(), &status) == 0;
}

// Where the name leads: a symbolic link (and a link to a link) is
// followed to the name of the file it names, which need not exist; a name
// that is no link stays as it is.
void LinkedFile(std::string& name) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return;
    char target[4096];
    const ssize_t n = ::readlink(name.c_str(), target, sizeof target - 1);
    if (n <= 0) return;
    const std::string_view leads(target, static_cast<std::size_t>(n));
    const std::size_t slash = name.rfind('/');
    if (leads.front() == '/' || slash == std::string::npos) {
      name.assign(leads);
    } else {
      name.erase(slash + 1).append(leads);
    }
  }
}

}  // namespace

bool TextFile::BeginOpen(bool resolve) {
  if (Blocked()) return false;
  if (IsOpen()) Close();
  if (name_.empty()) {
    Fail(kIoFileNotAssigned, "no file name");
    return false;
  }
  // A file spelt in another letter case is the one meant: it is read,
  // appended to or replaced rather than a second one added.
  if (resolve) name_ = ResolveFileName(name_);
  return true;
}

void TextFile::Rewrite() {
  if (!BeginOpen()) return;
  OpenForWriting(name_, false);
}

void TextFile::RewriteAtomically() {
  if (!BeginOpen(false)) return;
  // One look at the exact name also tells whether a folder is there.
  struct stat status {};
  const bool taken = LookAtName(name_, status);
  // A folder in the target's place could not be replaced at the close: say
  // so now, before the caller does the work whose record this file is.
  if (taken && S_ISDIR(status.st_mode)) {
    return Fail(kIoAccessDenied, "a folder of that name is in the place of the file");
  }
  // Putting a file in another's place needs no right to write the old one:
  // a file the user marked read-only is respected here.
  if (taken && MarkedReadOnly(name_, status)) {
    return Fail(kIoAccessDenied, "the file is marked read-only");
  }
  // A link is followed to the file it leads to, which is replaced in its
  // own folder: replacing the link would leave the shared file as it was.
  replaced_ = name_;
  LinkedFile(replaced_);
  if (replaced_ != name_) {
    const std::size_t end = replaced_.rfind('/');
    const std::string folder = end == std::string::npos ? "." : end == 0 ? "/" : replaced_.substr(0, end);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      return Fail(kIoAccessDenied, "it is a link to " + replaced_ + ", whose folder cannot be written");
    }
  }
  // The process number keeps the names of two programs apart that write
  // beside each other; the counter, those of one program.
  static int counter = 0;
  const std::size_t slash = replaced_.rfind('/');
  const std::size_t file_start = slash == std::string::npos ? 0 : slash + 1;
  // Made in one storage: a run makes a name like this for every file it writes.
  char numbers[48];
  const int numbers_size = std::snprintf(numbers, sizeof numbers, ".%lld.%d.tmp",
                                         static_cast<long long>(ProcessNumber()), ++counter);
  temporary_.clear();
  temporary_.reserve(replaced_.size() + 1 + static_cast<std::size_t>(numbers_size));
  temporary_.append(replaced_, 0, file_start).append("~").append(replaced_, file_start);
  temporary_.append(numbers, static_cast<std::size_t>(numbers_size));
  OpenForWriting(temporary_, false);
  if (mode_ != Mode::kWrite) {
    temporary_.clear();
    return;
  }
  // A program stopped by a signal removes it on its way out.
  temporary_handle_ = NoteTemporaryFile(temporary_);
}

void TextFile::Append() {
  if (!BeginOpen(false)) return;
  // One look at the name tells both whether it is taken and by what: a file
  // appended to section by section was looked at twice for each section.
  struct stat status {};
  const bool taken = LookAtName(name_, status);
  if (!taken || !S_ISREG(status.st_mode)) return Fail(OpenFailureCode(name_), "cannot open the file for appending");
  OpenForWriting(name_, true);
}

namespace {

// Opens a file for reading; -1 when it cannot be. A FIFO is not waited on.
int OpenForReading(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

void TextFile::Reset() {
  // The name as given is tried first: the directory is searched for another
  // letter case only when no file has it, which is what the search would
  // find first anyway.
  if (!BeginOpen(false)) return;
  fd_ = OpenForReading(name_);
  if (fd_ < 0) {
    name_ = ResolveFileName(name_);
    fd_ = OpenForReading(name_);
  }
  // Only a regular file has a size: a folder or a device is not read. The
  // pieces are sized by what the file holds, so that a small file costs no
  // more than its own bytes.
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
    CloseReading();
    return Fail(OpenFailureCode(name_), "cannot open the file for reading");
  }
  unread_ = static_cast<std::uintmax_t>(status.st_size);
  content_.clear();
  held_ = 0;
  from_start_ = true;
  TakeKeptStorage(content_, unread_ < kReadPiece ? static_cast<std::size_t>(unread_) + 1 : kReadPiece);
  pos_ = 0;
  line_ = 1;
  at_end_ = false;
  read_failed_ = false;
  ReadPiece();
  if (read_failed_) {
    content_.clear();
    held_ = 0;
    return Fail(kIoAccessDenied, "cannot read the file");
  }
  mode_ = Mode::kRead;
}

void TextFile::Rewind() {
  if (Blocked()) return;
  if (mode_ != Mode::kRead || !at_end_ || !from_start_ || read_failed_) return Reset();
  pos_ = 0;
  line_ = 1;
}

void TextFile::CloseReading() const {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  at_end_ = true;
}

void TextFile::ReadPiece() const {
  // One byte past the expected end shows that the end is reached.
  const std::size_t piece = unread_ < kReadPiece ? static_cast<std::size_t>(unread_) + 1 : kReadPiece;
  const std::size_t held = held_;
  // The storage grows only where it is short: a piece is read into what
  // earlier pieces left, without clearing it first.
  if (content_.size() < held + piece) content_.resize(held + piece);
  std::size_t got = 0;
  while (got < piece && fd_ >= 0) {
    const ssize_t n = ::read(fd_, content_.data() + held + got, piece - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      read_failed_ = true;
      break;
    }
  }
  held_ = held + got;
  // A file that grew while open is read on in whole pieces.
  unread_ = got <= unread_ ? unread_ - got : kReadPiece;
  // A short piece is the end of the file (or a read that failed: the text
  // then ends there).
  if (got < piece) at_end_ = true;
  // A Ctrl-Z ends a text file, as old editors wrote it.
  if (const void* eof_mark = std::memchr(content_.data() + held, '\x1A', got); eof_mark != nullptr) {
    held_ = static_cast<std::size_t>(static_cast<const char*>(eof_mark) - content_.data());
    at_end_ = true;
  }
  if (at_end_) CloseReading();
}

bool TextFile::Have(std::size_t count) const {
  while (held_ - pos_ < count && !at_end_) ReadPiece();
  return held_ - pos_ >= count;
}

std::size_t TextFile::LineEndWithin(std::size_t from, std::size_t stop) const {
  // The search for a CR goes no further than the first LF, so that a long
  // rest of the file is not searched line after line.
  const char* const base = content_.data();
  const void* const lf = std::memchr(base + from, '\n', stop - from);
  const std::size_t lf_at = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : stop;
  const void* const cr = std::memchr(base + from, '\r', lf_at - from);
  return cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - base) : lf_at;
}

void TextFile::MoveToLineEnd(std::size_t max_length) {
  // What is held is searched at once; a further piece only when it is used up.
  const std::size_t start = pos_;
  while (pos_ - start < max_length && Have(1)) {
    const std::size_t room = max_length - (pos_ - start);
    const std::size_t stop = pos_ + std::min(room, held_ - pos_);
    pos_ = LineEndWithin(pos_, stop);
    if (pos_ < stop) return;
  }
}

namespace {

// A replaced file keeps the mode (and, as far as this user may give them,
// the owner and group) of the file it replaces: a project shared by two
// users stays writable for both, whoever ran last.
void KeepModeAndOwner(const std::string& temporary, const std::string& replaced) {
  struct stat status {};
  if (::stat(replaced.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
    if (::chown(temporary.c_str(), status.st_uid, status.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::chown(temporary.c_str(), static_cast<uid_t>(-1), status.st_gid);
    }
  }
  [[maybe_unused]] const int ignored = ::chmod(temporary.c_str(), status.st_mode & 07777);
}

}  // namespace

void TextFile::Close() {
  if (mode_ == Mode::kWrite) {
    CloseWriting();
    if (write_failed_) {
      DiscardTemporary();
      Fail(kIoWriteFailed, "writing the file failed");
      return;
    }
    if (!temporary_.empty()) {
      // The system's call itself: a run puts a file in place like this for
      // every file it writes, and the library's form makes two paths of
      // the names first. Its failure is told in the same words.
      KeepModeAndOwner(temporary_, replaced_);
      if (::rename(temporary_.c_str(), replaced_.c_str()) != 0) {
        const int error = errno;
        DiscardTemporary();
        Fail(kIoWriteFailed, "the file could not be put in place: " + std::generic_category().message(error));
        return;
      }
      NoteNewFile(name_);
      ForgetTemporaryFile(temporary_handle_);
      temporary_handle_ = kNotNoted;
      temporary_.clear();
    }
    return;
  }
  CloseReading();
  GiveBackStorage(content_);
  held_ = 0;
  pos_ = 0;
  line_ = 1;
  at_end_ = true;
  mode_ = Mode::kClosed;
}

void TextFile::Flush() {
  if (mode_ == Mode::kWrite && !WriteGathered()) Fail(kIoWriteFailed, "writing the file failed");
}

bool TextFile::RequireWrite() {
  if (Blocked()) return false;
  if (mode_ == Mode::kWrite) return true;
  Fail(mode_ == Mode::kClosed ? kIoFileNotOpen : kIoNotOpenForOutput, "");
  return false;
}

TextFile& TextFile::Write(std::string_view text) {
  if (!RequireWrite()) return *this;
  gathered_.append(text);
  if ((gathered_.size() >= kWritePiece && !WriteGathered()) || write_failed_) {
    Fail(kIoWriteFailed, "writing the file failed");
  }
  return *this;
}

TextFile& TextFile::WriteBlock(std::string_view text) {
  if (!RequireWrite()) return *this;
  if (!WriteGathered() || !WriteBytes(text.data(), text.size())) Fail(kIoWriteFailed, "writing the file failed");
  return *this;
}

TextFile& TextFile::WriteLn(std::string_view text) {
  if (!RequireWrite()) return *this;
  gathered_.append(text).append("\r\n");
  if ((gathered_.size() >= kWritePiece && !WriteGathered()) || write_failed_) {
    Fail(kIoWriteFailed, "writing the file failed");
  }
  return *this;
}

bool TextFile::RequireRead() {
  if (Blocked()) return false;
  if (mode_ == Mode::kRead) {
    // Every read starts here: what lies before it is passed for good.
    if (pos_ >= kReadPiece) {
      std::memmove(content_.data(), content_.data() + pos_, held_ - pos_);
      held_ -= pos_;
      pos_ = 0;
      from_start_ = false;
    }
    return true;
  }
  Fail(mode_ == Mode::kClosed ? kIoFileNotOpen : kIoNotOpenForInput, "");
  return false;
}

bool TextFile::Eof() const { return mode_ != Mode::kRead || !Have(1); }

bool TextFile::AtLineEnd() const { return Have(1) && IsLineEndChar(content_[pos_]); }

bool TextFile::Eoln() const { return Eof() || AtLineEnd(); }

void TextFile::ConsumeLineEnd() {
  if (!Have(1)) return;
  if (content_[pos_] == '\r') {
    ++pos_;
    if (Have(1) && content_[pos_] == '\n') ++pos_;
  } else if (content_[pos_] == '\n') {
    ++pos_;
  }
  ++line_;
}

void TextFile::SkipBlanksAndLineEnds() {
  while (Have(1)) {
    const std::size_t held = held_;
    while (pos_ < held && IsBlank(content_[pos_])) ++pos_;
    if (pos_ == held) continue;
    if (!IsLineEndChar(content_[pos_])) break;
    ConsumeLineEnd();
  }
}

std::string_view TextFile::NextToken() {
  SkipBlanksAndLineEnds();
  const std::size_t start = pos_;
  while (Have(1)) {
    const std::size_t held = held_;
    while (pos_ < held && !IsBlank(content_[pos_]) && !IsLineEndChar(content_[pos_])) ++pos_;
    if (pos_ < held) break;
  }
  return std::string_view(content_).substr(start, pos_ - start);
}

bool TextFile::TakeDigits(uint32_t& value) {
  const std::size_t held = held_;
  const std::size_t limit = std::min(held, pos_ + kMostDigitsTaken);
  std::size_t p = pos_;
  uint32_t digits = 0;
  while (p < limit && content_[p] >= '0' && content_[p] <= '9') {
    digits = digits * 10 + static_cast<uint32_t>(content_[p] - '0');
    ++p;
  }
  if (p == pos_) return false;
  // The token must end here: at a blank or line end, or at the end of the
  // file. A token that runs to the end of what is held, or on past the
  // digits taken, is left to the general reading.
  if (p < held ? !(IsBlank(content_[p]) || IsLineEndChar(content_[p])) : !at_end_) return false;
  pos_ = p;
  value = digits;
  return true;
}

bool TextFile::ReadWholeNumberRow(int count, uint32_t* values) {
  if (mode_ != Mode::kRead || !RequireRead()) return false;
  std::size_t end = LineEndWithin(pos_, held_);
  if (end == held_ && !at_end_) {
    // The line runs on into the next piece; a line longer than a piece is
    // left to the value by value reading.
    Have(held_ - pos_ + 1);
    end = LineEndWithin(pos_, held_);
    if (end == held_ && !at_end_) return false;
  }
  // The line end itself, neither blank nor digit, ends every scan below; a
  // last line without one is left to the value by value reading.
  if (end == held_) return false;
  const char* const text = content_.data();
  std::size_t p = pos_;
  for (int k = 0; k < count; ++k) {
    while (IsBlank(text[p])) ++p;
    const std::size_t start = p;
    uint32_t digits = 0;
    for (auto digit = static_cast<unsigned char>(text[p] - '0'); digit <= 9;
         digit = static_cast<unsigned char>(text[p] - '0')) {
      digits = digits * 10 + digit;
      ++p;
    }
    if (p == start || p - start > kMostDigitsTaken || (p < end && !IsBlank(text[p]))) return false;
    values[k] = digits;
  }
  while (IsBlank(text[p])) ++p;
  if (p != end) return false;
  pos_ = p;
  return true;
}

int32_t TextFile::ReadInt() {
  if (!RequireRead()) return 0;
  SkipBlanksAndLineEnds();
  if (uint32_t digits = 0; TakeDigits(digits)) return static_cast<int32_t>(digits);
  const std::string_view token = NextToken();
  if (token.empty()) {
    Fail(kIoReadPastEnd, "an integer was expected");
    return 0;
  }
  int32_t value = 0;
  if (!ParseIntToken(token, value)) {
    Fail(kIoInvalidNumber, "an integer was expected, found \"" + std::string(token) + "\"");
    return 0;
  }
  return value;
}

double TextFile::ReadReal() {
  if (!RequireRead()) return 0;
  SkipBlanksAndLineEnds();
  if (uint32_t digits = 0; TakeDigits(digits)) return digits;
  const std::string_view token = NextToken();
  if (token.empty()) {
    Fail(kIoReadPastEnd, "a number was expected");
    return 0;
  }
  double value = 0;
  if (!ParseRealToken(token, value)) {
    Fail(kIoInvalidNumber, "a number was expected, found \"" + std::string(token) + "\"");
    return 0;
  }
  return value;
}

bool ParseIntToken(std::string_view token, int32_t& value) {
  std::string_view digits = token;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    value = 0;
    return false;
  }
  return true;
}

namespace {

// The internal files hold mostly whole numbers (tie values, dyadic
// covariates written in exponent notation): digits, an optional fraction and
// an optional exponent whose value is a whole number below 2^53 is that
// number exactly, as the general conversion would give it. False for
// anything else, which the general conversion then takes.
bool WholeNumberToken(std::string_view text, double& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;
  int digits = 0;
  int scale = 0;
  const auto take_digits = [&](bool fraction) {
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9') {
      if (mantissa != 0 || *p != '0') ++digits;
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
      if (fraction) --scale;
      ++p;
    }
    return p > start;
  };
  if (!take_digits(false)) return false;
  if (p < end && *p == '.') {
    ++p;
    if (!take_digits(true)) return false;
  }
  if (digits > 15) return false;
  if (p < end && (*p == 'E' || *p == 'e')) {
    ++p;
    const bool negative_exponent = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    int exponent = 0;
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9' && p - start < 6) exponent = exponent * 10 + (*p++ - '0');
    if (p == start) return false;
    scale += negative_exponent ? -exponent : exponent;
  }
  if (p != end) return false;
  while (scale < 0 && mantissa % 10 == 0 && mantissa != 0) {
    mantissa /= 10;
    ++scale;
  }
  if (mantissa == 0) scale = 0;
  if (scale < 0) return false;
  for (; scale > 0; --scale) {
    if (mantissa > (uint64_t{1} << 53) / 10) return false;
    mantissa *= 10;
  }
  if (mantissa > (uint64_t{1} << 53)) return false;
  value = negative ? -static_cast<double>(mantissa) : static_cast<double>(mantissa);
  return true;
}

}  // namespace

bool ParseRealToken(std::string_view token, double& value) {
  std::string_view text = token;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  value = 0;
  // Only plain decimal notation: no "inf", "nan" or hexadecimal forms.
  const std::size_t first_digit = (!text.empty() && text.front() == '-') ? 1 : 0;
  const bool starts_well = text.size() > first_digit &&
      (std::isdigit(static_cast<unsigned char>(text[first_digit])) || text[first_digit] == '.');
  if (!starts_well) return false;
  if (WholeNumberToken(text, value)) return true;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size()) {
    value = 0;
    return false;
  }
  return true;
}

IoError ReadFailure(int code, const std::string& file, int line, const std::string& what) {
  std::string message = "I/O error " + std::to_string(code) + " (" + IoCodeText(code) + ")";
  message += " in file " + (file.empty() ? std::string("<unnamed>") : file);
  message += ", line " + std::to_string(line);
  if (!what.empty()) message += ": " + what;
  return IoError(code, file, line, message);
}

std::string TextFile::ReadString(std::size_t max_length) {
  std::string text;
  ReadStringInto(text, max_length);
  return text;
}

void TextFile::ReadStringInto(std::string& text, std::size_t max_length) {
  text.clear();
  if (!RequireRead()) return;
  const std::size_t start = pos_;
  MoveToLineEnd(max_length);
  text.assign(content_, start, pos_ - start);
}

std::string TextFile::ReadLine() {
  if (!RequireRead()) return {};
  const std::size_t start = pos_;
  MoveToLineEnd(std::string::npos);
  std::string line = content_.substr(start, pos_ - start);
  ConsumeLineEnd();
  return line;
}

bool TextFile::ReadLineInto(std::string& line) {
  line.clear();
  if (!RequireRead()) return false;
  const std::size_t start = pos_;
  MoveToLineEnd(std::string::npos);
  line.assign(content_, start, pos_ - start);
  if (!Have(1)) return false;
  ConsumeLineEnd();
  return true;
}

bool TextFile::ReadLineView(std::string_view& line) {
  line = {};
  if (!RequireRead()) return false;
  // Reading on appends to what is held without moving what lies before:
  // the line is found by its place once the reads are done.
  const std::size_t start = pos_;
  MoveToLineEnd(std::string::npos);
  const std::size_t length = pos_ - start;
  const bool ended = Have(1);
  if (ended) ConsumeLineEnd();
  line = std::string_view(content_.data() + start, length);
  return ended;
}

void TextFile::SkipLine() {
  if (!RequireRead()) return;
  MoveToLineEnd(std::string::npos);
  ConsumeLineEnd();
}

bool TextFile::SkipToValue() {
  if (mode_ != Mode::kRead) return false;
  SkipBlanksAndLineEnds();
  return Have(1);
}

char TextFile::ReadChar() {
  if (!RequireRead()) return '\0';
  if (!Have(1)) return '\0';
  if (AtLineEnd()) {
    ConsumeLineEnd();
    return '\n';
  }
  return content_[pos_++];
}

int TextFile::PeekChar() const {
  if (mode_ != Mode::kRead || !Have(1)) return -1;
  return IsLineEndChar(content_[pos_]) ? '\n' : static_cast<unsigned char>(content_[pos_]);
}

void SplitWords(std::string_view text, std::vector<std::string>& words) {
  words.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !IsBlank(text[at])) ++at;
    if (at > start) words.emplace_back(text.substr(start, at - start));
  }
}

}  // namespace malvexa::platform
