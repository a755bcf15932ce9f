// A golden visit: what `quarn --try DIR --record FILE` writes and `--replay
// FILE` plays back. The file is text an author reads and diffs:
//
//   quarn-recording 1
//   # comment lines begin with '#'
//   folder my-igms                   the folder played, as it was given
//   seed -80226.123456789012         the first time of day the visit read,
//                                    negated: the random generator's seed
//   clock 12-30-2026 22:17:06.123456789   the time of day from here on
//   out Choose a floor\x20           bytes the caller was sent
//   key 2                            a key typed at this point of the output
//   end                              the recording is complete
//
// `out`, `key` and `clock` lines are in the order the visit met them; a key
// or clock value belongs to the point of the output reached by the `out`
// lines above it. Bytes are escaped: \\ a backslash, \e ESC, \r CR, \n LF,
// \xHH any other byte outside 32..126 and a blank that ends the line. An
// `out` line ends after each LF (and once its text is kOutLineBytes long).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::platform {
class Files;
}

namespace quarn::cli {

inline constexpr std::string_view kRecordingMagic = "quarn-recording 1";
inline constexpr size_t kOutLineBytes = 76;

// A time of day as the clock gives it: DateText's mm-dd-yyyy and TimeOfDay's
// seconds since midnight.
struct ClockValue {
  std::string date;
  double timeOfDay = 0;
};

// A key typed or a clock value met, at `at` bytes into the remote stream.
struct RecordedEvent {
  enum class Kind { kKey, kClock };
  Kind kind = Kind::kKey;
  size_t at = 0;
  std::string key;
  ClockValue clock;
};

struct Recording {
  std::string folder;
  double seed = 0;
  std::string remote;                 // every byte the caller was sent
  std::vector<RecordedEvent> events;  // in the order they happened; `at` never falls
};

// The file text of a recording.
std::string WriteRecording(const Recording& recording);

struct ParsedRecording {
  std::optional<Recording> recording;
  std::string error;  // what makes the text no recording, with its line; "" when parsed
};
// Reads a recording's text; no recording when the first line is not the
// magic, a line is not one of the kinds above, an event's place goes back, a
// clock or seed value is malformed, or the `end` line is missing.
ParsedRecording ParseRecording(std::string_view text);

// Reads the recording in the file at path; error is one line naming the file
// when it cannot be read or holds no recording.
ParsedRecording LoadRecording(platform::Files& files, const std::string& path);
// Writes the recording to path whole (beside it first, then renamed over
// it); the error line naming the file, or "".
std::string SaveRecording(platform::Files& files, const std::string& path,
                          const Recording& recording);

// Bytes as they are written in the file (see above), and back.
std::string EscapeBytes(std::string_view bytes);
std::optional<std::string> UnescapeBytes(std::string_view text);

// A clock value as the file writes it ("12-30-2026 22:17:06.123456789") and
// back: the time of day read back is the same double a clock built from the
// same fields computes.
std::string ClockText(const ClockValue& value);
std::optional<ClockValue> ParseClockText(std::string_view text);

// A remote stream line as the caller's screen shows it: escape sequences,
// CR, LF and other control bytes out, CP437 as UTF-8.
std::string ScreenLine(std::string_view bytes);

// Where the script place `where` starts covering the stream (from byte `at`).
struct StreamPlace {
  size_t at = 0;
  std::string where;
};

// The first difference between the recorded and the new stream, as lines
// for the author: "" when the streams are the same. places says which script
// line made each part of the new stream (may be empty).
std::string FirstDifference(std::string_view recorded, std::string_view now,
                            const std::vector<StreamPlace>& places);

}  // namespace quarn::cli
