#include "tools/builder/output_pane.h"

#include <gtk/gtk.h>
#include <wx/fontenum.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/utf8/utf8.h"

namespace {

// Keeps each character of a text view in the columns DisplayWidth gives it,
// a column being as wide as the font's Latin letters. Fonts with the
// Chinese characters draw them narrower than two such columns (WenQuanYi
// Micro Hei Mono: 1 em against 2 x 0.6 em), and some symbols (arrows,
// circled numbers) wider than the one column they take in a terminal. A
// character gets the room it lacks as letter spacing, half on either side
// of it; one that is too wide is drawn smaller, as large as fits.
class ColumnGrid {
public:
    static void Attach(GtkTextView* view) {
        auto* grid = new ColumnGrid(view);
        g_object_set_data_full(G_OBJECT(view), kKey, grid, [](gpointer p) { delete static_cast<ColumnGrid*>(p); });
        // Tied to the view: disconnected before the grid goes with it.
        g_signal_connect_object(gtk_text_view_get_buffer(view), "insert-text", G_CALLBACK(OnInsert), view,
                                G_CONNECT_AFTER);
        g_signal_connect(view, "style-updated", G_CALLBACK(OnStyle), grid);
        g_signal_connect(view, "realize", G_CALLBACK(OnStyle), grid);
    }

private:
    static constexpr const char* kKey = "tavik-column-grid";

    // How a character is drawn: at the font's size (0) or at a smaller one
    // raised by rise to stay centred on the line, and with that much letter
    // spacing (all Pango units).
    struct Fit {
        int size = 0;
        int rise = 0;
        int spacing = 0;
        bool operator<(const Fit& other) const {
            return std::tie(size, rise, spacing) < std::tie(other.size, other.rise, other.spacing);
        }
    };

    explicit ColumnGrid(GtkTextView* view) : view_(view) {}

    static void OnInsert(GtkTextBuffer* buffer, GtkTextIter* end, gchar* text, gint length, gpointer view) {
        auto* grid = static_cast<ColumnGrid*>(g_object_get_data(G_OBJECT(view), kKey));
        if (grid == nullptr) return;
        const int first = gtk_text_iter_get_offset(end) - static_cast<int>(g_utf8_strlen(text, length));
        grid->Lay(buffer, first, std::string_view(text, static_cast<size_t>(length)));
    }

    // The font or how it is drawn may have changed: measured again, and
    // the whole text laid out again when the columns differ.
    static void OnStyle(GtkWidget*, gpointer self) {
        auto* grid = static_cast<ColumnGrid*>(self);
        const std::string font = grid->FontKey();
        if (font == grid->font_) return;
        grid->font_ = font;
        grid->column_ = 0;
        grid->fits_.clear();
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(grid->view_);
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        for (const auto& [fit, tag] : grid->tags_) gtk_text_buffer_remove_tag(buffer, tag, &start, &end);
        gchar* all = gtk_text_buffer_get_slice(buffer, &start, &end, TRUE);
        grid->Lay(buffer, 0, all);
        g_free(all);
    }

    const PangoFontDescription* Font() {
        return pango_context_get_font_description(gtk_widget_get_pango_context(GTK_WIDGET(view_)));
    }

    // The font and the column width it gives.
    std::string FontKey() {
        gchar* name = pango_font_description_to_string(Font());
        std::string key = std::string(name) + "/" + std::to_string(Width("M"));
        g_free(name);
        return key;
    }

    // The width of text in the view's font, at size when it is not 0, in
    // Pango units.
    int Width(std::string_view text, int size = 0) {
        PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(view_), nullptr);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        if (size != 0) {
            PangoAttrList* attributes = pango_attr_list_new();
            pango_attr_list_insert(attributes, pango_attr_size_new(size));
            pango_layout_set_attributes(layout, attributes);
            pango_attr_list_unref(attributes);
        }
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        g_object_unref(layout);
        return logical.width;
    }

    // How to draw c, a character of bytes, in its columns.
    Fit FitOf(gunichar c, std::string_view bytes) {
        if (const auto known = fits_.find(c); known != fits_.end()) return known->second;
        if (column_ == 0) column_ = Width("M");
        Fit fit;
        if (const int columns = static_cast<int>(DisplayWidth(bytes)); columns > 0) {
            const int room = columns * column_;
            int width = Width(bytes);
            const int size = pango_font_description_get_size(Font());
            if (width > room && size > 0 && !pango_font_description_get_size_is_absolute(Font())) {
                // Sizes step down from the one the width scales to, until
                // the rounding of the glyph's width lets it fit.
                for (fit.size = static_cast<int>(static_cast<long long>(size) * room / width);
                     fit.size > size / 2 && (width = Width(bytes, fit.size)) > room;)
                    fit.size -= size / 32 + 1;
                PangoFontMetrics* metrics =
                    pango_context_get_metrics(gtk_widget_get_pango_context(GTK_WIDGET(view_)), Font(), nullptr);
                const int ascent = pango_font_metrics_get_ascent(metrics);
                const int middle = (ascent - pango_font_metrics_get_descent(metrics)) / 2;
                pango_font_metrics_unref(metrics);
                fit.rise = static_cast<int>(static_cast<long long>(middle) * (size - fit.size) / size);
            }
            fit.spacing = std::max(room - width, 0);
        }
        fits_.emplace(c, fit);
        return fit;
    }

    GtkTextTag* Tag(GtkTextBuffer* buffer, const Fit& fit) {
        GtkTextTag*& tag = tags_[fit];
        if (tag == nullptr) {
            tag = gtk_text_buffer_create_tag(buffer, nullptr, "letter-spacing", fit.spacing, nullptr);
            if (fit.size != 0) g_object_set(tag, "size", fit.size, "rise", fit.rise, nullptr);
        }
        return tag;
    }

    // Lays out text, which starts at character offset first of the buffer.
    void Lay(GtkTextBuffer* buffer, int first, std::string_view text) {
        int offset = first;
        for (const char* p = text.data(); p < text.data() + text.size(); ++offset) {
            const char* next = g_utf8_next_char(p);
            if (static_cast<unsigned char>(*p) >= 0x80) {
                const Fit fit = FitOf(g_utf8_get_char(p), std::string_view(p, static_cast<size_t>(next - p)));
                if (fit.size != 0 || fit.spacing != 0) {
                    GtkTextIter at, after;
                    gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
                    gtk_text_buffer_get_iter_at_offset(buffer, &after, offset + 1);
                    gtk_text_buffer_apply_tag(buffer, Tag(buffer, fit), &at, &after);
                }
            }
            p = next;
        }
    }

    GtkTextView* view_;
    std::string font_;
    int column_ = 0;  // Pango units; 0 until measured
    std::unordered_map<gunichar, Fit> fits_;
    std::map<Fit, GtkTextTag*> tags_;
};

GtkTextView* TextViewOf(wxTextCtrl* pane) {
    GtkWidget* widget = pane->GetHandle();
    if (GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    return GTK_IS_TEXT_VIEW(widget) ? GTK_TEXT_VIEW(widget) : nullptr;
}

}  // namespace

wxFont OutputPaneFont() {
    for (const char* face : {"WenQuanYi Micro Hei Mono", "Noto Sans Mono CJK SC"})
        if (wxFontEnumerator::IsValidFacename(face)) return wxFont(wxFontInfo(9).FaceName(face));
    // The system's monospace font; the Chinese characters come from a
    // fallback font.
    return wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE));
}

wxTextCtrl* CreateOutputPane(wxWindow* parent, wxWindowID id, const wxSize& size, int margin) {
    auto* pane = new wxTextCtrl(parent, id, "", wxDefaultPosition, size, wxTE_MULTILINE | wxVSCROLL | wxBORDER_SUNKEN);
    pane->SetFont(OutputPaneFont());
    if (GtkTextView* view = TextViewOf(pane)) {
        // The rest of a wrapped line is indented by two columns, so that it
        // does not look like a line of its own.
        // (A negative indent in GTK moves the lines after a paragraph's
        // first.)
        gtk_text_view_set_indent(view, -pane->GetTextExtent("MM").x);
        gtk_text_view_set_left_margin(view, margin);
        gtk_text_view_set_right_margin(view, margin);
        gtk_text_view_set_top_margin(view, margin);
        gtk_text_view_set_bottom_margin(view, margin);
        ColumnGrid::Attach(view);
    }
    return pane;
}
