#pragma once

// The axis a moving highlight travels along.
enum class MoveMethod { Horizontal = 0, Vertical = 1 };
