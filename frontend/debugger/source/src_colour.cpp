/*
 * Splits source lines into colour blocks with a state machine that works on one line at a time.
 * ParseSrcLine takes the cookie returned for the line before, whose bits record an open comment,
 * string, character constant or directive, and returns the cookie for the next, so a changed line
 * can affect those after it. Words outside these states are looked up as keywords or numbers. With
 * no vector to fill, the same walk yields just the cookie.
 */
#include "frontend/debugger/source/src_colour.h"

#include <array>

namespace {

// The count must match the list: raised without a new entry, it would add an empty string, and
// empty text would pass as a keyword.
constexpr std::array<std::string_view, 97> kSrcKeywordTable = {
    "__asm",        "enum",          "__multiple_inheritance",
    "template",     "auto",          "__except",
    "__single_inheritance",          "this",
    "__based",      "explicit",      "__virtual_inheritance",
    "thread",       "bool",          "extern",
    "mutable",      "throw",         "break",
    "false",        "naked",         "true",
    "case",         "__fastcall",    "namespace",
    "try",          "catch",         "__finally",
    "new",          "__try",         "__cdecl",
    "float",        "operator",      "typedef",
    "char",         "for",           "private",
    "typeid",       "class",         "friend",
    "protected",    "typename",      "const",
    "goto",         "public",        "union",
    "const_cast",   "if",            "register",
    "unsigned",     "continue",      "inline",
    "reinterpret_cast",              "using",
    "__declspec",   "__inline",      "return",
    "uuid",         "default",       "int",
    "short",        "__uuidof",      "delete",
    "__int8",       "signed",        "virtual",
    "dllexport",    "__int16",       "sizeof",
    "void",         "dllimport",     "__int32",
    "static",       "volatile",      "do",
    "__int64",      "static_cast",   "wmain",
    "double",       "__leave",       "__stdcall",
    "while",        "dynamic_cast",  "long",
    "struct",       "xalloc",        "else",
    "main",         "switch",        "interface",
    "persistent",   "_persistent",   "transient",
    "depend",       "ondemand",      "transient",  // listed twice, as in the original list
    "cset",         "useindex",      "indexdef",
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The dot belongs to a word, so "1.5" reaches IsSrcNumber whole. A sign does not: "1e-5" arrives
// as "1e" and "5", both numbers.
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '.'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

}  // namespace

bool IsSrcKeyword(std::string_view text) {
    for (std::string_view keyword : kSrcKeywordTable)
        if (keyword == text) return true;
    return false;
}

bool IsSrcNumber(std::string_view text) {
    // "0x1F" is a number. A bare "0x" falls through to the decimal rule and fails there on the x,
    // as "0X1F" does on the X.
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
        for (size_t i = 2; i < text.size(); ++i)
            if (!IsHexDigit(text[i])) return false;
        return true;
    }
    if (text.empty() || !IsDigit(text[0])) return false;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (!IsDigit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return false;
    }
    return true;
}

u32 ParseSrcLine(u32 cookie, std::string_view line, std::vector<TextBlock>* blocks) {
    const s32 length = static_cast<s32>(line.size());
    // An empty line has no backslash to carry a string, directive or line comment on, so only a
    // block comment survives it.
    if (length < 1) return cookie & kCookieBlockComment;

    // The blocks this call defines start at the vector's current end.
    const size_t first = blocks ? blocks->size() : 0;
    auto define = [&](s32 pos, s32 colour) {
        if (blocks == nullptr) return;
        // Positions never run backwards within a call: an earlier one is dropped, an equal one is
        // added behind. "int x" gives normal at 0, keyword at 0 and normal at 3.
        if (blocks->size() == first || pos >= blocks->back().CharPos) blocks->push_back({pos, colour});
    };
    // "Preceded by" never looks before the start of the line.
    auto precededBy = [&](s32 i, char c) { return i > 0 && line[static_cast<size_t>(i - 1)] == c; };
    auto stateColour = [&] {
        // Comments are tested before directives because a block comment inside a directive has
        // both bits set. Once it closes, the directive's colour returns.
        if (cookie & (kCookieLineComment | kCookieBlockComment)) return kColourComment;
        if (cookie & (kCookieString | kCookieChar)) return kColourString;
        if (cookie & kCookiePreprocessor) return kColourPreprocessor;
        return kColourNormal;
    };
    auto colourWord = [&](s32 start, s32 end) {
        const std::string_view word = line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        if (IsSrcKeyword(word))
            define(start, kColourKeyword);
        else if (IsSrcNumber(word))
            define(start, kColourNumber);
    };

    bool atLineStart = (cookie & ~kCookieBlockComment) == 0;
    s32 wordStart = -1;
    s32 i = 0;
    bool stepBack = false;
    bool newBlock = true;

    while (i < length) {
        if (newBlock) {
            // The character that closed a word starts the block in the state's colour.
            define(stepBack ? i - 1 : i, stateColour());
            stepBack = false;
            newBlock = false;
        }
        const char c = line[static_cast<size_t>(i)];
        if (cookie & kCookieLineComment) {  // a line comment continued from the line before
            define(i, kColourComment);
            break;
        }
        if (cookie & kCookieString) {
            if (c == '"' && !precededBy(i, '\\')) {
                cookie &= ~kCookieString;
                newBlock = true;
            }
        } else if (cookie & kCookieChar) {
            if (c == '\'' && !precededBy(i, '\\')) {
                cookie &= ~kCookieChar;
                newBlock = true;
            }
        } else if (cookie & kCookieBlockComment) {
            if (c == '/' && precededBy(i, '*')) {
                cookie &= ~kCookieBlockComment;
                newBlock = true;
            }
        } else if (c == '/' && precededBy(i, '/')) {
            // Tested before the directive rule, so a // comment behind #endif is found as well.
            // The comment began at the slash before this one, hence i - 1.
            define(i - 1, kColourComment);
            cookie |= kCookieLineComment;
            break;
        } else if (cookie & kCookiePreprocessor) {
            // Inside a directive only a block comment counts.
            if (c == '*' && precededBy(i, '/')) {
                define(i - 1, kColourComment);
                cookie |= kCookieBlockComment;
            }
        } else if (c == '"') {
            define(i, kColourString);
            cookie |= kCookieString;
        } else if (c == '\'') {
            define(i, kColourString);
            cookie |= kCookieChar;
        } else if (c == '*' && precededBy(i, '/')) {
            define(i - 1, kColourComment);
            cookie |= kCookieBlockComment;
        } else if (atLineStart && c == '#') {
            define(i, kColourPreprocessor);
            cookie |= kCookiePreprocessor;
        } else {
            if (atLineStart && !IsBlank(c)) atLineStart = false;
            if (blocks != nullptr) {
                if (IsWordChar(c)) {
                    if (wordStart < 0) wordStart = i;
                } else if (wordStart >= 0) {
                    colourWord(wordStart, i);
                    wordStart = -1;
                    // The character at i ended the word and belongs to the next block, but that
                    // block is opened one step later, so its position has to go back by one.
                    stepBack = true;
                    newBlock = true;
                }
            }
        }
        ++i;
    }

    // A rule that asked for a new block on the last character still opens it,
    // at the end of the line.
    if (newBlock) define(stepBack ? i - 1 : i, stateColour());
    // A word that runs to the end of the line has no character behind it to finish it in the loop,
    // such as an "else" alone on its line.
    if (wordStart >= 0) colourWord(wordStart, i);
    // A trailing backslash carries every open state over to the next line. Without one, strings,
    // character constants, directives and line comments end here, so an unclosed quote does not
    // colour the following line.
    if (line.back() == '\\') return cookie;
    return cookie & kCookieBlockComment;
}
