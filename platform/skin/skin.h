// The skinning kit's entry point. Dialogs here keep the toolkit's own look:
// it loads nothing and its result means nothing.
#pragma once

int InitializeSkin(const char* skinFile);
