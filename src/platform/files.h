// Files with DOS names: the file services the door relies on, behind a small
// interface so that tests can swap in the in-memory double (MemFiles) or run the
// real one (LinuxFiles) in a temporary directory.
//
// Every path given here is a DOS-style path as it stands in a command line or a
// host file: "\" and "/" both separate, a leading drive prefix ("C:") is dropped,
// and each component is matched without regard to case (an exact match wins,
// otherwise the first case-insensitive match in that directory). A file that is
// created reuses the spelling of an existing case-insensitive match, else the
// spelling given. Every open is shared and nothing is locked; files are opened
// for one operation and closed at once, except the readers and record files
// handed out here, which close when destroyed.
//
// Blanks at the end of a component are not part of it, and a component longer
// than DOS allowed (eight characters, a dot, three) that matches nothing is
// tried cut to 8.3 as well. Only regular files are files: anything else (a
// directory, a pipe, a device) is a file that cannot be opened, and no open
// ever waits.
//
// Failure: every operation that cannot do its job throws quarn::Fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::platform {

// The most of one line (or one item, or one number text) that a TextReader
// keeps: the rest of a longer one is read past and counted, never held, so no
// file can make the program hold more than this of it at a time.
inline constexpr size_t kLineKeep = 4096;

// What a file was when it was opened, as the file system tells it: two stamps
// are equal only when they name the same file at the same size and moment of
// its last change.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified = 0;  // nanoseconds
  bool operator==(const FileStamp&) const = default;
};

// Sequential reader of a text file (CP437 bytes, never decoded), reading in
// blocks as it goes. A line ends at CR LF, LF or a lone CR; a Ctrl-Z byte (26)
// ends the file. Reads throw Fault when the file cannot be read.
class TextReader {
 public:
  virtual ~TextReader() = default;
  // True when no byte is left before the end (or a Ctrl-Z).
  virtual bool AtEnd() = 0;
  // The next line without its line end, at most kLineKeep bytes of it; "" at
  // the end.
  virtual std::string ReadLine() = 0;
  // The next line as ReadLine gives it, seen where it lies in the reader's
  // block when it can be: valid until the next call on this reader.
  virtual std::string_view ReadLineView() = 0;
  // The whole length of the line ReadLine gave last, the bytes not kept
  // included (0 before the first).
  virtual uint64_t LastLineLength() const = 0;
  // At most `most` bytes (at least 1) of the line at hand; `ended` tells
  // whether they reach its end (the line end is then consumed). "" and ended
  // at the end.
  virtual std::string ReadLinePiece(size_t most, bool& ended) = 0;
  // ReadLinePiece's bytes appended to `piece`, without a text of their own.
  virtual void AppendLinePiece(std::string& piece, size_t most, bool& ended) = 0;
  // ReadLinePiece's bytes seen where they lie in the reader's block when they
  // can be: valid until the next call on this reader.
  virtual std::string_view ReadLinePieceView(size_t most, bool& ended) = 0;
  // The next comma-separated item: leading blanks and line ends skipped (an
  // empty line holds no item); an item that begins with a double quote runs to
  // the next double quote (commas inside kept; an unclosed quote ends at the
  // line end) and the rest up to the next comma or line end is dropped; any
  // other item runs to the next comma or line end, trailing blanks removed.
  // Items may stand one per line or several on a line. "" at the end.
  virtual std::string ReadItem() = 0;
  // The next number text of the sequential numeric reader: leading blanks and
  // line ends skipped; the text ends at a blank, comma or line end (blanks and
  // one comma after it are consumed). "" at the end.
  virtual std::string ReadNumberText() = 0;
  // Where in the file the next byte to be read stands.
  virtual uint64_t Offset() const = 0;
  // Goes on reading at an offset that Offset gave earlier. Reads nothing
  // itself: the next read starts there.
  virtual void Seek(uint64_t offset) = 0;
  // The file as it was opened.
  virtual const FileStamp& Stamp() const = 0;
};

enum class RecordAccess {
  kReadWrite,          // fails (Fault) when the file may not be written
  kReadWriteElseRead,  // read-write when allowed, read-only otherwise
  kReadOnly,           // read-only and never created: Fault when missing
};

// A file of fixed-length records, counted from 1.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // Record n (n >= 1, else Fault); a record read past the end of the file is
  // all zero bytes (a record cut short by the end is padded with zero bytes).
  virtual std::string Read(int64_t n) = 0;
  // True when the last Read ran past the end of the file.
  virtual bool LastReadPastEnd() const = 0;
  // Records first, first + 1, ... as the file holds them, `count` records at
  // most, read into `into` (room for `count` records); the bytes read, fewer
  // (ending mid-record perhaps) where the file ends. Throws Fault as Read does.
  virtual size_t ReadBlock(int64_t first, int64_t count, char* into) = 0;
  // Writes record n with one positioned write of the whole record (bytes is
  // exactly the record length); a write cut short goes on with the rest. When
  // the record still cannot be written whole, a file it was extending gets its
  // old length back. Throws Fault on failure or a read-only open.
  virtual void Write(int64_t n, std::string_view bytes) = 0;
  // Writes bytes over record n from `offset` (0-based) on with one positioned
  // write, no other byte of the file touched; the record must exist whole.
  // Throws Fault as Write does. This default rewrites the whole record.
  virtual void WriteWithin(int64_t n, size_t offset, std::string_view bytes) {
    std::string record = Read(n);
    record.replace(offset, bytes.size(), bytes);
    Write(n, record);
  }
};

// One file of a set that is written as a whole.
struct TextFile {
  std::string path;
  std::string bytes;
};

class Files {
 public:
  virtual ~Files() = default;
  // Opens a text file for sequential reading. Throws Fault when it cannot.
  virtual std::unique_ptr<TextReader> OpenText(const std::string& path) = 0;
  // Opens (and, when missing, creates empty) a file of records of the given
  // length. Throws Fault when it cannot.
  virtual std::unique_ptr<RecordFile> OpenRecords(const std::string& path, int recordLength,
                                                  RecordAccess access) = 0;
  // Tries to open the file for reading and closes it again; never throws.
  virtual bool CanOpen(const std::string& path) = 0;
  // True when the path names the file of the stamp, unchanged since (device,
  // inode, size and modification time): one look at the file. Never throws.
  virtual bool Unchanged(const std::string& path, const FileStamp& stamp) = 0;
  // Creates or replaces the file with the given bytes. Throws Fault on failure.
  virtual void WriteText(const std::string& path, std::string_view bytes) = 0;
  // Appends the bytes (creating the file when missing) in one open. A file that
  // ends in a run of Ctrl-Z bytes gets them from the run's first byte on, where
  // readers (who stop at it) see them; a run of more than one byte becomes
  // blanks before their line break. A writer appending at the same time is
  // never overwritten. Throws Fault.
  virtual void AppendText(const std::string& path, std::string_view bytes) = 0;
  // Creates or replaces every file of the set, each whole: no reader ever
  // sees one of them half written. Throws Fault naming the file that could not
  // be written. The Linux files write them all beside their targets first
  // (a failure there changes nothing), then rename them over their targets in
  // order: a rename that fails leaves the files before it replaced and the
  // rest as they were. This default writes them one after the other.
  virtual void WriteTextsWhole(std::span<const TextFile> set) {
    for (const TextFile& file : set) WriteText(file.path, file.bytes);
  }

  // The full path that a path names on this system, for the sysop's messages
  // (the path itself where there is no such thing). Never throws.
  virtual std::string FullPath(const std::string& path) { return path; }
  // Why the directory cannot be opened, in the system's words ("No such file or
  // directory", "Not a directory"); "" when it can (and in this default, which
  // cannot tell). Never throws.
  virtual std::string DirectoryProblem(const std::string&) { return ""; }

  // What the throw-away installation of --try needs beyond the door. These
  // defaults model no folders and throw Fault.
  // A file's bytes exactly as stored: no line end taken, a Ctrl-Z kept.
  // Throws Fault when the file cannot be read.
  virtual std::string ReadBytes(const std::string& path);
  // The names of the regular files directly in the folder, in the order of
  // their upper-cased names. Throws Fault when the folder cannot be read.
  virtual std::vector<std::string> FileNames(const std::string& folder);
  // Creates a new, empty folder in parent named prefix plus letters that no
  // entry there has; returns its path. Throws Fault when it cannot.
  virtual std::string MakeNewFolder(const std::string& parent, const std::string& prefix);
  // Creates the folder; one that exists already is a failure. Throws Fault.
  virtual void MakeFolder(const std::string& path);
  // Removes the folder and all in it (a link is removed, never followed); a
  // path that names nothing is no failure. False when some of it stays. This
  // default removes nothing and returns false. Never throws.
  virtual bool RemoveTree(const std::string& path);
};

}  // namespace quarn::platform
