#pragma once

// Kind of a note. Level files store the value plus 1.
enum class NoteType {
  Normal = 0,
  Star = 1,
  Slider = 2,
  MoreHit = 3,
  Boom = 4,
  Coin = 5,
};

constexpr int kNoteTypeCount = 6;
