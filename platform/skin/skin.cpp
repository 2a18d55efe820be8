/*
 * A stub that ignores its argument and reports 0.
 */
#include "platform/skin/skin.h"

int InitializeSkin(const char*) { return 0; }
