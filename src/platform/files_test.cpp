// The file services, run as one table of cases on LinuxFiles (in a temporary
// directory) and on MemFiles, plus what only the real file system can show.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dospath.h"
#include "platform/linux/linux.h"
#include "platform/textreader.h"
#include "session/fault.h"
#include "support/fakes.h"

// Every pread, pwrite and opendir of the test binary passes through here, so a
// test can see how a record reached the disk (or make the disk take less of
// it), let another writer in at that moment, and count directory scans.
namespace {
// Counts every pwrite of the process, a racing writer's included, so a test sets it to 0 right
// before the write it measures.
int pwriteCalls = 0;
size_t lastPwriteSize = 0;
std::function<void()> racingWriter;  // runs once, after the next pread or before the next pwrite
// What the next pwrite calls do: take at most n bytes, or fail (-1, ENOSPC).
std::vector<ssize_t> pwritePlan;
int opendirCalls = 0;

// The hook is emptied before it runs, for two reasons: the writer's own pread and pwrite calls
// must not start it again, and the writer may set a new hook for the next call, which then
// survives.
void LetTheRacingWriterIn() {
  if (!racingWriter) return;
  const std::function<void()> writer = std::move(racingWriter);
  racingWriter = nullptr;
  writer();
}
}  // namespace

// Asks the kernel directly, since this definition takes the place of the C library's and calling
// pread here would recurse. The other writer comes in after the bytes are read, so the caller goes
// on with a look that may already be out of date.
extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  const auto r = static_cast<ssize_t>(syscall(SYS_pread64, fd, buf, count, offset));
  LetTheRacingWriterIn();
  return r;
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  ++pwriteCalls;
  // The size asked for, noted before the plan shortens the write.
  lastPwriteSize = count;
  LetTheRacingWriterIn();
  if (!pwritePlan.empty()) {
    // Each call uses up one step. A plan of {16, -1} lets the first call take 16 bytes and fails
    // the second; once the plan is empty, writes pass whole.
    const ssize_t step = pwritePlan.front();
    pwritePlan.erase(pwritePlan.begin());
    if (step < 0) {
      errno = ENOSPC;
      return -1;
    }
    count = std::min(count, static_cast<size_t>(step));
  }
  return syscall(SYS_pwrite64, fd, buf, count, offset);
}

extern "C" DIR* opendir(const char* name) {
  ++opendirCalls;
  using Real = DIR* (*)(const char*);
  // RTLD_NEXT finds the definition that comes after this one, the C library's; the static keeps
  // it, so the lookup is done once.
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "opendir"));
  return real(name);
}

namespace quarn::platform {
namespace {

namespace fs = std::filesystem;

// A missing file reads as "", just like an empty one; a test that must tell the two apart asks
// Exists as well.
std::string ReadDiskFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteDiskFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary that dies at the end of the statement, so the bytes are flushed and
  // the file is closed before the caller goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quarn-files-XXXXXX").string();
    // mkdtemp fills in the X's in place, hence the writable string, and opens the directory to its
    // owner alone. The permissions set next let the unprivileged child of RunAsNobody reach the
    // files too.
    path_ = mkdtemp(pattern.data());
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                               fs::perms::group_read | fs::perms::others_read);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // The directory as a DOS path with a drive prefix and backslashes.
  std::string DosPath() const {
    std::string dos = "C:" + path_.string();
    for (char& c : dos) {
      if (c == '/') c = '\\';
    }
    return dos;
  }

 private:
  fs::path path_;
};

// Runs fn in a child process without root's power over permissions; the child
// reports through its exit code (0 = fn returned "").
std::string RunAsNobody(const std::function<std::string()>& fn) {
  // The text that fn returns comes back through this pipe. The exit code is 0 whenever that text
  // could be written, and any other end of the child gives "child failed".
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    std::string result;
    // The group goes first: once the user is no longer root, setgid would be refused. A test run
    // that is not root to begin with keeps its own user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      result = "cannot drop privileges";
    } else {
      result = fn();
    }
    if (write(pipeFds[1], result.data(), result.size()) < 0) _exit(2);
    _exit(0);
  }
  // The parent's copy of the write end has to go, or the read loop would never see the end of the
  // pipe. Reading comes before waitpid, so a long result cannot leave the child blocked on a full
  // pipe.
  close(pipeFds[1]);
  std::string result;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return result;
}

// One implementation under test, with direct access to its stored bytes.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Files& files() = 0;
  // A DOS path naming `name` (a relative path of the backend's root).
  virtual std::string Path(const std::string& name) const = 0;
  virtual void Put(const std::string& name, const std::string& bytes) = 0;
  virtual std::string Get(const std::string& name) const = 0;
  virtual bool Exists(const std::string& name) const = 0;
  // Runs fn where `name` may be read but not written.
  virtual std::string WithReadOnly(const std::string& name,
                                   const std::function<std::string(Files&)>& fn) = 0;
};

// Puts and gets bytes with standard streams, past LinuxFiles, so the code under test never vouches
// for itself. Its LinuxFiles has no base directory here, which is why Path gives a whole path with
// a drive prefix.
class LinuxBackend : public Backend {
 public:
  Files& files() override { return files_; }
  std::string Path(const std::string& name) const override {
    std::string dos = name;
    for (char& c : dos) {
      if (c == '/') c = '\\';
    }
    return dir_.DosPath() + "\\" + dos;
  }
  void Put(const std::string& name, const std::string& bytes) override {
    WriteDiskFile(dir_.path() / name, bytes);
  }
  std::string Get(const std::string& name) const override {
    return ReadDiskFile(dir_.path() / name);
  }
  bool Exists(const std::string& name) const override { return fs::exists(dir_.path() / name); }
  std::string WithReadOnly(const std::string& name,
                           const std::function<std::string(Files&)>& fn) override {
    // Root may write in spite of the mode bits, so fn runs in a child that has given root up. What
    // fn changes in memory is lost with that child; only the returned text comes back.
    fs::permissions(dir_.path() / name,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return RunAsNobody([&] { return fn(files_); });
  }

 private:
  TempDir dir_;
  LinuxFiles files_;
};

// The same contract in memory: Path puts each name below one made-up root, and Put, Get and Exists
// go through it too, so tests name files alike on both backends. WithReadOnly needs no child
// process, as the double itself refuses the writes.
class MemBackend : public Backend {
 public:
  Files& files() override { return files_; }
  std::string Path(const std::string& name) const override { return "C:\\ROOT\\" + name; }
  void Put(const std::string& name, const std::string& bytes) override {
    files_.Put(Path(name), bytes);
  }
  std::string Get(const std::string& name) const override { return files_.Get(Path(name)); }
  bool Exists(const std::string& name) const override { return files_.Exists(Path(name)); }
  std::string WithReadOnly(const std::string& name,
                           const std::function<std::string(Files&)>& fn) override {
    files_.MakeReadOnly(Path(name));
    return fn(files_);
  }

 private:
  MemFiles files_;
};

// Runs each test once per backend. A fresh backend is built in SetUp, so every test starts with no
// files, and its destruction removes what the test left.
class FilesTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "linux") {
      backend_ = std::make_unique<LinuxBackend>();
    } else {
      backend_ = std::make_unique<MemBackend>();
    }
  }
  Backend& b() { return *backend_; }
  Files& files() { return backend_->files(); }

 private:
  std::unique_ptr<Backend> backend_;
};

// Collects lines up to the end or a Ctrl-Z. AtEnd is asked before each read because ReadLine gives
// "" both for an empty line and at the end.
std::vector<std::string> Lines(TextReader& reader) {
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  return lines;
}

TEST_P(FilesTest, LinesEndAtCrLfLfOrLoneCrAndCtrlZEndsTheFile) {
  b().Put("t.txt", "crlf\r\nlf\nlone\r\r\nafter-empty\r\n\x1aSAUCE00 not text\r\n");
  auto reader = files().OpenText(b().Path("t.txt"));
  // In "lone\r\r\n" the first CR ends the line on its own and the CR LF after it ends an empty
  // one, hence the "" in the list.
  EXPECT_EQ(Lines(*reader), (std::vector<std::string>{"crlf", "lf", "lone", "", "after-empty"}));
  EXPECT_EQ(reader->ReadLine(), "");

  b().Put("last.txt", "no line end");
  EXPECT_EQ(Lines(*files().OpenText(b().Path("last.txt"))),
            (std::vector<std::string>{"no line end"}));
  // CP437 bytes pass through undecoded.
  b().Put("art.ans", "\xdb\xb0\x1b[1m\xff");
  EXPECT_EQ(files().OpenText(b().Path("art.ans"))->ReadLine(), "\xdb\xb0\x1b[1m\xff");
}

TEST_P(FilesTest, LongLinesAreKeptInPartAndShownInPieces) {
  // A line end straddling two read blocks is still one line end.
  const std::string first(kReadBlock - 1, 'x');
  b().Put("long.txt", first + "\r\n" + std::string(10000, 'y') + "\nshort\r\nabcdef\r\n");
  auto reader = files().OpenText(b().Path("long.txt"));
  EXPECT_EQ(reader->ReadLine(), first.substr(0, kLineKeep));
  EXPECT_EQ(reader->LastLineLength(), first.size());
  const uint64_t second = reader->Offset();
  EXPECT_EQ(reader->ReadLine(), std::string(kLineKeep, 'y'));
  EXPECT_EQ(reader->LastLineLength(), 10000u);
  EXPECT_EQ(reader->ReadLine(), "short");
  bool ended = true;
  EXPECT_EQ(reader->ReadLinePiece(4, ended), "abcd");
  EXPECT_FALSE(ended);
  EXPECT_EQ(reader->ReadLinePiece(4, ended), "ef");
  EXPECT_TRUE(ended);
  EXPECT_TRUE(reader->AtEnd());
  EXPECT_EQ(reader->ReadLinePiece(4, ended), "");
  EXPECT_TRUE(ended);
  // Back to a line read earlier, and on from there.
  reader->Seek(second);
  EXPECT_EQ(reader->ReadLine().size(), kLineKeep);
  EXPECT_EQ(reader->ReadLine(), "short");
  // An appended piece follows what the text held already.
  b().Put("piece.txt", "abcdef\r\n");
  reader = files().OpenText(b().Path("piece.txt"));
  std::string piece = "xy";
  reader->AppendLinePiece(piece, 4, ended);
  EXPECT_EQ(piece, "xyabcd");
  EXPECT_FALSE(ended);
  reader->AppendLinePiece(piece, 4, ended);
  EXPECT_EQ(piece, "xyabcdef");
  EXPECT_TRUE(ended);
  // Items and number texts are kept to the same length.
  b().Put("items.dat", std::string(9000, '7') + ",8");
  reader = files().OpenText(b().Path("items.dat"));
  EXPECT_EQ(reader->ReadItem(), std::string(kLineKeep, '7'));
  EXPECT_EQ(reader->ReadItem(), "8");
}

// Every piece of a text, read with ReadLinePiece or with ReadLinePieceView
// (each view copied before the next read), with whether it ended its line.
std::vector<std::pair<std::string, bool>> AllPieces(const std::string& text, size_t most,
                                                    bool view) {
  auto reader = MakeTextReader(text);
  std::vector<std::pair<std::string, bool>> pieces;
  while (!reader->AtEnd()) {
    bool ended = false;
    std::string piece = view ? std::string(reader->ReadLinePieceView(most, ended))
                             : reader->ReadLinePiece(most, ended);
    pieces.emplace_back(std::move(piece), ended);
  }
  return pieces;
}

TEST(TextReader, PieceViewsAreThePiecesWhereverTheBlockEnds) {
  const std::string block(kReadBlock - 3, 'x');
  // What follows the block fills the next one: a view left in the first
  // block would see it.
  const std::string next(kReadBlock, 'z');
  const std::vector<std::string> texts = {
      "abcdef\r\nabcd\r\nab",                   // a piece ending on a line end; no last line end
      block + "ab\r\n" + next,                  // the line end across the block's end
      block + "abc\r\n" + next,                 // a CR as the next block's first byte
      block + "abcdefgh\r\n",                   // a piece across the block's end
      "abcd\nef\x1a\r\nafter the end of text",  // Ctrl-Z ends the text
      std::string(3 * kReadBlock + 5, 'y') + "\n",  // pieces over several blocks
  };
  for (const std::string& text : texts) {
    for (const size_t most : {size_t{1}, size_t{4}, size_t{8}, size_t{1000}}) {
      EXPECT_EQ(AllPieces(text, most, true), AllPieces(text, most, false))
          << "text of " << text.size() << " bytes, pieces of " << most;
    }
  }
}

TEST_P(FilesTest, NamesAsDosOpenedThem) {
  b().Put("Home/BRAINWAV.ZOR", "cut");
  b().Put("Home/TEST1.IGM", "blank");
  b().Put("Home/LONGNAME12.TXT", "whole");
  // This is exactly what LONGNAME12.TXT is cut to, so a lookup that tried the 8.3 name first would
  // read "other" below.
  b().Put("Home/LONGNAME.TXT", "other");
  struct Case {
    const char* path;
    const char* line;
  } cases[] = {
      {"home/BRAINWAVES.ZOR", "cut"},    // no whole match: the 8.3 name
      {"home/TEST1.IGM  ", "blank"},     // trailing blanks are not part of it
      {"HOME /test1.igm", "blank"},      // nor of a folder's name
      {"home/LONGNAME12.TXT", "whole"},  // a whole match wins over the cut one
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(files().CanOpen(b().Path(c.path))) << c.path;
    EXPECT_EQ(files().OpenText(b().Path(c.path))->ReadLine(), c.line) << c.path;
  }
  // Cut to BRAINWAV.LOR, which does not exist either: the extension still has to match.
  EXPECT_FALSE(files().CanOpen(b().Path("home/BRAINWAVES.LOR")));
  // Appending to a name that only the cut form matches writes there.
  files().AppendText(b().Path("home/BRAINWAVES.ZOR"), "+");
  EXPECT_EQ(b().Get("Home/BRAINWAV.ZOR"), "cut+");
}

TEST_P(FilesTest, ItemsAndNumberTexts) {
  struct Case {
    const char* bytes;
    bool numbers;
    std::vector<std::string> expected;
  } cases[] = {
      {"  \"Smith, John\" junk, 42 ,x\r\n\"q\"\r\n\r\nlast",
       false,
       {"Smith, John", "42", "x", "q", "last"}},
      {"a,,b\r\n,c", false, {"a", "", "b", "", "c"}},
      {"\"open quote, no end\r\nnext", false, {"open quote, no end", "next"}},
      {"one\r\ntwo\x1athree", false, {"one", "two"}},
      {" 0 \r\n 59 \r\n", true, {"0", "59"}},
      {"1 , 2,3\r\n\r\n  -4\t5", true, {"1", "2", "3", "-4", "5"}},
  };
  for (const Case& c : cases) {
    b().Put("items.dat", c.bytes);
    auto reader = files().OpenText(b().Path("items.dat"));
    std::vector<std::string> got;
    // Trailing blanks and line ends must be consumed along with an item. If they were left over
    // after "59", AtEnd would be false and the loop would add one more, empty, text.
    while (!reader->AtEnd())
      got.push_back(c.numbers ? reader->ReadNumberText() : reader->ReadItem());
    EXPECT_EQ(got, c.expected) << c.bytes;
    EXPECT_EQ(reader->ReadItem(), "") << c.bytes;
  }
}

TEST_P(FilesTest, NamesIgnoreCaseSeparatorsAndDrive) {
  b().Put("Data/Players.Dat", "found");
  EXPECT_EQ(files().OpenText(b().Path("dAtA\\pLaYeRs.DaT"))->ReadLine(), "found");
  EXPECT_TRUE(files().CanOpen(b().Path("data/players.dat")));
  EXPECT_FALSE(files().CanOpen(b().Path("data/missing.dat")));
}

TEST_P(FilesTest, FailuresAreFaultsNamingThePath) {
  const std::string missing = b().Path("NOPE.TXT");
  // Caught by hand rather than with EXPECT_THROW because the message is checked too: it has to
  // name the file.
  try {
    files().OpenText(missing);
    ADD_FAILURE() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_NE(std::string(fault.what()).find("NOPE.TXT"), std::string::npos) << fault.what();
  }
}

TEST_P(FilesTest, LineViewsReadAsLinesDoWhereverABlockEnds) {
  const std::string block(kReadBlock - 2, 'x');
  const std::vector<std::string> texts = {
      block + "\r\nnext\r\n",             // CR LF whole at the block's end
      block + "a\r\nnext\n",              // a CR last in the block, its LF in the next
      block + "abc\r\nnext",              // a line across the block's end
      std::string(9000, 'y') + "\rlast",  // longer than is kept
      "a\r\n\r\nb\nc\rd\x1a after Ctrl-Z",
  };
  for (const std::string& text : texts) {
    b().Put("v.txt", text);
    auto lines = files().OpenText(b().Path("v.txt"));
    auto views = files().OpenText(b().Path("v.txt"));
    while (!lines->AtEnd()) {
      const std::string line = lines->ReadLine();
      EXPECT_EQ(views->ReadLineView(), line);
      EXPECT_EQ(views->LastLineLength(), lines->LastLineLength());
      EXPECT_EQ(views->Offset(), lines->Offset());
    }
    EXPECT_TRUE(views->AtEnd());
    EXPECT_EQ(views->ReadLineView(), "");
  }
}

TEST_P(FilesTest, RecordFiles) {
  const std::string path = b().Path("PLAYERS.DAT");
  auto records = files().OpenRecords(path, 4, RecordAccess::kReadWrite);
  EXPECT_TRUE(b().Exists("PLAYERS.DAT"));  // created empty when missing
  EXPECT_EQ(b().Get("PLAYERS.DAT"), "");

  EXPECT_EQ(records->Read(1), std::string(4, '\0'));
  EXPECT_TRUE(records->LastReadPastEnd());

  records->Write(2, "abcd");
  EXPECT_EQ(b().Get("PLAYERS.DAT"), std::string(4, '\0') + "abcd");
  EXPECT_EQ(records->Read(2), "abcd");
  EXPECT_FALSE(records->LastReadPastEnd());
  records->Write(1, "wxyz");
  EXPECT_EQ(b().Get("PLAYERS.DAT"), "wxyzabcd");
  EXPECT_EQ(records->Read(3), std::string(4, '\0'));
  EXPECT_TRUE(records->LastReadPastEnd());

  EXPECT_THROW(records->Read(0), Fault);
  EXPECT_THROW(records->Write(1, "toolong"), Fault);
  EXPECT_EQ(b().Get("PLAYERS.DAT"), "wxyzabcd");

  b().Put("SHORT.DAT", "abcdef");
  auto shortFile = files().OpenRecords(b().Path("short.dat"), 4, RecordAccess::kReadWrite);
  EXPECT_EQ(shortFile->Read(2), std::string("ef\0\0", 4));
  EXPECT_TRUE(shortFile->LastReadPastEnd());
  // A block read gives what the file holds, ending mid-record at its end.
  char block[12] = {};
  EXPECT_EQ(shortFile->ReadBlock(1, 3, block), 6u);
  EXPECT_EQ(std::string(block, 6), "abcdef");
  EXPECT_EQ(shortFile->ReadBlock(3, 3, block), 0u);
}

TEST_P(FilesTest, ReadOnlyFileFallsBackToReading) {
  b().Put("PLAYERS.DAT", "rec1rec2");
  const std::string path = b().Path("PLAYERS.DAT");
  // Reports by text instead of gtest checks, since on the Linux backend this runs in a forked
  // child whose failures would not reach the test.
  const std::string outcome = b().WithReadOnly("PLAYERS.DAT", [&](Files& f) -> std::string {
    try {
      f.OpenRecords(path, 4, RecordAccess::kReadWrite);
      return "read-write open of a read-only file succeeded";
    } catch (const Fault&) {
    }
    auto records = f.OpenRecords(path, 4, RecordAccess::kReadWriteElseRead);
    if (records->Read(2) != "rec2") return "read failed";
    try {
      records->Write(1, "XXXX");
      return "write to a read-only open succeeded";
    } catch (const Fault&) {
    }
    return "";
  });
  EXPECT_EQ(outcome, "");
  EXPECT_EQ(b().Get("PLAYERS.DAT"), "rec1rec2");
}

TEST_P(FilesTest, WriteReplacesAndAppendAddsOrCreates) {
  b().Put("Q.CFG", "old contents");
  // The new text is shorter than the old, so a file that was overwritten but not truncated would
  // show a remainder of "old contents".
  files().WriteText(b().Path("q.cfg"), "new\r\n");
  EXPECT_EQ(b().Get("Q.CFG"), "new\r\n");
  files().AppendText(b().Path("NEWS.TXT"), "one\r\n");
  files().AppendText(b().Path("news.txt"), "two\r\n");
  EXPECT_EQ(b().Get("NEWS.TXT"), "one\r\ntwo\r\n");
}

TEST_P(FilesTest, AppendGoesInPlaceOfATrailingCtrlZ) {
  const struct {
    const char* before;
    const char* after;  // once "new\r\n" is appended
  } cases[] = {
      {"old\r\n\x1a", "old\r\nnew\r\n"},
      {"\x1a", "new\r\n"},
      {"old\r\n\x1aSAUCE00", "old\r\n\x1aSAUCE00new\r\n"},  // not last: nothing is cut
      // A longer run: the line from its first byte on, the rest blanks before the break.
      {"old\r\n\x1a\x1a\x1a", "old\r\nnew  \r\n"},
      {"\x1a\x1a\x1a\x1a\x1a\x1a\x1a\x1a", "new       \r\n"},
  };
  for (const auto& c : cases) {
    b().Put("NEWS.TXT", c.before);
    files().AppendText(b().Path("news.txt"), "new\r\n");
    EXPECT_EQ(b().Get("NEWS.TXT"), c.after) << c.before;
  }
}

INSTANTIATE_TEST_SUITE_P(BothFileSystems, FilesTest, testing::Values("linux", "mem"));

// ---- What only the real file system shows

// A folder lists its files, not its folders, whatever the case of its name.
TEST_P(FilesTest, AFolderListsItsFiles) {
  b().Put("Sub/b.igm", "x");
  b().Put("Sub/A.ZOR", "x");
  b().Put("Sub/deeper/c.igm", "x");
  b().Put("top.txt", "x");
  std::vector<std::string> folded;
  for (const std::string& name : files().FileNames(b().Path("SUB"))) {
    folded.push_back(FoldName(name));
  }
  EXPECT_EQ(folded, (std::vector<std::string>{"a.zor", "b.igm"}));
  EXPECT_THROW(files().FileNames(b().Path("top.txt")), Fault);
  EXPECT_THROW(files().FileNames(b().Path("none")), Fault);
}

TEST(LinuxFiles, ExactSpellingWinsElseFirstCaseInsensitiveMatch) {
  TempDir dir;
  WriteDiskFile(dir.path() / "a.txt", "lower");
  WriteDiskFile(dir.path() / "A.TXT", "upper");
  WriteDiskFile(dir.path() / "A.txt", "mixed");
  LinuxFiles files(dir.path().string());
  EXPECT_EQ(files.OpenText("a.txt")->ReadLine(), "lower");
  EXPECT_EQ(files.OpenText("A.txt")->ReadLine(), "mixed");
  // No spelling matches exactly, so byte order decides. Capitals sort before small letters, which
  // gives A.TXT, A.txt, a.txt.
  EXPECT_EQ(files.OpenText("a.TXT")->ReadLine(), "upper");  // first in byte order
}

TEST(LinuxFiles, CreatedFilesReuseAnExistingSpelling) {
  TempDir dir;
  WriteDiskFile(dir.path() / "Home/News.Txt", "old\r\n");
  WriteDiskFile(dir.path() / "TimeLeft.1", " 5 \r\n");
  LinuxFiles files(dir.path().string());
  files.AppendText("HOME\\NEWS.TXT", "new\r\n");
  files.WriteText("TIMELEFT.1", " 0 \r\n 59 \r\n");
  files.WriteText("home/QuarnIgm.Cfg", "x");
  // An absolute path, which does not start at the base directory. The returned record file is
  // dropped at once and closes, but the empty file it created stays for the listing below.
  files.OpenRecords("C:" + (dir.path() / "ZORVANE.3").string(), 80, RecordAccess::kReadWrite);

  std::vector<std::string> names;
  // Lists the whole tree, so a second file under another spelling, for example a TIMELEFT.1 beside
  // TimeLeft.1, would show up.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    names.push_back(fs::relative(entry.path(), dir.path()).string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Home", "Home/News.Txt", "Home/QuarnIgm.Cfg",
                                             "TimeLeft.1", "ZORVANE.3"}));
  EXPECT_EQ(ReadDiskFile(dir.path() / "Home/News.Txt"), "old\r\nnew\r\n");
  EXPECT_EQ(ReadDiskFile(dir.path() / "TimeLeft.1"), " 0 \r\n 59 \r\n");
}

TEST(LinuxFiles, ASetWrittenWholeReplacesEveryFileOrNone) {
  TempDir dir;
  WriteDiskFile(dir.path() / "modem.cfg", "old modem\r\n");
  LinuxFiles files(dir.path().string());
  const std::vector<TextFile> set = {{"MODEM.CFG", "new modem\r\n"}, {"TimeLeft.0", " 9 \r\n"}};
  files.WriteTextsWhole(set);
  const auto names = [&dir] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"TimeLeft.0", "modem.cfg"}));
  EXPECT_EQ(ReadDiskFile(dir.path() / "modem.cfg"), "new modem\r\n");
  EXPECT_EQ(ReadDiskFile(dir.path() / "TimeLeft.0"), " 9 \r\n");

  // A target that cannot be replaced: the other keeps its bytes, nothing is left over.
  fs::remove(dir.path() / "TimeLeft.0");
  // A directory in the place of the second file makes the set fail, whatever was already done for
  // the first one.
  fs::create_directory(dir.path() / "TimeLeft.0");
  EXPECT_THROW(files.WriteTextsWhole(set), Fault);
  // The set before holds the same modem bytes as the disk, so it could not show whether the first
  // file was touched. This one brings different bytes, and reaches the directory by another
  // spelling.
  const std::vector<TextFile> other = {{"MODEM.CFG", "other\r\n"}, {"TIMELEFT.0", " 1 \r\n"}};
  EXPECT_THROW(files.WriteTextsWhole(other), Fault);
  EXPECT_EQ(names(), (std::vector<std::string>{"TimeLeft.0", "modem.cfg"}));
  EXPECT_EQ(ReadDiskFile(dir.path() / "modem.cfg"), "new modem\r\n");
}

TEST(LinuxFiles, RelativePathsStartAtTheBaseAndDotDotWorks) {
  TempDir dir;
  WriteDiskFile(dir.path() / "node1/MODEM.1", "Sysop\r\n");
  WriteDiskFile(dir.path() / "quarn/IGMLIST.DAT", "list\r\n");
  LinuxFiles files((dir.path() / "node1").string());
  EXPECT_EQ(files.OpenText("modem.1")->ReadLine(), "Sysop");
  EXPECT_EQ(files.OpenText("..\\QUARN\\igmlist.dat")->ReadLine(), "list");
  // The ".." stays in the resolved path as it was given; only the spelling of existing components
  // is taken from the disk.
  EXPECT_EQ(files.Resolve("..\\QUARN\\igmlist.dat"),
            (dir.path() / "node1/../quarn/IGMLIST.DAT").string());
  // Nothing matches "sub", so it and the name after it keep the spelling given, and Resolve does
  // not fail.
  EXPECT_EQ(files.Resolve("sub\\NEW.TXT"), (dir.path() / "node1/sub/NEW.TXT").string());
}

TEST(LinuxFiles, ADirectoryIsNoFile) {
  TempDir dir;
  fs::create_directories(dir.path() / "Sub");
  LinuxFiles files(dir.path().string());
  EXPECT_FALSE(files.CanOpen("SUB"));
  EXPECT_THROW(files.OpenText("sub"), Fault);
  EXPECT_THROW(files.OpenRecords("sub", 240, RecordAccess::kReadWriteElseRead), Fault);
  // Writing creates a missing file but not a missing folder.
  EXPECT_THROW(files.WriteText("nodir/x.txt", "x"), Fault);
  EXPECT_THROW(files.AppendText("nodir/x.txt", "x"), Fault);
}

TEST(LinuxFiles, ARecordGoesToDiskInOnePositionedWrite) {
  TempDir dir;
  LinuxFiles files(dir.path().string());
  auto records = files.OpenRecords("PLAYERS.DAT", 240, RecordAccess::kReadWrite);
  // Reset after the open, so that only the record itself is counted.
  pwriteCalls = 0;
  // Record 3 starts at 2 * 240 = 480; the two records skipped read as zero bytes.
  records->Write(3, std::string(240, 'r'));
  EXPECT_EQ(pwriteCalls, 1);
  EXPECT_EQ(lastPwriteSize, 240u);
  EXPECT_EQ(ReadDiskFile(dir.path() / "PLAYERS.DAT"),
            std::string(480, '\0') + std::string(240, 'r'));
}

TEST(LinuxFiles, TwoNodesAppendingAfterACtrlZAtOnceKeepBothLines) {
  // The other node appends right after this one looked at the last byte, or
  // right before this one writes over the Ctrl-Z.
  const struct {
    const char* moment;
    const char* before;
    bool atTheLook;
    const char* after;
  } cases[] = {
      {"at the look", "old\r\n\x1a", true, "old\r\nother\r\nnew\r"},
      {"at the write", "old\r\n\x1a", false, "old\r\nnew\r\nother\r\n"},
      {"at the look, a run", "old\r\n\x1a\x1a\x1a", true, "old\r\nother  \r\nnew\r"},
      {"at the write, a run", "old\r\n\x1a\x1a\x1a", false, "old\r\nnew  \r\nother\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteDiskFile(dir.path() / "NEWS.TXT", c.before);
    LinuxFiles node1(dir.path().string()), node2(dir.path().string());
    const auto other = [&] { node2.AppendText("NEWS.TXT", "other\r\n"); };
    if (c.atTheLook) {
      racingWriter = other;
    } else {
      // Let the look through, then the other node in before the write.
      racingWriter = [&] { racingWriter = other; };
    }
    node1.AppendText("NEWS.TXT", "new\r\n");
    EXPECT_FALSE(racingWriter) << c.moment;
    racingWriter = nullptr;  // it holds this case's locals
    EXPECT_EQ(ReadDiskFile(dir.path() / "NEWS.TXT"), c.after) << c.moment;
  }
}

TEST(LinuxFiles, OnlyARegularFileIsAFileAndNoOpenWaits) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "igmlist.txt").c_str(), 0666), 0);
  // The link leads to a device that never runs out of bytes, so it is the target's type that has
  // to be looked at, not that of the link.
  fs::create_symlink("/dev/zero", dir.path() / "NEWS.TXT");
  LinuxFiles files(dir.path().string());
  alarm(20);  // an open that waits would hold the test for ever
  for (const char* name : {"IGMLIST.TXT", "news.txt"}) {
    EXPECT_FALSE(files.CanOpen(name)) << name;
    try {
      files.OpenText(name);
      ADD_FAILURE() << name << " opened";
    } catch (const Fault& fault) {
      // The reason is checked as well, because a Fault alone could also mean that the name was not
      // found.
      EXPECT_NE(std::string(fault.what()).find("not a regular file"), std::string::npos)
          << fault.what();
    }
    EXPECT_THROW(files.OpenRecords(name, 240, RecordAccess::kReadWriteElseRead), Fault) << name;
    EXPECT_THROW(files.AppendText(name, "x\r\n"), Fault) << name;
    EXPECT_THROW(files.WriteText(name, "x\r\n"), Fault) << name;
  }
  // Cancels the alarm, which would otherwise kill the test program during a later test.
  alarm(0);
}

TEST(LinuxFiles, ARecordCutShortGoesOnOrLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string four = std::string(480, 'a') + std::string(480, 'b');
  WriteDiskFile(dir.path() / "PLAYERS.DAT", four);
  LinuxFiles files(dir.path().string());
  auto records = files.OpenRecords("PLAYERS.DAT", 240, RecordAccess::kReadWrite);

  pwriteCalls = 0;
  pwritePlan = {16};  // the disk takes 16 bytes, then the rest
  records->Write(5, std::string(240, 'r'));
  // One call that took 16 bytes and one for the other 224; the file then ends at 5 * 240 = 1200.
  EXPECT_EQ(pwriteCalls, 2);
  EXPECT_EQ(ReadDiskFile(dir.path() / "PLAYERS.DAT"), four + std::string(240, 'r'));

  pwritePlan = {16, -1};  // 16 bytes, then the disk is full
  // The 16 bytes stretch the file to 1216 before the disk is full, so it has to be cut back to
  // 1200 or a piece of record 6 would remain.
  EXPECT_THROW(records->Write(6, std::string(240, 's')), Fault);
  EXPECT_EQ(ReadDiskFile(dir.path() / "PLAYERS.DAT"), four + std::string(240, 'r'));
  pwritePlan.clear();
}

TEST(LinuxFiles, AFolderIsScannedForASpellingOnceWhileUnchanged) {
  TempDir dir;
  WriteDiskFile(dir.path() / "big/home/TEST.IGM", "script");
  for (int i = 0; i < 200; ++i)
    WriteDiskFile(dir.path() / "big" / ("entry" + std::to_string(i)), "");
  LinuxFiles files(dir.path().string());
  opendirCalls = 0;
  EXPECT_EQ(files.OpenText("BIG/HOME/TEST.IGM")->ReadLine(), "script");
  const int firstScans = opendirCalls;
  // Two folders have to be scanned at least: the base for the spelling of BIG, and big for that of
  // HOME.
  EXPECT_GE(firstScans, 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(files.OpenText("BIG/HOME/TEST.IGM")->ReadLine(), "script");
  // Three more opens of the same path and not one more scan: the spellings found are remembered as
  // long as the folders do not change.
  EXPECT_EQ(opendirCalls, firstScans);

  // A folder that changed is scanned again, and what it holds now counts.
  fs::rename(dir.path() / "big/home", dir.path() / "big/Home");
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};  // a change time of its own
  // Leaves the access time alone and sets the modification time to second 1, so the change shows
  // even if the rename fell within the same clock tick as the last scan.
  ASSERT_EQ(utimensat(AT_FDCWD, (dir.path() / "big").c_str(), times, 0), 0);
  EXPECT_EQ(files.OpenText("BIG/HOME/TEST.IGM")->ReadLine(), "script");
  EXPECT_GT(opendirCalls, firstScans);
}

TEST(LinuxFiles, FoldersForTheThrowAwayInstallation) {
  TempDir dir;
  WriteDiskFile(dir.path() / "Igms/b.zor", std::string("art\x1a\r\nSAUCE", 12));
  WriteDiskFile(dir.path() / "Igms/A.ZOR", "");
  WriteDiskFile(dir.path() / "Igms/sub/inner.txt", "not listed");
  LinuxFiles files(dir.path().string());

  EXPECT_EQ(files.FileNames("IGMS"), (std::vector<std::string>{"A.ZOR", "b.zor"}));
  EXPECT_EQ(files.ReadBytes("igms\\B.ZOR"), std::string("art\x1a\r\nSAUCE", 12));
  const std::string made = files.MakeNewFolder("igms", "try-");
  EXPECT_TRUE(fs::is_directory(made)) << made;
  EXPECT_EQ(fs::path(made).parent_path(), dir.path() / "Igms");
  EXPECT_NE(files.MakeNewFolder("igms", "try-"), made);
  files.MakeFolder(made + "/node0");
  EXPECT_TRUE(fs::is_directory(made + "/node0"));

  EXPECT_THROW(files.MakeFolder(made + "/node0"), Fault);
  EXPECT_THROW(files.FileNames("missing"), Fault);
  EXPECT_THROW(files.ReadBytes("igms/sub"), Fault);
  EXPECT_THROW(files.MakeNewFolder("missing", "try-"), Fault);
}

TEST(MemFiles, FailedWritesAndKeys) {
  MemFiles files;
  files.Put("C:\\Data\\X.DAT", "abcd");
  // Another spelling and other separators, yet the same file, since both paths come down to one
  // key. Reading still works, and so does a read-write open; only the writes fail.
  files.FailWrites("/data/x.dat");
  auto records = files.OpenRecords("\\DATA\\X.DAT", 4, RecordAccess::kReadWrite);
  EXPECT_EQ(records->Read(1), "abcd");
  EXPECT_THROW(records->Write(1, "zzzz"), Fault);
  EXPECT_THROW(files.AppendText("/DATA/X.DAT", "z"), Fault);
  EXPECT_EQ(files.Get("c:/data/x.dat"), "abcd");
  // The drive prefix turns into the leading slash, "." is dropped, and ".." takes "b" away with
  // it. The relative path in the next check gets no leading slash.
  EXPECT_EQ(MemFiles::Key("C:\\A\\.\\b\\..\\C.txt"), "/a/c.txt");
  EXPECT_EQ(MemFiles::Key("node\\MODEM.1"), "node/modem.1");
}

}  // namespace
}  // namespace quarn::platform
