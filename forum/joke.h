// The joke shows that replace a run: the hit-any-key screen (/ゆぺこ,
// /ﾌﾟｷｭﾗﾝ), the block picture (/ｶﾞｯｶﾞｶﾞ) and the short animations (/もけぴぃ).
//
// Each show is the last thing a run does. The screen and the picture write to
// standard output, the animations to standard error. Randomness comes from
// the clock alone, which with the keyboard and the waits comes from the
// system the show is given, so a test that fixes them sees the exact bytes of
// every frame.
#pragma once

#include <string_view>

#include "common/system/system.h"

class console;

// A number from 0 to n - 1 (n positive): the generator is seeded with the low
// 16 bits of the clock's seconds on every call, so calls within one second
// all see the same draw r and return r mod n.
int rnd(os::system& sys, int n);

// The blinking "hit any key" screen with `text` wandering over it in changing
// colours, until a key is waiting; the key is read unechoed, the screen
// cleared, and the run ends. When standard input is not a terminal, a byte or
// the end of input counts as the key, so the screen ends at once.
[[noreturn]] void hit_any_key(console& con, os::system& sys, std::string_view text);

// The picture in block characters, on standard output: a blank line, 15
// lines about 70 columns wide, and a blank line.
void block_art(console& con);

// One of four short animations, on standard error: an opening text, a piece
// repeated a random number of times with a short wait after each, and a
// closing text.
void joke_anim(console& con, os::system& sys);
