/*
 * Routes SDL's text, key, drop and clipboard input to the shared TextInput. Install ties SDL's
 * text mode to whether a field is active, and Deliver then decides event by event whether the game
 * may still see it.
 */
#include "engine/app/SdlTextEvents.h"

#include <SDL2/SDL.h>

#include <string>

#include "engine/ui/TextInput.h"

namespace engine {

namespace {
bool IsBackKey(SDL_Keycode key) { return key == SDLK_ESCAPE || key == SDLK_AC_BACK; }

void PasteClipboard(TextInput& input) {
  if (!SDL_HasClipboardText()) return;
  // SDL allocates this string, so it has to go back through SDL_free.
  char* text = SDL_GetClipboardText();
  if (!text) return;
  input.InjectText(text);
  SDL_free(text);
}
}  // namespace

void SdlTextEvents::Install() {
  SDL_StopTextInput();
  TextInput::Get().onActiveChanged = [](bool active) {
    if (active) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  };
}

void SdlTextEvents::Uninstall() {
  TextInput::Get().onActiveChanged = nullptr;
  SDL_StopTextInput();
}

bool SdlTextEvents::Deliver(const SDL_Event& e) {
  TextInput& input = TextInput::Get();
  switch (e.type) {
    case SDL_DROPFILE:
      if (e.drop.file) {
        input.InjectDrop(e.drop.file);
        SDL_free(e.drop.file);
      }
      return true;
    case SDL_DROPTEXT:
      if (e.drop.file) SDL_free(e.drop.file);
      return true;
    case SDL_TEXTINPUT:
      if (input.focused()) input.InjectText(e.text.text);
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Back keys pass through even during typing, so the game can still react to them.
      if (!input.focused() || IsBackKey(e.key.keysym.sym)) return false;
      if (e.type == SDL_KEYDOWN) {
        const SDL_Keycode key = e.key.keysym.sym;
        if (key == SDLK_BACKSPACE) input.InjectBackspace();
        // Holding Enter submits once, whereas a held Backspace keeps deleting through its repeats.
        if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && !e.key.repeat) input.InjectSubmit();
        if (key == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) PasteClipboard(input);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace engine
