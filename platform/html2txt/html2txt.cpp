/*
 * Turns an HTML page into plain text. The whole source is read and brought to UTF-8, libxml2
 * builds a tree from it, and a walk over that tree feeds a writer that holds back block breaks and
 * spaces until there is something to write after them. That delay lets neighbouring blocks share
 * one gap instead of adding theirs up. The destination is opened only when the text is complete,
 * so a page that cannot be read or parsed leaves it untouched.
 */
#include "platform/html2txt/html2txt.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/html2txt/page_encoding.h"

namespace {

bool ReadWholeFile(const char* path, std::string* bytes) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->append(chunk, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool NameIs(const xmlNode* node, const char* const* names) {
    for (; *names; ++names)
        if (xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(*names)) == 0) return true;
    return false;
}

// Skipped with everything inside them: Enter returns false for these, and Walk then does not
// descend.
const char* const kDropped[] = {"head", "script", "style", "template", "title", nullptr};
// Blocks that stand on lines of their own, and those that also keep a blank
// line from their neighbours.
const char* const kLineBlocks[] = {"address", "article", "aside", "body", "caption", "center", "dd", "div",
                                   "dt", "fieldset", "figcaption", "figure", "footer", "form", "header",
                                   "li", "main", "nav", "section", "tr", nullptr};
const char* const kParagraphBlocks[] = {"blockquote", "dl", "h1", "h2", "h3", "h4", "h5", "h6", "hr",
                                        "ol", "p", "pre", "table", "ul", nullptr};
// Cells are in neither block list, so the cells of a row stay on one line with a space between
// them.
const char* const kCells[] = {"td", "th", nullptr};
const char* const kBr[] = {"br", nullptr};
const char* const kImg[] = {"img", nullptr};
const char* const kPre[] = {"pre", nullptr};
const char* const kLi[] = {"li", nullptr};

// Blank lines around a block: 2 for paragraphs, 1 for line blocks, else 0.
int BlockLines(const xmlNode* node) {
    return NameIs(node, kParagraphBlocks) ? 2 : NameIs(node, kLineBlocks) ? 1 : 0;
}

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// Collects the text. Block breaks and collapsible spaces are only noted when asked for and written
// later, so those after the last text never appear; LineBreak and preformatted text write at once.
class TextWriter {
public:
    void Text(const char* raw) {
        // U+FEFF is a byte-order mark left inside the page (files joined,
        // an entity): nothing to show, and no mark may start the text.
        std::string kept = raw;
        for (size_t at; (at = kept.find(kByteOrderMark)) != std::string::npos;) kept.erase(at, 3);
        const char* text = kept.c_str();
        // Preformatted text keeps its spaces and lines; a CR LF pair and a lone CR both become one
        // newline.
        if (preDepth_ > 0) {
            for (const char* p = text; *p; ++p) {
                if (*p == '\r') {
                    if (p[1] != '\n') Raw('\n');
                } else {
                    Raw(*p);
                }
            }
            return;
        }
        for (const char* p = text; *p; ++p) {
            if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f') {
                pendingSpace_ = true;
                continue;
            }
            FlushBreaks();
            // A run of blanks becomes one space, and none at the start of a line: "a", three
            // blanks and "b" give "a b".
            if (pendingSpace_ && !out_.empty() && out_.back() != '\n') out_ += ' ';
            pendingSpace_ = false;
            out_ += *p;
        }
    }

    void Break(int lines) {
        // The larger request wins and they do not add up: the end of one paragraph and the start
        // of the next both ask for 2, which gives a single blank line.
        if (lines > pendingBreak_) pendingBreak_ = lines;
    }

    void LineBreak() {
        FlushBreaks();
        out_ += '\n';
        pendingSpace_ = false;
    }

    void Space() { pendingSpace_ = true; }
    void EnterPre() { ++preDepth_; }
    void LeavePre() { --preDepth_; }

    std::string Finish() {
        while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
        // Text that is not empty ends in exactly one newline; a page with nothing to show gives an
        // empty file.
        if (!out_.empty()) out_ += '\n';
        return out_;
    }

private:
    void Raw(char c) {
        FlushBreaks();
        out_ += c;
        pendingSpace_ = false;
    }

    void FlushBreaks() {
        if (pendingBreak_ == 0) return;
        // Breaks asked for before the first text are dropped.
        if (!out_.empty()) {
            while (!out_.empty() && out_.back() == ' ') out_.pop_back();
            // Newlines already there count: after a br that left one, a break of 2 adds only one
            // more.
            int have = 0;
            for (size_t i = out_.size(); i > 0 && out_[i - 1] == '\n'; --i) ++have;
            for (; have < pendingBreak_; ++have) out_ += '\n';
        }
        pendingBreak_ = 0;
        pendingSpace_ = false;
    }

    std::string out_;
    int pendingBreak_ = 0;
    bool pendingSpace_ = false;
    // A depth rather than a flag, so that leaving an inner pre does not end the outer one.
    int preDepth_ = 0;
};

// Opens a node: writes what it says on its own and returns true when it is
// an element whose children are walked (and which Leave closes).
bool Enter(const xmlNode* node, TextWriter* w) {
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        if (node->content) w->Text(reinterpret_cast<const char*>(node->content));
        return false;
    case XML_ELEMENT_NODE: {
        if (NameIs(node, kDropped)) return false;
        if (NameIs(node, kBr)) {
            w->LineBreak();
            return false;
        }
        if (NameIs(node, kImg)) {
            xmlChar* alt = xmlGetProp(node, reinterpret_cast<const xmlChar*>("alt"));
            if (alt && *alt) {
                w->Text("[");
                w->Text(reinterpret_cast<const char*>(alt));
                w->Text("]");
            }
            xmlFree(alt);
            return false;
        }
        const int block = BlockLines(node);
        if (block) w->Break(block);
        // Comes after the break, so the marker starts the item's line; its space stays pending
        // until the item's text.
        if (NameIs(node, kLi)) w->Text("- ");
        if (NameIs(node, kPre)) w->EnterPre();
        return true;
    }
    default:
        // Comments, processing instructions and the document type say
        // nothing to the reader.
        return false;
    }
}

// Must run once for each element that Enter returned true for, after its children, or preDepth_
// would no longer match the nesting.
void Leave(const xmlNode* node, TextWriter* w) {
    if (NameIs(node, kPre)) w->LeavePre();
    const int block = BlockLines(node);
    if (block) w->Break(block);
    if (NameIs(node, kCells)) w->Space();
}

// Walks first and its siblings depth first without recursion: pages may
// nest elements thousands deep.
void Walk(const xmlNode* first, TextWriter* w) {
    // The climb stops here, before Leave is called on a node that this walk never entered.
    const xmlNode* const top = first ? first->parent : nullptr;
    const xmlNode* node = first;
    while (node) {
        const bool open = Enter(node, w);
        if (open && node->children) {
            node = node->children;
            continue;
        }
        if (open) Leave(node, w);
        // At a last sibling, climbs and closes each parent until one has a next sibling: after the
        // last item of a list, the item's parent list is closed too.
        while (!node->next) {
            node = node->parent;
            if (!node || node == top) return;
            Leave(node, w);
        }
        node = node->next;
    }
}

}  // namespace

int Html2Txt(const char* source, const char* destination) {
    std::string bytes;
    if (!ReadWholeFile(source, &bytes)) return 1;
    // The parser gets UTF-8 and keeps to it, whatever the page declares:
    // the page's own encoding is decided here.
    const std::string html = PageAsUtf8(bytes);

    std::string text;
    if (!html.empty()) {
        if (html.size() > static_cast<size_t>(INT_MAX)) return 2;
        htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                            HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);
        if (!doc) return 2;
        TextWriter writer;
        Walk(xmlDocGetRootElement(doc), &writer);
        // The writer holds its own copy of the text, so the tree can go before Finish.
        xmlFreeDoc(doc);
        text = writer.Finish();
    }

    FILE* out = std::fopen(destination, "wb");
    if (!out) return 3;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose stands first in the test so that it runs even after a short write; buffered bytes may
    // fail to reach the disk only there.
    if (std::fclose(out) != 0 || !written) {
        std::remove(destination);
        return 3;
    }
    return 0;
}
