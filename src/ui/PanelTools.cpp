/*
 * Forwards a panel's sound, text and visibility requests, looking up the target anew on each call
 * and testing it before use.
 */
#include "ui/PanelTools.h"

#include "audio/AudioManager.h"
#include "audio/MusicName.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"

void PanelTools::PlaySound(const char* name) {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(name);
}

void PanelTools::PlayTap() { PlaySound(MusicName::btn); }

void PanelTools::SetText(const engine::Ref<engine::Text>& text, const std::string& value) {
  if (engine::Text* t = text.Get()) t->SetText(value);
}

void PanelTools::SetShown(engine::GameObject* object, bool shown) {
  if (object) object->SetActive(shown);
}

// A null from Get() needs no test here, because the pointer overload already makes it.
void PanelTools::SetShown(const engine::Ref<engine::GameObject>& object, bool shown) { SetShown(object.Get(), shown); }

void PanelTools::SetShown(const engine::Ref<engine::Text>& text, bool shown) {
  if (engine::Text* t = text.Get()) t->gameObject()->SetActive(shown);
}
