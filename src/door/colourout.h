// Colour-coded output: the one path of caller-visible text. ColourOut writes a
// text with backtick colour codes to the local screen (LocalOut: console colours
// and a subset of ANSI sequences) and to a remote caller (RemoteOut: the codes
// translated into ANSI, sent through the serial link). It adds no line ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {
struct DoorSession;
}

namespace quarn::door {

struct AnsiSeen;

// ANSI colour index (0..7 normal, 10 + colour bright) to console colour.
inline constexpr std::array<int16_t, 21> kColourMap = {0,  4,  2,  6, 1,  5,  3,  7, 0, 0, 8,
                                                       12, 10, 14, 9, 13, 11, 15, 0, 0, 0};

// The entry for caller-visible output. Ends the session (EndSession, no return)
// when a remote caller's carrier is lost, tested before anything is written and
// again just before the remote bytes are sent.
void ColourOut(DoorSession& session, std::string_view text);
// ColourOut of the text followed by CR LF, without a copy of its own.
void ColourOutLine(DoorSession& session, std::string_view text);
// Writes the text on the local screen, interpreting colour codes and the ANSI
// subset (colours, cursor placement and moves, erase line, clear screen, save
// and restore cursor).
void LocalOut(DoorSession& session, std::string_view text);
// Translates the text with ToAnsi and sends it to a remote caller (ends the
// session first when the carrier is lost). In a local session it only translates.
void RemoteOut(DoorSession& session, std::string_view text);
// Long output whose local screen catches up later: each ColourOut sends its
// bytes to the caller at once, while its text waits for the local screen, and
// only the texts of the last screenful are drawn there: earlier ones would
// scroll away unseen, so only their colours and the rows they fill are kept.
// Whatever may look at the local screen meanwhile (a show, the clock's tick, a
// session end, a wait for the caller to take a backlog) catches it up first,
// and so does the end of the object's life. Texts with anything but glyphs and
// colour codes, and those drawing random colours, take ColourOut's own way.
class LocalCatchUp {
 public:
  explicit LocalCatchUp(DoorSession& session) : session_(session) {}
  ~LocalCatchUp() { CatchUp(); }
  LocalCatchUp(const LocalCatchUp&) = delete;
  LocalCatchUp& operator=(const LocalCatchUp&) = delete;
  // ColourOut of the text, the local screen perhaps later. The text must not
  // lie in the session's own output buffers, which a nested output reuses.
  void ColourOut(std::string_view text);
  // Brings the local screen up to date.
  void CatchUp() noexcept;

 private:
  // A waiting text and what its codes do: the last plain foreground, whether
  // blinking is switched off, and whether any other code acts (then its codes
  // are run again when it is dropped).
  struct Waiting {
    size_t offset = 0, length = 0, glyphs = 0;
    int8_t foreground = -1;
    bool blinkOff = false;
    bool otherCodes = false;
  };
  void Wait(std::string_view text, const AnsiSeen& seen);
  void Drop();
  DoorSession& session_;
  std::string room_;   // where the caller's bytes are made
  std::string texts_;  // the waiting texts, back to back
  std::vector<Waiting> waiting_;
  size_t first_ = 0;          // waiting_[first_] on are waiting
  size_t waitingGlyphs_ = 0;  // theirs
  size_t skippedGlyphs_ = 0;  // of texts dropped: their colours are set already
};

// Writes the bytes to both sides exactly as they are, without interpreting any
// code: the echo of typed keys and the literal sample lines of a report.
void RawOut(DoorSession& session, std::string_view bytes);
// Writes the bytes on the local screen only, exactly as they are, in the colours
// then current: the sysop's messages (fault reports, start-up notes), which the
// caller must never see.
void PlainLocalOut(DoorSession& session, std::string_view bytes);

}  // namespace quarn::door
