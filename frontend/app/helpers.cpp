/*
 * Stateless conversions between numbers and hexadecimal text, path splitting at the last '/', and
 * window coordinates translated by way of the screen.
 */
#include "frontend/app/helpers.h"

#include <wx/gdicmn.h>
#include <wx/window.h>

#include <cstdio>

// For "0x1F", F gives 15, 1 adds 1 << 4 = 16, and x ends the run: 31. Text without a trailing
// digit gives 0.
u32 HexToNumber(std::string_view text) {
    u32 value = 0;
    unsigned shift = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = *it;
        u32 digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<u32>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<u32>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<u32>(c - 'a' + 10);
        else
            break;
        // Shifting a u32 by 32 or more is undefined, so higher digits are passed over.
        if (shift < 32) value += digit << shift;
        shift += 4;
    }
    return value;
}

std::string NumberToHex(u32 value, int width) {
    char text[40];
    // The width is held to 0-32, so the text and its terminator fit the buffer.
    std::snprintf(text, sizeof text, "%0*X", width < 0 ? 0 : (width > 32 ? 32 : width), value);
    return text;
}

std::string FileNameOfPath(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string DirOfPath(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

wxRect ChildRectInParent(const wxWindow* child, const wxWindow* parent) {
    const wxRect screen = child->GetScreenRect();
    return wxRect(parent->ScreenToClient(screen.GetTopLeft()), screen.GetSize());
}
