/*
 * Parses a line-based text description into a Movie: its size, colours, variables, joins, clip
 * actions and the items placed on each frame. ParseMovie splits the text into lines and skips
 * blank lines and lines starting with # or ;. Each remaining line is tokenized, tried as a
 * whole-movie statement by ParseStatement, and otherwise parsed as an item. The current frame is
 * state shared across lines: it starts at -1, a "frame" line changes it, and every later item
 * records it. A bad line adds a numbered message to movie.errors and is skipped, so one error does
 * not stop the parse.
 */
#include "components/flash/Movie.h"

#include <algorithm>
#include <cstdlib>

#include "base/TextFile.h"

namespace movie {
namespace {

// A token that begins with a quote is literal text: it is never split into key=value and, as a
// field, fills text rather than var.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into blank-separated tokens; "..." is one token ("" inside stands for a
// quote) and may also follow "key=".
bool Tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
    // Quoted and unquoted pieces join into one token, so ab"c d"e gives abc de, and label="a
    // ""b""" gives label=a "b with quoted false.
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        Token t;
        t.quoted = line[i] == '"';  // a literal; a quote after "key=" only quotes the value
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            if (line[i] == '"') {
                ++i;
                for (;;) {
                    // Tokens already pushed stay in out, but the caller drops the whole line on
                    // failure.
                    if (i >= line.size()) {
                        error = "unclosed quote";
                        return false;
                    }
                    if (line[i] == '"') {
                        if (i + 1 < line.size() && line[i + 1] == '"') {
                            t.text.push_back('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    t.text.push_back(line[i++]);
                }
            } else {
                t.text.push_back(line[i++]);
            }
        }
        out.push_back(std::move(t));
    }
    return true;
}

// The empty check matters because strtol on "" stops at the terminator and would pass as 0. Signs
// are accepted, so "-3" parses and callers check the range themselves.
bool ParseInt(const std::string& s, long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

// The form is # plus exactly six hex digits; for example "#FF8000" gives v = 0xFF8000, which
// becomes RGB(255, 128, 0).
bool ParseColor(const std::string& s, COLORREF& c) {
    if (s.size() != 7 || s[0] != '#') return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
    if (!end || *end) return false;
    c = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return true;
}

// Keywords and option keys are compared case-insensitively; option values such as font names are
// compared with == and are case-sensitive.
bool Same(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

}  // namespace

namespace {

// Reports a bad line with its number; the line is then skipped.
struct LineErrors {
    // Holds a reference, so it must not outlive the Movie it reports into; line is 1-based.
    Movie& movie;
    int line;
    void operator()(const std::string& what) const {
        movie.errors.push_back("line " + std::to_string(line) + ": " + what);
    }
};

// "clip <name> goto <frame>" or "clip <name> set <var> <value>".
void ParseClip(Movie& m, const std::vector<Token>& tok, const LineErrors& fail) {
    // Actions accumulate in order under the clip's name, so several clip lines for one name build
    // a list.
    ClipAction a;
    long f;
    if (tok.size() == 4 && Same(tok[2].text, "goto") && ParseInt(tok[3].text, f) && f >= 0) {
        a.gotoFrame = f;
    } else if (tok.size() == 5 && Same(tok[2].text, "set")) {
        a.var = tok[3].text;
        a.value = tok[4].text;
    } else {
        return fail("clip wants: clip <name> goto <frame> | clip <name> set <var> <value>");
    }
    m.clips[tok[1].text].push_back(a);
}

// The statements about the movie as a whole (and "frame", which says where the items that follow
// belong). False when the line is none of them: it is an item.
bool ParseStatement(Movie& m, int& frame, const std::vector<Token>& tok, const LineErrors& fail) {
    // tok is never empty here, because blank lines are skipped and any other line that tokenizes
    // yields at least one token.
    const std::string& kw = tok[0].text;
    if (Same(kw, "movie")) {
        long w, h;
        if (tok.size() == 3 && ParseInt(tok[1].text, w) && ParseInt(tok[2].text, h) && w > 0 && h > 0) {
            m.width = static_cast<int>(w);
            m.height = static_cast<int>(h);
        } else {
            fail("movie wants a width and a height");
        }
    } else if (Same(kw, "background") || Same(kw, "color")) {
        COLORREF c;
        if (tok.size() == 2 && ParseColor(tok[1].text, c))
            (Same(kw, "background") ? m.background : m.foreground) = c;
        else
            fail(kw + " wants a colour #RRGGBB");
    } else if (Same(kw, "var")) {
        // Vars are appended, so a repeated name is kept twice.
        if (tok.size() == 3)
            m.vars.emplace_back(tok[1].text, tok[2].text);
        else
            fail("var wants a name and a value");
    } else if (Same(kw, "join")) {
        if (tok.size() < 4) {
            fail("join wants a name, a separator and its parts");
            // Returns true even on error, so the line is not retried as an item; every branch here
            // does the same.
            return true;
        }
        // operator[] creates the join or reuses it, and clearing parts makes a later join with the
        // same name replace the earlier one.
        Movie::Join& j = m.joins[tok[1].text];
        j.separator = tok[2].text;
        j.parts.clear();
        for (size_t i = 3; i < tok.size(); ++i) j.parts.push_back(tok[i].text);
    } else if (Same(kw, "clip")) {
        ParseClip(m, tok, fail);
    } else if (Same(kw, "frame")) {
        long f;
        // "*" sets the frame back to -1, the value the parse starts with.
        if (tok.size() == 2 && tok[1].text == "*")
            frame = -1;
        else if (tok.size() == 2 && ParseInt(tok[1].text, f) && f >= 0)
            frame = static_cast<int>(f);
        else
            fail("frame wants a number or *");
    } else {
        return false;
    }
    return true;
}

bool ItemKindOf(const std::string& kw, ItemKind& kind) {
    static const std::pair<const char*, ItemKind> kinds[] = {
        {"box", ItemKind::Box},     {"text", ItemKind::Text}, {"button", ItemKind::Button}, {"input", ItemKind::Input},
        {"check", ItemKind::Check}, {"list", ItemKind::List}, {"drag", ItemKind::Drag}};
    for (const auto& [name, k] : kinds)
        if (Same(kw, name)) {
            kind = k;
            return true;
        }
    return false;
}

// A button's keys: "enter", "escape" or both, joined by a comma.
bool ParseKeys(const std::string& value, Item& it) {
    bool any = false;
    size_t from = 0;
    // The <= bound lets the last segment be read: for "enter,escape", keys "enter" (0..5) and
    // "escape" (6..12) are read, then from = 13 ends the loop. An empty value or a trailing comma
    // yields an empty key and fails.
    while (from <= value.size()) {
        const size_t comma = std::min(value.find(',', from), value.size());
        const std::string key = value.substr(from, comma - from);
        if (Same(key, "enter"))
            it.onEnter = true;
        else if (Same(key, "escape"))
            it.onEscape = true;
        else
            return false;
        any = true;
        from = comma + 1;
    }
    return any;
}

// The key=value options after an item's rectangle into the item; the other tokens are its
// positional fields, in order. False (reported) on an option the item does not take.
bool ParseItemOptions(Item& it, const std::vector<Token>& tok, std::vector<Token>& fields, const LineErrors& fail) {
    // Index 5 skips the kind and the four rectangle numbers.
    for (size_t i = 5; i < tok.size(); ++i) {
        const std::string& t = tok[i].text;
        // A quoted token is never an option, so "a=b" is a field, while x="a b" is the option x
        // with value a b.
        const size_t eq = tok[i].quoted ? std::string::npos : t.find('=');
        if (eq == std::string::npos) {
            fields.push_back(tok[i]);
            continue;
        }
        const std::string key = t.substr(0, eq), value = t.substr(eq + 1);
        if (Same(key, "font") && (value == "title" || value == "body" || value == "small" || value == "bold")) {
            it.font = value;
        } else if (Same(key, "align") && (value == "left" || value == "center" || value == "right")) {
            // Only the first letter is stored: 'l', 'c' or 'r'.
            it.align = value[0];
        } else if (Same(key, "color") && ParseColor(value, it.color)) {
        } else if (Same(key, "back") && ParseColor(value, it.back)) {
        } else if (Same(key, "args")) {
            it.args = value;
        } else if (Same(key, "label") && (it.kind == ItemKind::Check || it.kind == ItemKind::List) && !value.empty()) {
            it.label = value;
        } else if (Same(key, "key") && it.kind == ItemKind::Button && ParseKeys(value, it)) {
        } else if (Same(key, "enabled") &&
                   (it.kind == ItemKind::Button || it.kind == ItemKind::Check || it.kind == ItemKind::Input) &&
                   !value.empty()) {
            it.enabled = value;
        } else {
            // The first bad option ends the line, and the item is not added.
            fail("bad option \"" + t + "\"");
            return false;
        }
    }
    return true;
}

// An item's positional fields, by its kind. False when they are not the ones the kind takes.
bool TakeItemFields(Item& it, const std::vector<Token>& fields) {
    // A quoted field becomes literal text; an unquoted field names a variable.
    auto source = [&](const Token& t) { (t.quoted ? it.text : it.var) = t.text; };
    switch (it.kind) {
        case ItemKind::Box:
            return fields.size() == 1 && ParseColor(fields[0].text, it.color);
        case ItemKind::Text:
            // For example, text 0 0 10 10 title grow sets var to title and grow to true; a quoted
            // second field is rejected.
            if (fields.empty() || fields.size() > 2 ||
                (fields.size() == 2 && (fields[1].quoted || !Same(fields[1].text, "grow"))))
                return false;
            source(fields[0]);
            it.grow = fields.size() == 2;
            return true;
        case ItemKind::Button:
            if (fields.size() != 2 || fields[1].quoted) return false;
            source(fields[0]);
            it.command = fields[1].text;
            return true;
        case ItemKind::Input:
            // The variable name must be unquoted; a second field must be the word password.
            if (fields.empty() || fields.size() > 2 || fields[0].quoted ||
                (fields.size() == 2 && !Same(fields[1].text, "password")))
                return false;
            it.var = fields[0].text;
            it.password = fields.size() == 2;
            return true;
        case ItemKind::Check:
            if (fields.size() != 2 || !fields[0].quoted || fields[1].quoted) return false;
            it.text = fields[0].text;
            it.var = fields[1].text;
            return true;
        case ItemKind::List:
            if (fields.size() != 2 || fields[0].quoted || fields[1].quoted) return false;
            it.var = fields[0].text;
            it.command = fields[1].text;
            return true;
        case ItemKind::Drag:
            if (fields.size() > 1) return false;
            // With no field, drag uses the default command name.
            it.command = fields.empty() ? "IDC_FS_DRAG" : fields[0].text;
            return true;
    }
    // Reached only for a kind that no case above handles.
    return false;
}

// One item line ("<kind> x y w h <fields> <options>") of the frame it stands in.
void ParseItem(Movie& m, int frame, const std::vector<Token>& tok, const LineErrors& fail) {
    const std::string& kw = tok[0].text;
    Item it;
    it.frame = frame;
    it.line = fail.line;
    if (!ItemKindOf(kw, it.kind)) return fail("unknown keyword \"" + kw + "\"");
    long r[4];
    // x and y may be negative, but width and height may not.
    if (tok.size() < 5 || !ParseInt(tok[1].text, r[0]) || !ParseInt(tok[2].text, r[1]) ||
        !ParseInt(tok[3].text, r[2]) || !ParseInt(tok[4].text, r[3]) || r[2] < 0 || r[3] < 0)
        return fail(kw + " wants x y width height first");
    // Width and height become right and bottom edges: x=10, w=30 gives left 10, right 40.
    it.rect = {r[0], r[1], r[0] + r[2], r[1] + r[3]};
    std::vector<Token> fields;
    if (!ParseItemOptions(it, tok, fields, fail)) return;
    if (!TakeItemFields(it, fields)) return fail("wrong fields for " + kw);
    m.items.push_back(std::move(it));
}

}  // namespace

Movie ParseMovie(const std::string& text) {
    Movie m;
    int frame = -1;
    size_t pos = 0;
    int lineNo = 0;
    // The <= bound and the size+1 step at the end let the last line be read even without a
    // newline. Text ending in \n, or empty text, yields a final empty line that is skipped.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? text.size() + 1 : eol + 1;
        ++lineNo;
        // Strips the \r of CRLF line endings so tokens do not end in it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        // A comment must start the line; # or ; after other tokens is kept as part of a token.
        if (first == std::string::npos || line[first] == '#' || line[first] == ';') continue;

        const LineErrors fail{m, lineNo};
        std::vector<Token> tok;
        std::string error;
        if (!Tokenize(line, tok, error)) {
            fail(error);
            continue;
        }
        // Statements are tried first, so a statement keyword can never be read as an item kind.
        if (!ParseStatement(m, frame, tok, fail)) ParseItem(m, frame, tok, fail);
    }
    return m;
}

bool ReadMovieFile(const std::string& path, Movie& movie) {
    // The reset comes first, so a missing file also leaves an empty movie.
    movie = Movie{};
    if (!base::FileExists(path)) return false;
    // Any exception from reading or parsing is turned into false with an empty movie, so a partial
    // parse never comes back.
    try {
        movie = ParseMovie(base::ReadWhole(path));
        return true;
    } catch (...) {
        movie = Movie{};
        return false;
    }
}

}  // namespace movie
