/*
 * Books the end of a playback on the unscaled clock: a full watch calls rewardEarned and then
 * closed, an early close calls closed alone.
 */
#include "platform/AutoWatchOverlay.h"

#include <memory>

#include "engine/app/Engine.h"

void AutoWatchOverlay::Present(Playback playback) {
  auto shown = std::make_shared<Playback>(std::move(playback));
  auto& delays = engine::Engine::Get().delays();
  if (closeAfter_ >= 0.0 && closeAfter_ < shown->seconds) {
    delays.AfterUnscaled(closeAfter_, [shown] { shown->closed(); });
    return;
  }
  delays.AfterUnscaled(shown->seconds, [shown] {
    shown->rewardEarned();
    shown->closed();
  });
}
