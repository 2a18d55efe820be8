// Html2Txt: what a reader of the text sees of an HTML page.
#include <gtest/gtest.h>

#include "platform/html2txt/html2txt.h"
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

TEST(Html2Txt, EncodingsAndEmptyPages) {
    // UTF-8 without a declaration stays UTF-8; Latin-1 becomes UTF-8.
    EXPECT_EQ(Convert("<p>na\xC3\xAFve</p>"), "na\xC3\xAFve\n");
    EXPECT_EQ(Convert("<p>na\xEFve</p>"), "na\xC3\xAFve\n");
    EXPECT_EQ(Convert(""), "");
    EXPECT_EQ(Convert("<html><head><script>only()</script></head></html>"), "");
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
