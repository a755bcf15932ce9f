#include "platform/textreader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace quarn::platform {

namespace {

constexpr char kCtrlZ = 26;
constexpr uint64_t kWholeLine = std::numeric_limits<uint64_t>::max();

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// The first CR or LF in [begin, end), or end.
const char* FindLineEnd(const char* begin, const char* end) {
  const void* lf = std::memchr(begin, '\n', static_cast<size_t>(end - begin));
  const char* stop = lf != nullptr ? static_cast<const char*>(lf) : end;
  const void* cr = std::memchr(begin, '\r', static_cast<size_t>(stop - begin));
  return cr != nullptr ? static_cast<const char*>(cr) : stop;
}

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t ReadAt(uint64_t offset, char* into, size_t size) override {
    if (offset >= bytes_.size()) return 0;
    return bytes_.copy(into, size, static_cast<size_t>(offset));
  }

 private:
  std::string bytes_;
};

class StreamTextReader : public TextReader {
 public:
  StreamTextReader(std::unique_ptr<ByteSource> source, FileStamp stamp)
      : source_(std::move(source)), stamp_(stamp) {}

  bool AtEnd() override { return Peek() < 0; }

  std::string ReadLine() override {
    std::string line;
    uint64_t taken = 0;
    TakeLine(line, kLineKeep, kWholeLine, taken);
    lastLineLength_ = taken;
    return line;
  }

  std::string_view ReadLineView() override {
    if (!Fill()) {
      lastLineLength_ = 0;
      return {};
    }
    const char* begin = block_.get() + pos_;
    const char* end = block_.get() + length_;
    const char* stop = FindLineEnd(begin, end);
    // Whole in the block, its line end too (a CR at the block's end may have
    // its LF in the next block, which would overwrite this one).
    if (stop < end && (*stop == '\n' || stop + 1 < end)) {
      const auto n = static_cast<size_t>(stop - begin);
      pos_ += n;
      SkipLineEnd();
      lastLineLength_ = n;
      return {begin, std::min(n, kLineKeep)};
    }
    spill_.clear();
    uint64_t taken = 0;
    TakeLine(spill_, kLineKeep, kWholeLine, taken);
    lastLineLength_ = taken;
    return spill_;
  }

  uint64_t LastLineLength() const override { return lastLineLength_; }

  std::string ReadLinePiece(size_t most, bool& ended) override {
    std::string piece;
    uint64_t taken = 0;
    const size_t n = std::max<size_t>(most, 1);
    ended = TakeLine(piece, n, n, taken);
    return piece;
  }

  void AppendLinePiece(std::string& piece, size_t most, bool& ended) override {
    uint64_t taken = 0;
    const size_t n = std::max<size_t>(most, 1);
    ended = TakeLine(piece, piece.size() + n, n, taken);
  }

  std::string_view ReadLinePieceView(size_t most, bool& ended) override {
    const size_t n = std::max<size_t>(most, 1);
    if (Fill()) {
      const char* begin = block_.get() + pos_;
      const size_t left = length_ - pos_;
      const size_t room = std::min(left, n);
      const char* stop = FindLineEnd(begin, begin + room);
      const auto k = static_cast<size_t>(stop - begin);
      // A line end whose LF cannot lie in the next block, or a full piece
      // whose next byte is in this block and no line end: the bytes stay put.
      if (k < room && (*stop == '\n' || k + 1 < left)) {
        pos_ += k;
        SkipLineEnd();
        ended = true;
        return {begin, k};
      }
      if (k == n && n < left && !IsLineEnd(static_cast<unsigned char>(begin[n]))) {
        pos_ += n;
        ended = false;
        return {begin, n};
      }
    }
    spill_.clear();
    AppendLinePiece(spill_, most, ended);
    return spill_;
  }

  std::string ReadItem() override {
    SkipBlanksAndLineEnds();
    std::string item;
    if (Peek() == '"') {
      Advance();
      // An unclosed quote ends at the line end rather than swallowing the file.
      TakeWhile(item, [](int c) { return c != '"' && !IsLineEnd(c); });
      if (Peek() == '"') Advance();
      SkipWhile([](int c) { return c != ',' && !IsLineEnd(c); });
    } else {
      TakeWhile(item, [](int c) { return c != ',' && !IsLineEnd(c); });
      while (!item.empty() && IsBlank(item.back())) item.pop_back();
    }
    SkipSeparator();
    return item;
  }

  std::string ReadNumberText() override {
    SkipBlanksAndLineEnds();
    std::string text;
    TakeWhile(text, [](int c) { return !IsBlank(c) && c != ',' && !IsLineEnd(c); });
    SkipWhile(IsBlank);
    SkipSeparator();
    return text;
  }

  uint64_t Offset() const override { return blockStart_ + pos_; }

  void Seek(uint64_t offset) override {
    if (offset >= blockStart_ && offset <= blockStart_ + length_) {
      pos_ = static_cast<size_t>(offset - blockStart_);
      return;
    }
    blockStart_ = offset;
    length_ = pos_ = 0;
    ended_ = false;
  }

  const FileStamp& Stamp() const override { return stamp_; }

 private:
  // Takes the next block when the one at hand is used up; false at the end.
  bool Fill() {
    if (pos_ < length_) return true;
    if (ended_) return false;
    // Left unwritten until read into: only what a file fills costs memory.
    if (!block_) block_ = std::make_unique_for_overwrite<char[]>(kReadBlock);
    blockStart_ += length_;
    pos_ = 0;
    length_ = source_->ReadAt(blockStart_, block_.get(), kReadBlock);
    // Nothing after a Ctrl-Z is text: the block ends there, and so does the file.
    if (const void* z = std::memchr(block_.get(), kCtrlZ, length_)) {
      length_ = static_cast<size_t>(static_cast<const char*>(z) - block_.get());
      ended_ = true;
    }
    if (length_ == 0) ended_ = true;
    return length_ > 0;
  }

  int Peek() { return Fill() ? static_cast<unsigned char>(block_[pos_]) : -1; }
  void Advance() { ++pos_; }

  // Consumes bytes of the line at hand, `most` at most, keeping the first
  // `keep` of them; true when its end was reached (the line end consumed).
  bool TakeLine(std::string& kept, size_t keep, uint64_t most, uint64_t& taken) {
    while (taken < most) {
      if (!Fill()) return true;
      const char* begin = block_.get() + pos_;
      const size_t room = static_cast<size_t>(std::min<uint64_t>(length_ - pos_, most - taken));
      const char* stop = FindLineEnd(begin, begin + room);
      const auto n = static_cast<size_t>(stop - begin);
      if (kept.size() < keep) kept.append(begin, std::min(n, keep - kept.size()));
      taken += n;
      pos_ += n;
      if (n < room) {
        SkipLineEnd();
        return true;
      }
    }
    const int next = Peek();
    if (next >= 0 && !IsLineEnd(next)) return false;
    SkipLineEnd();
    return true;
  }

  // Consumes bytes while they fit, keeping kLineKeep of them at most.
  template <typename Fits>
  void TakeWhile(std::string& kept, Fits fits) {
    for (int c = Peek(); c >= 0 && fits(c); c = Peek()) {
      if (kept.size() < kLineKeep) kept += static_cast<char>(c);
      Advance();
    }
  }

  template <typename Fits>
  void SkipWhile(Fits fits) {
    for (int c = Peek(); c >= 0 && fits(c); c = Peek()) Advance();
  }

  void SkipLineEnd() {
    if (Peek() == '\r') {
      Advance();
      if (Peek() == '\n') Advance();
    } else if (Peek() == '\n') {
      Advance();
    }
  }

  // The comma or line end that closed an item.
  void SkipSeparator() {
    if (Peek() == ',') {
      Advance();
    } else {
      SkipLineEnd();
    }
  }

  void SkipBlanksAndLineEnds() {
    for (int c = Peek(); IsBlank(c) || IsLineEnd(c); c = Peek()) Advance();
  }

  std::unique_ptr<ByteSource> source_;
  FileStamp stamp_;
  std::unique_ptr<char[]> block_;
  uint64_t blockStart_ = 0;  // where in the file block_[0] stands
  size_t length_ = 0;        // bytes of block_ in use
  size_t pos_ = 0;           // the next byte in block_
  bool ended_ = false;       // the source has nothing after this block
  uint64_t lastLineLength_ = 0;
  std::string spill_;  // a line that ReadLineView could not show in the block
};

}  // namespace

std::unique_ptr<TextReader> MakeTextReader(std::unique_ptr<ByteSource> source, FileStamp stamp) {
  return std::make_unique<StreamTextReader>(std::move(source), stamp);
}

std::unique_ptr<TextReader> MakeTextReader(std::string bytes) {
  FileStamp stamp;
  stamp.size = bytes.size();
  return MakeTextReader(std::make_unique<StringSource>(std::move(bytes)), stamp);
}

}  // namespace quarn::platform
