// The bytes of a source file and the text the editor shows. A file that is
// valid UTF-8 is shown as it is; any other file is taken as Latin-1, one
// character per byte, and written back that way, so a file in another 8-bit
// encoding that is opened and saved untouched keeps every byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class SrcEncoding { Utf8, Latin1 };

// The line end a document writes when the user starts a new line.
enum class SrcLineEnd { CrLf, Lf, Cr };

bool IsValidUtf8(std::string_view bytes);

// Each byte becomes the character with its value.
std::string Latin1ToUtf8(std::string_view bytes);

// The reverse: nullopt when the text holds a character above U+00FF (or is
// not valid UTF-8); *badOffset is then the byte offset of that character.
std::optional<std::string> Utf8ToLatin1(std::string_view text, size_t* badOffset = nullptr);

// The style of the file's first line end; fallback when it has none.
SrcLineEnd DetectLineEnd(std::string_view bytes, SrcLineEnd fallback);

// The file's bytes as the editor's UTF-8 text, and which encoding they were in.
struct SrcDecoded {
    std::string text;
    SrcEncoding encoding;
};
SrcDecoded DecodeSourceBytes(std::string_view bytes);
