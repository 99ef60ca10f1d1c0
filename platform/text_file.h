// Text files as the model programs use them: written with CR LF line ends,
// read with CR LF or LF, and read value by value the way the project files
// are laid out (numbers separated by blanks and line ends, the rest of a line
// skipped, names read in a fixed width).
//
// Every operation is checked at once: a failure throws IoError, naming the
// file and line. Readers that report failures themselves after a group of
// reads switch the checks off; the first failure is then kept, later
// operations do nothing until IoResult() is taken, as with I/O checks off.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace malvexa::platform {

// Input/output result codes, the numbers a report prints after "IOResult = ".
enum IoCode : int {
  kIoOk = 0,
  kIoFileNotFound = 2,
  kIoPathNotFound = 3,
  kIoAccessDenied = 5,
  kIoReadPastEnd = 100,
  kIoWriteFailed = 101,
  kIoFileNotAssigned = 102,
  kIoFileNotOpen = 103,
  kIoNotOpenForInput = 104,
  kIoNotOpenForOutput = 105,
  kIoInvalidNumber = 106,
};

class IoError : public std::runtime_error {
 public:
  IoError(int code, std::string file, int line, const std::string& what);
  int code() const { return code_; }
  const std::string& file() const { return file_; }
  int line() const { return line_; }

 private:
  int code_;
  std::string file_;
  int line_;
};

// The project's programs spell some extensions in two letter cases (".MO"
// and ".mo"), which name one file. An existing file is found whatever the
// case of its name: the exact spelling first, else the one file in the same
// directory whose name differs only in case. Without a match: the name as
// given.
std::string ResolveFileName(const std::string& name);
bool FileExists(const std::string& name);

// While one lasts, the look-up of a name in another letter case lists the
// folder once, at its first look-up, and looks in that list from then on: a
// run that writes a project asks for a dozen names that are not there. The
// list is kept up to date with the files this process creates or renames
// into the folder through TextFile, and through NoteNewFile for any made
// otherwise; a listed name that has gone since is looked for afresh. For a
// run in a folder that no other program writes meanwhile. They nest; the
// list is dropped when the outermost ends.
class FolderListing {
 public:
  FolderListing();
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
};
// A file this process created or renamed to `name`, other than through
// TextFile.
void NoteNewFile(const std::string& name);

// Where a name leads: a symbolic link (and a link to a link) followed to
// the name of the file it names, which need not exist; a name that is no
// link comes back as it is.
std::string LinkedFileName(const std::string& name);

// True when the file exists and is marked read-only: no write bit for
// anybody (so also for the superuser), or no right to write it.
bool IsMarkedReadOnly(const std::string& name);

// Reads the whole of a file's bytes, as stored, into `bytes`. Returns kIoOk,
// kIoFileNotFound when the file cannot be opened, or kIoReadPastEnd when
// its reading fails (a folder opens like a file and fails at its first
// read).
int ReadFileBytes(const std::string& name, std::string& bytes);

class TextFile {
 public:
  enum class Mode { kClosed, kRead, kWrite };

  TextFile() = default;
  explicit TextFile(std::string name) : name_(std::move(name)) {}
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Binds the file to a name; closes it first when it is open.
  void Assign(std::string name);
  const std::string& name() const { return name_; }
  Mode mode() const { return mode_; }
  bool IsOpen() const { return mode_ != Mode::kClosed; }

  void Rewrite();  // create anew, empty, for writing
  // Writes into a temporary file beside the target; Close() puts it in the
  // target's place in one step, so a reader never sees it half written. A
  // file that is not closed (a failure while writing) leaves the old one. A
  // folder in the target's place fails here already, not at the close, and
  // so does a file marked read-only (IsMarkedReadOnly). A symbolic link in
  // the target's place (a project file kept in a shared folder) is written
  // through: the file it leads to is replaced in its own folder, and the
  // link stays.
  void RewriteAtomically();
  void Append();   // open for writing at the end; the file must exist
  void Reset();    // open for reading; the file must exist
  // Reads the open file again from its start: from what was read when that
  // is the whole file (a second pass over a small file opens and reads
  // nothing), else as Reset.
  void Rewind();
  void Close();
  void Flush();

  TextFile& Write(std::string_view text);
  TextFile& WriteLn(std::string_view text = {});
  // Hands text to the file at once, after what is gathered, without a copy:
  // for a writer of large files that gathers its own blocks (of whole pages,
  // which the system takes most cheaply).
  TextFile& WriteBlock(std::string_view text);

  // Reading. Line numbers count from 1.
  bool Eof() const;
  bool Eoln() const;  // at a line end or at the end of the file
  int line_number() const { return line_; }
  // Next integer or real: blanks, tabs and line ends before it are skipped;
  // the number ends at a blank, tab or line end.
  int32_t ReadInt();
  double ReadReal();
  // Up to max_length characters, stopping before the line end, which stays.
  std::string ReadString(std::size_t max_length);
  // The same into text, whose storage is kept.
  void ReadStringInto(std::string& text, std::size_t max_length);
  // The rest of the current line, and moves past its line end.
  std::string ReadLine();
  // The same into line, whose storage is kept from line to line; true when
  // a line end followed, false when the file ended first.
  bool ReadLineInto(std::string& line);
  // The same seen in place, without a copy: line holds until the next read
  // of the file.
  bool ReadLineView(std::string_view& line);
  // Moves past the current line's end (Readln without arguments).
  void SkipLine();
  // Moves past blanks, tabs and line ends; true when a character follows
  // (false also when the file is not open for reading).
  bool SkipToValue();
  // At a value (after SkipToValue): when the current line holds exactly
  // count more values, each of digits alone (at most nine), and nothing but
  // blanks after them up to its line end, reads them into values[0..count-1]
  // as count calls of ReadInt would, and stops before the line end. False for any other
  // line, which is then left unread (values hold nothing of use).
  bool ReadWholeNumberRow(int count, uint32_t* values);
  // One character; a line end reads as '\n', the end of the file as '\0'.
  char ReadChar();
  int PeekChar() const;  // next character, or -1 at the end

  // With checks off, failures are recorded instead of thrown.
  void SetIoChecks(bool on) { checks_ = on; }
  bool io_checks() const { return checks_; }
  // The first failure since the last call (0 when none), and clears it;
  // detail, when given, receives its description (file, line, what).
  int IoResult(std::string* detail = nullptr);

 private:
  bool Blocked() const { return !checks_ && pending_result_ != kIoOk; }
  void Fail(int code, const std::string& what);
  bool RequireRead();
  bool RequireWrite();
  void SkipBlanksAndLineEnds();
  std::string_view NextToken();
  // At the start of a token: a token of digits alone (the values of most
  // data files) is taken as a whole number; false, with nothing taken, for
  // any other token.
  bool TakeDigits(uint32_t& value);
  bool AtLineEnd() const;
  void ConsumeLineEnd();
  // True when count more characters can be read; reads further pieces of
  // the file as needed, never dropping what is held.
  bool Have(std::size_t count) const;
  void ReadPiece() const;
  // The first line end in content_[from, stop), or stop.
  std::size_t LineEndWithin(std::size_t from, std::size_t stop) const;
  // Moves up to max_length characters on, stopping before a line end.
  void MoveToLineEnd(std::size_t max_length);

  // The first steps of every open; false when the open must not go on.
  // resolve: the name is first looked up in other letter cases.
  bool BeginOpen(bool resolve = true);
  void CloseReading() const;
  // append: at the end of what the file holds; otherwise the file is emptied.
  void OpenForWriting(const std::string& path, bool append);
  // Hands what is gathered to the file; false once a write has failed.
  bool WriteGathered();
  // Hands the bytes to the file; false once a write has failed.
  bool WriteBytes(const char* bytes, std::size_t count);
  void CloseWriting();
  void DiscardTemporary();

  std::string name_;
  std::string temporary_;  // set while an atomic rewrite is open
  std::string replaced_;   // the file it replaces: name_, or where a link leads
  int temporary_handle_ = -1;  // its note for an interrupt (kNotNoted)
  Mode mode_ = Mode::kClosed;
  // A file opened for writing: the text is gathered and handed to the file
  // a piece at a time.
  int out_fd_ = -1;
  std::string gathered_;
  bool write_failed_ = false;
  // A file opened for reading is read piece by piece: content_ holds the
  // pieces not yet passed (the internal files of a large project approach a
  // gigabyte each), pos_ the next character in it.
  mutable int fd_ = -1;  // the open file; -1 once it is read to its end
  mutable bool read_failed_ = false;
  mutable std::string content_;
  // The bytes of content_ that hold the file's text: its storage may reach
  // further, kept from piece to piece so that a piece is read into it
  // without being cleared first.
  mutable std::size_t held_ = 0;
  mutable std::size_t pos_ = 0;
  mutable bool at_end_ = true;  // content_ reaches the end of the file (or a Ctrl-Z)
  bool from_start_ = false;  // content_ still begins with the file's first byte
  mutable std::uintmax_t unread_ = 0;  // what the file is expected to hold beyond content_
  int line_ = 1;
  bool checks_ = true;
  int pending_result_ = kIoOk;
  std::string pending_detail_;
};

// A number as ReadInt and ReadReal take it from a token: false when the
// token is no such number.
bool ParseIntToken(std::string_view token, int32_t& value);
bool ParseRealToken(std::string_view token, double& value);
// The failure that a file open for reading reports at the given line: for a
// reader that takes its values from lines it has read itself.
IoError ReadFailure(int code, const std::string& file, int line, const std::string& what);

// The words of a line, as the reader above separates them: runs of
// characters between blanks and tabs.
void SplitWords(std::string_view text, std::vector<std::string>& words);

}  // namespace malvexa::platform
