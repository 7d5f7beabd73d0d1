#pragma once

#include "engine/ui/Button.h"

// The button the panel templates use where a plain button is expected; it adds nothing.
class MyButton : public engine::Cloneable<MyButton, engine::Button> {};
