/*
 * Fetches the settings from the engine's systems on each call.
 */
#include "engine/render/RenderSettings.h"

#include "engine/app/Engine.h"

namespace engine {

RenderSettings& RenderSettings::Get() { return Engine::Get().System<RenderSettings>(); }

}  // namespace engine
