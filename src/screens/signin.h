// The sign-in and options form: name, speed, sound and game type before the first game, and the
// same form without the name when the player changes the options from the play-again menu.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "game.h"

namespace zorbik {

// Sign-in mode unless LastKey holds 'R', which asks speed, sound and game type only.
void SignInScreen(Game& g);

// A typed answer as a whole number: leading blanks, one optional sign, then decimal digits or
// hexadecimal ones after '$', and nothing after them. Nothing when the answer is no such number
// or does not fit 16 bits.
std::optional<int16_t> WholeNumberAnswer(std::string_view answer);

}  // namespace zorbik
