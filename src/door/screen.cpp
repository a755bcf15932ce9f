#include "door/screen.h"

#include <memory>

#include "door/colourout.h"
#include "door/seriallink.h"
#include "door/statusline.h"
#include "session/doorsession.h"
#include "session/text.h"

namespace quarn::door {

void ShowScreenFile(DoorSession& session, const std::string& name) {
  const std::unique_ptr<platform::TextReader> reader =
      session.platform.files->OpenText(session.homeDirectory + name);
  while (!reader->AtEnd()) {
    ColourOut(session, reader->ReadLine());
    CheckCarrier(session);
  }
}

void ClearScreen(DoorSession& session) {
  CheckCarrier(session);
  ColourOut(session, "\x1b[2J");
  DrawStatusLine(session);
}

void PlaceCursor(DoorSession& session, int row, int col) {
  if (col < 1 || col > platform::kScreenColumns || row < 1 || row > platform::kScrollRows) return;
  const std::string sequence = "\x1b[" + NumberText(row) + ";" + NumberText(col) + "H";
  CheckCarrier(session);
  ColourOut(session, sequence);
}

std::string StripColourCodes(std::string_view text) {
  std::string work(text);
  work += ' ';
  for (size_t p = 0; p < text.size(); ++p) {
    if (text[p] == '`') work[p] = work[p + 1] = '*';
  }
  std::string result;
  result.reserve(work.size());
  for (const char c : work) {
    if (c != '*') result += c;
  }
  return result;
}

}  // namespace quarn::door
