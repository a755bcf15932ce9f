// The platform as the door reaches it: the five services, owned elsewhere
// (main owns the real ones, a test owns the doubles).
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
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
};

}  // namespace quarn::platform
