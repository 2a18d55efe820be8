#include "frontend/app/command_ids.h"

#include <wx/defs.h>

namespace {
constexpr int kMovedFirst = 32768;
constexpr int kMovedEnd = 40000;
constexpr int kMovedTo = 10000;
constexpr int kMovedShift = kMovedFirst - kMovedTo;

// Numbers that stay as they are: below the moved ones, outside wx's own.
bool Unmoved(int n) { return n > 0 && n < kMovedTo && (n < wxID_LOWEST || n > wxID_HIGHEST); }

}  // namespace

int WxIdOf(int command) {
    if (command >= kMovedFirst && command < kMovedEnd) return command - kMovedShift;
    return Unmoved(command) ? command : wxID_NONE;
}

int CommandOf(int wxId) {
    if (wxId >= kMovedTo && wxId < kMovedEnd - kMovedShift) return wxId + kMovedShift;
    return Unmoved(wxId) ? wxId : -1;
}
