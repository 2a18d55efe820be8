// Text between the system's byte strings (file names, program output, all
// UTF-8 here) and wx's strings.
#pragma once

#include <wx/string.h>

#include <string>

// bytes as UTF-8; bytes that are not UTF-8 show as U+FFFD.
wxString FromBytes(const std::string& bytes);

// text as UTF-8 bytes.
std::string ToBytes(const wxString& text);
