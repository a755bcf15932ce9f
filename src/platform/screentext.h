// The local screen as plain terminal text: what is left on the sysop's
// terminal when the program ends and the drawing library gives the screen back.
#pragma once

#include <string>

#include "platform/console.h"

namespace quarn::platform {

// The rows of the model as UTF-8 text (CP437 as Unicode), each ended by CR LF,
// with SGR sequences for the colours and blink: `colours` 16 uses the bright
// colour codes 90-97, 8 gives bright as bold, 0 gives no SGR at all. Blanks on
// black at the end of a row and rows left blank at the bottom are omitted.
std::string ScreenAsText(const ScreenModel& model, int colours);

}  // namespace quarn::platform
