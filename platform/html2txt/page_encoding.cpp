#include "platform/html2txt/page_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/utf8/utf8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// Browsers look for the declaration in the first 1024 bytes; pages saved
// by editors put long comments first, so a little further.
constexpr size_t kPrescan = 4096;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word) {
    if (text.size() - std::min(at, text.size()) < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(text[at + i]) != word[i]) return false;
    return true;
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

// One attribute of a tag from *at: false at the tag's end.
bool NextAttribute(std::string_view s, size_t* at, std::string* name, std::string* value) {
    size_t i = *at;
    while (i < s.size() && (IsBlank(s[i]) || s[i] == '/')) ++i;
    if (i >= s.size() || s[i] == '>') return false;
    const size_t nameStart = i;
    while (i < s.size() && !IsBlank(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/') ++i;
    *name = Lowered(s.substr(nameStart, i - nameStart));
    value->clear();
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && s[i] == '=') {
        ++i;
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
            const char quote = s[i++];
            const size_t end = std::min(s.find(quote, i), s.size());
            *value = s.substr(i, end - i);
            i = end + 1;
        } else {
            const size_t start = i;
            while (i < s.size() && !IsBlank(s[i]) && s[i] != '>') ++i;
            *value = s.substr(start, i - start);
        }
    }
    *at = i;
    return true;
}

// The charset named after "charset=" in a Content-Type value.
std::string CharsetOfContent(std::string_view content) {
    for (size_t at = 0; (at = Lowered(content).find("charset", at)) != std::string::npos;) {
        size_t i = at + 7;
        while (i < content.size() && IsBlank(content[i])) ++i;
        if (i >= content.size() || content[i] != '=') {
            at = i;
            continue;
        }
        ++i;
        while (i < content.size() && IsBlank(content[i])) ++i;
        if (i < content.size() && (content[i] == '"' || content[i] == '\'')) ++i;
        const size_t start = i;
        while (i < content.size() && !IsBlank(content[i]) && content[i] != ';' && content[i] != '"' &&
               content[i] != '\'')
            ++i;
        return Lowered(content.substr(start, i - start));
    }
    return "";
}

// The iconv name for a declared charset label, "" for an unknown one.
std::string DecoderFor(const std::string& label) {
    static const struct {
        const char* decoder;
        std::initializer_list<const char*> labels;
    } kAliases[] = {
        // A page that says UTF-16 in bytes that can be read at all is UTF-8.
        {"UTF-8", {"utf-8", "utf8", "unicode-1-1-utf-8", "utf-16", "utf-16le", "utf-16be", "unicode"}},
        {"GB18030", {"gb2312", "gbk", "gb18030", "x-gbk", "cp936", "ms936", "windows-936", "chinese", "csgb2312",
                     "iso-ir-58", "gb_2312-80", "euc-cn"}},
        {"WINDOWS-1252", {"iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii", "ascii", "windows-1252", "cp1252",
                          "cp819", "ibm819", "iso_8859-1", "x-cp1252"}},
        {"BIG5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "x-x-big5", "csbig5"}},
        {"CP949", {"euc-kr", "ks_c_5601-1987", "windows-949", "cseuckr"}},
        {"CP932", {"shift_jis", "shift-jis", "sjis", "ms_kanji", "windows-31j", "x-sjis", "csshiftjis"}},
    };
    for (const auto& alias : kAliases)
        for (const char* name : alias.labels)
            if (label == name) return alias.decoder;
    std::string upper;
    for (const char c : label) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    const iconv_t probe = iconv_open("UTF-8", upper.c_str());
    if (probe == reinterpret_cast<iconv_t>(-1)) return "";
    iconv_close(probe);
    return upper;
}

// bytes in charset as UTF-8. Strict: false at the first byte that is not a
// character of it; otherwise such bytes (one unit of unitSize) become
// U+FFFD. False too when iconv does not know charset.
bool Decode(std::string_view bytes, const char* charset, size_t unitSize, bool strict, std::string* out) {
    const iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out->clear();
    char chunk[16384];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    bool ok = true;
    while (inLeft > 0 && ok) {
        char* to = chunk;
        size_t toLeft = sizeof chunk;
        const size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
        const int error = errno;
        out->append(chunk, static_cast<size_t>(to - chunk));
        if (done != static_cast<size_t>(-1) || error == E2BIG) continue;
        if (strict || (error != EILSEQ && error != EINVAL)) {
            ok = false;
            break;
        }
        out->append(kReplacement);
        // A character cut off at the end is all that is left.
        const size_t skip = error == EINVAL ? inLeft : std::min(unitSize, inLeft);
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

std::string DeclaredCharset(std::string_view bytes) {
    const std::string_view s = bytes.substr(0, std::min(bytes.size(), kPrescan));
    std::string name, value;
    if (s.rfind("<?xml", 0) == 0) {
        const size_t end = std::min(s.find("?>"), s.size());
        size_t at = 5;
        while (at < end && NextAttribute(s.substr(0, end), &at, &name, &value))
            if (name == "encoding") return Lowered(value);
    }
    size_t i = 0;
    while ((i = s.find('<', i)) != std::string_view::npos) {
        if (s.compare(i, 4, "<!--") == 0) {
            const size_t end = s.find("-->", i + 4);
            if (end == std::string_view::npos) return "";
            i = end + 3;
            continue;
        }
        if (StartsWithNoCase(s, i, "<meta") && i + 5 < s.size() && (IsBlank(s[i + 5]) || s[i + 5] == '/')) {
            size_t at = i + 5;
            std::string charset, content;
            bool contentType = false;
            while (NextAttribute(s, &at, &name, &value)) {
                if (name == "charset" && charset.empty()) charset = Lowered(value);
                if (name == "http-equiv") contentType = Lowered(value) == "content-type";
                if (name == "content" && content.empty()) content = value;
            }
            if (!charset.empty()) return charset;
            if (contentType && !CharsetOfContent(content).empty()) return CharsetOfContent(content);
            i = at;
            continue;
        }
        // A "<" that starts no tag is text.
        const char next = i + 1 < s.size() ? Lower(s[i + 1]) : 0;
        if (!((next >= 'a' && next <= 'z') || next == '/' || next == '!' || next == '?')) {
            ++i;
            continue;
        }
        // Any other tag: past its attributes, whose values may hold '>'.
        size_t at = i + 1;
        while (NextAttribute(s, &at, &name, &value)) {
        }
        i = at + 1;
    }
    return "";
}

std::string PageAsUtf8(std::string_view bytes) {
    std::string text;
    const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (starts("\xEF\xBB\xBF")) {
        AppendValidUtf8(bytes.substr(3), text, false);
    } else if (starts("\xFF\xFE") || starts(std::string_view("<\0", 2))) {
        Decode(bytes.substr(starts("\xFF\xFE") ? 2 : 0), "UTF-16LE", 2, false, &text);
    } else if (starts("\xFE\xFF") || starts(std::string_view("\0<", 2))) {
        Decode(bytes.substr(starts("\xFE\xFF") ? 2 : 0), "UTF-16BE", 2, false, &text);
    } else {
        const std::string decoder = DecoderFor(DeclaredCharset(bytes));
        if (decoder == "UTF-8" || (decoder.empty() && IsValidUtf8(bytes)))
            AppendValidUtf8(bytes, text, false);
        else if (!decoder.empty())
            Decode(bytes, decoder.c_str(), 1, false, &text);
        else if (!Decode(bytes, "GB18030", 1, true, &text))
            Decode(bytes, "WINDOWS-1252", 1, false, &text);
    }
    // Browsers ignore NULs in text, and the parser would end the page at
    // one; a mark left inside (a GB18030 one, say) is not text either.
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}
