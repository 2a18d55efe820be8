// What a unit's state check says when it refuses its block of a savestate:
// the field that is wrong and the value found, so that the user learns more
// than that the file was refused.
#pragma once

#include <string>

// Sets *why (when given) to the printf-style text and returns false, for
// `return RefuseState(why, "timer %u prescaler %u", n, p);`.
[[gnu::format(printf, 2, 3)]] bool RefuseState(std::string* why, const char* format, ...);
