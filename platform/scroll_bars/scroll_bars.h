// Scroll bars that page on a click in their trough, as the programs'
// windows expect: a click above or below the thumb moves one page (the
// windows' own page step), and only dragging the thumb jumps. GTK 3 moves
// the thumb to where the primary button clicks unless told otherwise; one
// call at the start of a program tells it, for all its windows.
#pragma once

// Makes a click of the primary button in a scroll bar's trough page for the
// rest of the process (GTK's gtk-primary-button-warps-slider off, set by the
// program, so no desktop setting overrides it). Needs GTK started.
void UsePagingTroughClicks();
