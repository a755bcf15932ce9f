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
// Failure: every operation that cannot do its job throws quarn::Fault.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quarn::platform {

// Sequential reader of a text file (CP437 bytes, never decoded).
// A line ends at CR LF, LF or a lone CR; a Ctrl-Z byte (26) ends the file.
class TextReader {
 public:
  virtual ~TextReader() = default;
  // True when no byte is left before the end (or a Ctrl-Z).
  virtual bool AtEnd() = 0;
  // The next line without its line end; "" at the end.
  virtual std::string ReadLine() = 0;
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
};

enum class RecordAccess {
  kReadWrite,            // fails (Fault) when the file may not be written
  kReadWriteElseRead,    // read-write when allowed, read-only otherwise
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
  // Writes record n with one positioned write of the whole record (bytes is
  // exactly the record length). Throws Fault on failure or a read-only open.
  virtual void Write(int64_t n, std::string_view bytes) = 0;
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
  // Creates or replaces the file with the given bytes. Throws Fault on failure.
  virtual void WriteText(const std::string& path, std::string_view bytes) = 0;
  // Appends the bytes (creating the file when missing) in one open. A file whose
  // last byte is a Ctrl-Z gets them in place of that byte, where readers (who
  // stop at it) see them; a writer appending at the same time is never
  // overwritten. Throws Fault.
  virtual void AppendText(const std::string& path, std::string_view bytes) = 0;
  // Creates or replaces every file of the set, all of them or (as far as the
  // system allows) none: no reader ever sees one of them half written. Throws
  // Fault naming the file that could not be written. This default writes them
  // one after the other.
  virtual void WriteTextsWhole(std::span<const TextFile> set) {
    for (const TextFile& file : set) WriteText(file.path, file.bytes);
  }

  // The full path that a path names on this system, for the sysop's messages
  // (the path itself where there is no such thing). Never throws.
  virtual std::string FullPath(const std::string& path) { return path; }
};

}  // namespace quarn::platform
