/*
 * Resets a battle player's record to an empty slot and recognises the local player by id, which
 * also decides the fallback picture.
 */
#include "meta/BattleUserData.h"

#include "content/GameConfig.h"

void BattleUserData::Clear() {
  userName.clear();
  id.clear();
  country.clear();
  isDeath = isAgain = isWin = false;
  score = rank = winRate = 0;
  real = false;
  seat = -1;
  avatar.reset();
}

bool BattleUserData::IsLocalPlayer() const { return id == GameConfig::myLocalId; }

const char* BattleUserData::DefaultAvatar() const { return IsLocalPlayer() ? "default_avatar" : "default_avatar_ui"; }
