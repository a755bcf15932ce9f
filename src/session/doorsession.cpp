/*
 * Defines the session's special members where the script types are complete, as the unique_ptr
 * members need to create and delete them.
 */
#include "session/doorsession.h"

#include "script/state.h"

namespace quarn {

DoorSession::DoorSession()
    : runner(std::make_unique<script::RunnerState>()),
      vars(std::make_unique<script::ScriptVariables>()) {}

DoorSession::~DoorSession() = default;
DoorSession::DoorSession(DoorSession&&) noexcept = default;
DoorSession& DoorSession::operator=(DoorSession&&) noexcept = default;

}  // namespace quarn
