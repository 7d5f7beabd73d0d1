/*
 * Gives the sound names as compile-time constants, which AudioManager turns into resource paths
 * and SoundManager chooses from when notes are hit. A new constant also needs an entry in All and
 * a larger array size: too small a size fails to compile, while too large a one leaves empty names
 * at the end.
 */
#pragma once
#include <array>
#include <string_view>

// Names of the built-in sounds; each is the resource "Sounds/" + name.
struct MusicName {
  static constexpr const char* bgm = "mainBGM";
  static constexpr const char* btn = "tap";
  static constexpr const char* start = "start";
  static constexpr const char* unlock = "unlock_song";
  static constexpr const char* popIn = "popIn";
  static constexpr const char* popOut = "popOut";
  static constexpr const char* getStar = "getStar";
  static constexpr const char* fullCombo = "fullCombo";
  static constexpr const char* complete = "complete";
  static constexpr const char* error = "error";
  static constexpr const char* getgold = "getgold";
  static constexpr const char* getEnergy = "getEnergy";
  static constexpr const char* star_01 = "star_01";
  static constexpr const char* star_02 = "star_02";
  static constexpr const char* star_03 = "star_03";
  // SoundManager looks up the note sounds by the numeric value of NoteType, so their order in its
  // list matters, not their order here.
  static constexpr const char* typeOne = "passGold";
  static constexpr const char* typeOneCool = "passCool";
  static constexpr const char* typeTwo = "star";
  static constexpr const char* typeThree = "passGold3";
  static constexpr const char* typeFour = "passGold4";
  static constexpr const char* bomb = "bomb";
  // Replaces typeFour on the hit that leaves a multi-hit note with none left.
  static constexpr const char* typeFour_2 = "passGold4_2";
  static constexpr const char* miss = "miss";
  // SoundManager builds these three names from "btn" and a drawn number, so changing the text here
  // alone would break the match.
  static constexpr const char* gun1 = "btn1";
  static constexpr const char* gun2 = "btn2";
  static constexpr const char* gun3 = "btn3";
  static constexpr const char* pay = "pay";
  static constexpr const char* brokeCoin = "brokeCoin";
  static constexpr const char* fever = "fever";

  // Every name above, for checks that the build made each sound.
  static constexpr std::array<std::string_view, 29> All = {
      bgm,      btn,       start,     unlock,     popIn,    popOut,     getStar, fullCombo,
      complete, error,     getgold,   getEnergy,  star_01,  star_02,    star_03, typeOne,
      typeOneCool, typeTwo, typeThree, typeFour,  bomb,     typeFour_2, miss,    gun1,
      gun2,     gun3,      pay,       brokeCoin,  fever};
};
