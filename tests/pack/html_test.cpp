// Html2Txt: what a reader of the text sees of an HTML page.
#include <gtest/gtest.h>

#include "platform/html2txt/html2txt.h"
#include "platform/utf8/utf8.h"
#include "tests/pack/pack_fixture.h"

using namespace pack_test;

namespace {

std::string Convert(const std::string& html) {
    TempDir tmp;
    WriteFile(tmp.Path("in.html"), html);
    EXPECT_EQ(Html2Txt(tmp.Path("in.html").c_str(), tmp.Path("out.txt").c_str()), 0);
    return ReadText(tmp.Path("out.txt"));
}

}  // namespace

TEST(Html2Txt, KeepsTextDropsScriptsAndDecodesEntities) {
    const std::string text = Convert("<p>Hi &amp; bye</p><script>var x</script>");
    EXPECT_NE(text.find("Hi & bye"), std::string::npos) << text;
    EXPECT_EQ(text.find("var x"), std::string::npos) << text;
}

TEST(Html2Txt, PageStructureBecomesLines) {
    const std::string page =
        "<!DOCTYPE html><html><head><title>Title text</title><style>p { color: red }</style>"
        "<meta charset='utf-8'></head><body>\n"
        "<h1>Heading</h1>\n<!-- a comment -->\n"
        "<p>One   two\n  three<br>four</p>"
        "<ul><li>first</li><li>second</li></ul>"
        "<pre>a  b\n  c</pre>"
        "<p>caf&eacute; &lt;tag&gt; &#x41;</p>"
        "<table><tr><td>x</td><td>y</td></tr></table>"
        "</body></html>";
    EXPECT_EQ(Convert(page),
              "Heading\n\nOne two three\nfour\n\n- first\n- second\n\na  b\n  c\n\n"
              "caf\xC3\xA9 <tag> A\n\nx y\n");
}

namespace {

// text as UTF-16, little- or big-endian, with a byte-order mark when asked.
std::string Utf16(const std::u16string& text, bool little, bool mark) {
    std::string bytes;
    const auto put = [&](char16_t u) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        bytes += little ? lo : hi;
        bytes += little ? hi : lo;
    };
    if (mark) put(0xFEFF);
    for (const char16_t u : text) put(u);
    return bytes;
}

}  // namespace

// Whatever the page was saved in, the text is UTF-8 without a mark: the
// byte-order mark decides, then the declared charset, then UTF-8 when the
// bytes are UTF-8, then GB18030 (code page 936, as the reader reads text
// that is not UTF-8), then windows-1252.
TEST(Html2Txt, EveryEncodingBecomesUtf8) {
    const std::string zhongwen = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8
    const std::string gbk = "\xD6\xD0\xCE\xC4";                // 中文 in GBK
    const std::u16string page16 = u"<p>caf\u00E9 \u4E2D\u6587 \U0001F600</p>";
    const std::string text16 = "caf\xC3\xA9 " + zhongwen + " \xF0\x9F\x98\x80\n";
    const struct {
        const char* what;
        std::string page, text;
    } cases[] = {
        {"UTF-16 LE with a mark", Utf16(page16, true, true), text16},
        {"UTF-16 BE with a mark", Utf16(page16, false, true), text16},
        {"UTF-16 LE without a mark", Utf16(page16, true, false), text16},
        {"UTF-16 with a lone surrogate", Utf16(u"<p>a\xD800" "b</p>", true, true), "a\xEF\xBF\xBD" "b\n"},
        {"UTF-16 cut short", Utf16(u"<p>ab</p>", true, true) + "x", "ab\n\n\xEF\xBF\xBD\n"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF<p>" + zhongwen + "</p>", zhongwen + "\n"},
        {"UTF-8 without a mark", "<p>na\xC3\xAFve " + zhongwen + "</p>", "na\xC3\xAFve " + zhongwen + "\n"},
        {"meta charset GBK", "<meta charset=\"gbk\"><p>" + gbk + "</p>", zhongwen + "\n"},
        {"meta http-equiv GB2312",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head><body><p>" +
             gbk + "</p></body></html>",
         zhongwen + "\n"},
        // GBK bytes that happen to be UTF-8 too: the declaration decides.
        {"declared GBK that is valid UTF-8", "<meta charset=gbk><p>\xC3\xA9</p>", "\xE8\x8C\x85\n"},  // 茅
        {"meta charset ISO-8859-1", "<META CHARSET='ISO-8859-1'><p>na\xEFve caf\xE9</p>",
         "na\xC3\xAFve caf\xC3\xA9\n"},
        {"ISO-8859-1 read as windows-1252", "<meta charset=iso-8859-1><p>\x93q\x94 \x80</p>",
         "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC\n"},
        {"XML declaration", "<?xml version=\"1.0\" encoding=\"GBK\"?><html><body><p>" + gbk + "</p></body></html>",
         zhongwen + "\n"},
        {"declaration after a comment holding one",
         "<!-- <meta charset=iso-8859-1> --><meta charset=gb2312><p>" + gbk + "</p>", zhongwen + "\n"},
        {"meta charset UTF-16 in bytes that are not", "<meta charset=utf-16><p>" + zhongwen + "</p>",
         zhongwen + "\n"},
        {"an unknown charset", "<meta charset=no-such-thing><p>" + zhongwen + "</p>", zhongwen + "\n"},
        {"undeclared GBK", "<p>" + gbk + "</p>", zhongwen + "\n"},
        {"undeclared and not GBK either", "<p>na\xEFve caf\xE9</p>", "na\xC3\xAFve caf\xC3\xA9\n"},
        // Marks inside the page (files joined, an entity) are no text.
        {"a mark inside", "\xEF\xBB\xBF<p>a</p>\xEF\xBB\xBF<p>b\xEF\xBB\xBF" "c</p>", "a\n\nbc\n"},
        {"a mark as the first text", "<p>&#xFEFF;x</p>", "x\n"},
        {"empty", "", ""},
        {"only a head", "<html><head><script>only()</script></head></html>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Convert(c.page), c.text) << c.what;
}

// Named and numeric entities become their characters, in UTF-8; one that
// names no character is no character.
TEST(Html2Txt, EntitiesBecomeTheirCharacters) {
    const struct {
        std::string page, text;
    } cases[] = {
        {"<p>caf&eacute; &Eacute;t&eacute;</p>", "caf\xC3\xA9 \xC3\x89t\xC3\xA9\n"},
        {"<p>&#20013;&#x6587; &#65;&#x42;</p>", "\xE4\xB8\xAD\xE6\x96\x87 AB\n"},
        {"<p>a&nbsp;&nbsp;b</p>", "a\xC2\xA0\xC2\xA0" "b\n"},
        {"<p>&lt;&gt;&amp;&quot;&#39;&copy;&euro;&mdash;</p>", "<>&\"'\xC2\xA9\xE2\x82\xAC\xE2\x80\x94\n"},
        {"<p>&#128512;</p>", "\xF0\x9F\x98\x80\n"},
        // In a GBK page too.
        {"<meta charset=gbk><p>&#20013;\xCE\xC4&eacute;</p>", "\xE4\xB8\xAD\xE6\x96\x87\xC3\xA9\n"},
        // In a UTF-16 page.
        {Utf16(u"<p>&eacute;&#20013;</p>", true, true), "\xC3\xA9\xE4\xB8\xAD\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Convert(c.page), c.text) << c.page;
    // Entities that name nothing leave no NUL, no surrogate, nothing that
    // is not UTF-8.
    for (const std::string page : {"<p>a&#0;b</p>", "<p>a&#xD800;b</p>", "<p>a&#x110000;b</p>", "<p>a&#99999999999;b</p>"}) {
        const std::string text = Convert(page);
        EXPECT_EQ(text.find('\0'), std::string::npos) << page;
        EXPECT_TRUE(IsValidUtf8(text)) << page << ": " << text;
        EXPECT_EQ(text.substr(0, 1), "a") << page << ": " << text;
    }
}

// Text is never lost to the page's shape: elements nested far deeper than
// the parser's usual limit of 256, and NUL bytes in text, attributes,
// comments or between elements, which the parser would end the text at.
TEST(Html2Txt, DeepNestingAndNulBytesKeepAllText) {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<div><b>";
    deep += "deep text";
    for (int i = 0; i < 5000; ++i) deep += "</b></div>";
    EXPECT_EQ(Convert(deep + "<p>tail</p>"), "deep text\n\ntail\n");

    using namespace std::string_literals;
    const std::pair<std::string, std::string> nulCases[] = {
        {"abc\0def ghi"s, "abcdef ghi\n"},
        {"<html><body><p>one</p>\0<p>two</p></body></html>"s, "one\n\ntwo\n"},
        {"<p title=\"a\0b\">one</p><p>two</p>"s, "one\n\ntwo\n"},
        {"<p>one</p><!-- c\0c --><p>two</p>"s, "one\n\ntwo\n"},
        {"<p>caf\xC3\xA9</p>\0<p>two \xC3\xA9</p>"s, "caf\xC3\xA9\n\ntwo \xC3\xA9\n"},
    };
    for (const auto& [html, text] : nulCases) EXPECT_EQ(Convert(html), text);
}

TEST(Html2Txt, ReportsWhatItCannotDo) {
    TempDir tmp;
    EXPECT_EQ(Html2Txt(tmp.Path("missing.html").c_str(), tmp.Path("out.txt").c_str()), 1);
    WriteFile(tmp.Path("in.html"), "<p>x</p>");
    EXPECT_EQ(Html2Txt(tmp.Path("in.html").c_str(), tmp.Path("no/such/out.txt").c_str()), 3);
}
