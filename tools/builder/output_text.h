// What a child process writes, turned into text for the builder's output
// pane, chunk by chunk as it is read from the pipe.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kPressAnyKey = "Press any key to continue . . .";

class OutputText {
public:
    // One chunk as read: backspaces show as blanks, and the chunk is cut at
    // "Press any key to continue . . ." (that text and the rest of this
    // chunk are dropped). Returns valid UTF-8 whose line breaks are "\n"
    // (from LF, CR LF or a lone CR); bytes that are not UTF-8 show as
    // U+FFFD. A character or a CR LF split between two chunks is held back
    // until the next one completes it.
    std::string Feed(std::string_view chunk);

    // What is still held back, once the output has ended.
    std::string Finish();

private:
    std::string pending_;  // an incomplete character, or a CR
};
