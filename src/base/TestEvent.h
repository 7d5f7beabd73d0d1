#pragma once

// An enumeration kept for experiments with the bus; no bus of the game uses it.
enum class TestEvent {
  Call = 0,
  Send = 1,
};
