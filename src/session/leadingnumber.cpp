#include "session/leadingnumber.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "session/fault.h"

namespace quarn {

namespace {

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  char u = UpperLetter(c);
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return 99;
}

// Walks the text one significant byte at a time, passing over the skipped ones
// wherever they stand.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) { SkipBlanks(); }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Advance() {
    ++pos_;
    SkipBlanks();
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && IsSkipped(text_[pos_])) ++pos_;
  }
  std::string_view text_;
  size_t pos_ = 0;
};

double BasedNumber(Cursor& cur, int base) {
  double value = 0;
  while (DigitValue(cur.Peek()) < base) {
    value = value * base + DigitValue(cur.Peek());
    cur.Advance();
  }
  return value;
}

// Reads "E" or "D", a sign and digits; 0 when none of it is there. The result is
// clamped far beyond any double's range so that huge exponents cannot overflow.
long ExponentPart(Cursor& cur) {
  char u = UpperLetter(cur.Peek());
  if (u != 'E' && u != 'D') return 0;
  cur.Advance();
  bool negative = false;
  if (cur.Peek() == '+' || cur.Peek() == '-') {
    negative = cur.Peek() == '-';
    cur.Advance();
  }
  long exponent = 0;
  while (DigitValue(cur.Peek()) < 10) {
    if (exponent < 100000) exponent = exponent * 10 + DigitValue(cur.Peek());
    cur.Advance();
  }
  return negative ? -exponent : exponent;
}

// For a digit text out of the double range: true when it is too large, false
// when too small. The decimal magnitude is the exponent plus the place of the
// first non-zero digit relative to the point.
bool OverflowsUpward(const std::string& clean) {
  size_t e = clean.find('e');
  size_t point = clean.find('.');
  if (point == std::string::npos || point > e) point = e;
  size_t first = clean.find_first_of("123456789");
  if (first == std::string::npos) return false;
  long exponent = std::stol(clean.substr(e + 1));
  long place =
      first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
  return exponent + place > 0;
}

double DecimalNumber(Cursor& cur) {
  bool negative = false;
  if (cur.Peek() == '+' || cur.Peek() == '-') {
    negative = cur.Peek() == '-';
    cur.Advance();
  }
  // The digits are gathered into a clean text so that the conversion rounds
  // correctly however many digits there are.
  std::string clean;
  bool anyDigit = false, point = false;
  for (;;) {
    char c = cur.Peek();
    if (DigitValue(c) < 10) {
      clean += c;
      anyDigit = true;
    } else if (c == '.' && !point) {
      clean += c;
      point = true;
    } else {
      break;
    }
    cur.Advance();
  }
  if (!anyDigit) return 0;
  clean += 'e' + std::to_string(ExponentPart(cur));
  // strtod rounds as correctly as from_chars, in the "C" locale the program
  // never leaves; from_chars for doubles would need the maths library in every
  // node's memory for its rounding-mode calls.
  errno = 0;
  double value = std::strtod(clean.c_str(), nullptr);
  if (errno == ERANGE && (value == 0 || std::isinf(value))) {
    value = OverflowsUpward(clean) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

template <typename T>
T RoundInto(double value) {
  double rounded = std::rint(value);
  if (!(rounded >= static_cast<double>(std::numeric_limits<T>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<T>::max()))) {
    throw Fault("Overflow");
  }
  return static_cast<T>(rounded);
}

}  // namespace

double LeadingNumber(std::string_view text) {
  Cursor cur(text);
  if (cur.Peek() != '&') return DecimalNumber(cur);
  cur.Advance();
  char u = UpperLetter(cur.Peek());
  if (u == 'H') {
    cur.Advance();
    return BasedNumber(cur, 16);
  }
  if (u == 'O') cur.Advance();
  return BasedNumber(cur, 8);
}

int16_t RoundToInt16(double value) { return RoundInto<int16_t>(value); }
int32_t RoundToInt32(double value) { return RoundInto<int32_t>(value); }

}  // namespace quarn
