#pragma once
#include "gameplay/NoteType.h"

// Points of one judgement by note kind; bombs and coins score nothing.
struct ScoreConfig {
  int normal = 0;
  int star = 0;
  int slider = 0;
  int moreHit = 0;

  constexpr int operator[](NoteType type) const {
    switch (type) {
      case NoteType::Normal:
        return normal;
      case NoteType::Star:
        return star;
      case NoteType::Slider:
        return slider;
      case NoteType::MoreHit:
        return moreHit;
      default:
        return 0;
    }
  }
};
