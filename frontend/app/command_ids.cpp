#include "frontend/app/command_ids.h"

#include <wx/defs.h>

namespace {
constexpr int kMovedFirst = 32768;
constexpr int kMovedEnd = 40000;
constexpr int kMovedTo = 10000;
constexpr int kMovedShift = kMovedFirst - kMovedTo;
}  // namespace

int WxIdOf(int command) {
    if (command >= kMovedFirst && command < kMovedEnd) return command - kMovedShift;
    if (command > 0 && command < kMovedTo) return command;
    return wxID_NONE;
}

int CommandOf(int wxId) {
    if (wxId >= kMovedTo && wxId < kMovedEnd - kMovedShift) return wxId + kMovedShift;
    if (wxId > 0 && wxId < kMovedTo) return wxId;
    return -1;
}
