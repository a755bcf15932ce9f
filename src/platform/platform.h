// The platform as the door reaches it: the services, owned elsewhere
// (main owns the real ones, a test owns the doubles).
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/serialkit.h"

namespace quarn::platform {

struct Platform {
  Files* files = nullptr;
  Console* console = nullptr;
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  SerialKit* serial = nullptr;
  Diagnostics* diagnostics = nullptr;  // none in most tests
};

}  // namespace quarn::platform
