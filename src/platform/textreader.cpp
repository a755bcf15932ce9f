#include "platform/textreader.h"

#include <utility>

namespace quarn::platform {

namespace {

constexpr char kCtrlZ = 26;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

class BytesTextReader : public TextReader {
 public:
  explicit BytesTextReader(std::string bytes) : bytes_(std::move(bytes)) {
    const size_t eof = bytes_.find(kCtrlZ);
    if (eof != std::string::npos) bytes_.resize(eof);
  }

  bool AtEnd() override { return pos_ >= bytes_.size(); }

  std::string ReadLine() override {
    std::string line;
    while (pos_ < bytes_.size() && !IsLineEnd(bytes_[pos_])) line += bytes_[pos_++];
    SkipLineEnd();
    return line;
  }

  std::string ReadItem() override {
    SkipBlanksAndLineEnds();
    std::string item;
    if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
      ++pos_;
      // An unclosed quote ends at the line end rather than swallowing the file.
      while (pos_ < bytes_.size() && bytes_[pos_] != '"' && !IsLineEnd(bytes_[pos_])) {
        item += bytes_[pos_++];
      }
      if (pos_ < bytes_.size() && bytes_[pos_] == '"') ++pos_;
      while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_])) ++pos_;
    } else {
      while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_])) {
        item += bytes_[pos_++];
      }
      while (!item.empty() && IsBlank(item.back())) item.pop_back();
    }
    SkipSeparator();
    return item;
  }

  std::string ReadNumberText() override {
    SkipBlanksAndLineEnds();
    std::string text;
    while (pos_ < bytes_.size() && !IsBlank(bytes_[pos_]) && bytes_[pos_] != ',' &&
           !IsLineEnd(bytes_[pos_])) {
      text += bytes_[pos_++];
    }
    while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
    SkipSeparator();
    return text;
  }

 private:
  void SkipLineEnd() {
    if (pos_ < bytes_.size() && bytes_[pos_] == '\r') {
      ++pos_;
      if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    } else if (pos_ < bytes_.size() && bytes_[pos_] == '\n') {
      ++pos_;
    }
  }

  // The comma or line end that closed an item.
  void SkipSeparator() {
    if (pos_ < bytes_.size() && bytes_[pos_] == ',') {
      ++pos_;
    } else {
      SkipLineEnd();
    }
  }

  void SkipBlanksAndLineEnds() {
    while (pos_ < bytes_.size() && (IsBlank(bytes_[pos_]) || IsLineEnd(bytes_[pos_]))) ++pos_;
  }

  std::string bytes_;
  size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<TextReader> MakeTextReader(std::string bytes) {
  return std::make_unique<BytesTextReader>(std::move(bytes));
}

}  // namespace quarn::platform
