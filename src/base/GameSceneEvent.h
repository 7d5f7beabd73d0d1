#pragma once

// Gameplay events; the argument each carries is fixed by the bus it is posted on.
enum class GameSceneEvent {
  GameStart = 0,     // bool: continues after a revive
  GamePause = 1,
  GameResume = 2,
  NoteCreate = 3,
  NoteTrigger = 4,   // NoteObject*: the hit note
  NoteMiss = 5,      // NoteObject*: the missed note
  NotePerfect = 6,   // NoteType
  NoteCool = 7,      // NoteType
  Immune = 8,        // float: seconds of immunity
  Resurrect = 9,     // bool: revived, or run over
  AddStar = 10,
  Restart = 11,
  ResumeTouch = 12,
  OverGame = 13,
  GetCoin = 14,
  GetFeverEnergy = 15,
  MinusHP = 16,      // int: hit points to lose
  GetHp = 17,
};
