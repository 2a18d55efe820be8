#include "tools/builder/output_text.h"

#include "platform/utf8/utf8.h"

std::string OutputText::Feed(std::string_view chunk) {
    chunk = chunk.substr(0, chunk.find(kPressAnyKey));
    std::string data = std::move(pending_);
    pending_.clear();
    data.append(chunk);

    // Line breaks, backspaces and NULs first; a CR at the very end waits,
    // since an LF may follow in the next chunk.
    std::string cleaned;
    cleaned.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r') {
            if (i + 1 == data.size()) {
                pending_.push_back('\r');
                break;
            }
            cleaned.push_back('\n');
            if (data[i + 1] == '\n') ++i;
        } else if (c == '\b') {
            cleaned.push_back(' ');
        } else if (c != '\0') {
            cleaned.push_back(c);
        }
    }
    std::string out;
    const size_t held = AppendValidUtf8(cleaned, out, pending_.empty());
    if (held > 0) pending_ = cleaned.substr(cleaned.size() - held);
    return out;
}

std::string OutputText::Finish() {
    // A held-back CR is a line break; an incomplete character is not one.
    std::string out;
    if (pending_ == "\r")
        out.push_back('\n');
    else
        AppendValidUtf8(pending_, out, false);
    pending_.clear();
    return out;
}
