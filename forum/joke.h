// The joke shows that replace a run: the hit-any-key screen (/ゆぺこ,
// /ﾌﾟｷｭﾗﾝ), the block picture (/ｶﾞｯｶﾞｶﾞ) and the short animations (/もけぴぃ).
#pragma once

#include <string_view>

class console;

// A number from 0 to n - 1, from the generator seeded anew with the low 16
// bits of the clock on every call.
int rnd(int n);

// The blinking screen with the wandering text, until a key is pressed; then
// the screen is cleared and the run ends.
[[noreturn]] void hit_any_key(console& con, std::string_view text);

// The picture in block characters, on standard output.
void block_art(console& con);

// One of four short animations, on standard error.
void joke_anim(console& con);
