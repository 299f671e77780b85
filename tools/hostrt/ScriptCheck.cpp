/*
 * Gathers facts from a script's text by matching short token patterns. read_script() resolves the
 * main path and starts a Reader, which compiles a file, picks up the declaration beside it, then
 * runs a Lexer over the same text. An include found among the tokens goes back into Reader::read()
 * one level deeper, before the rest of the including file is looked at. The Lua state, the set of
 * paths seen and the ScriptFacts are shared by the whole recursion, so the file limit counts
 * across all branches.
 */
#include "tools/hostrt/ScriptCheck.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include <sys/stat.h>

#include <lua.hpp>

#include "tools/common/RegularFile.h"
#include "tools/hostrt/LuaBindings.h"
#include "tools/hostrt/ScriptSearch.h"

namespace vantrel::host {

namespace {

using json = nlohmann::ordered_json;

// Files one check reads at most, and how deep includes nest: a script that
// includes itself, or a chain without end, stops here.
constexpr int kMaxFiles = 64;
constexpr int kMaxDepth = 16;
// The limit for one declaration file. The message in declaration() spells it out as 1 MiB, so the
// two change together.
constexpr std::size_t kMaxDeclarationBytes = 1u << 20;
// Tokens a call pattern looks ahead (set("Name", 12) is six), and how many
// are looked at before the window moves on.
constexpr std::size_t kLookahead = 6;
constexpr std::size_t kWindow = 4096;

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Token {
    enum Kind { Name, String, Number, Symbol } kind;
    std::string text;  // a string's value, escapes decoded
    int line;
};

// Lua's tokens, one at a time, as far as the check needs them: names,
// strings (with their value), numbers and symbols (".." and "..." whole,
// the others one character each); comments are skipped. Runs on text that
// compiled, so every string and comment is closed.
class Lexer {
public:
    // Only a reference to the text is kept, so the text must outlive the lexer and stay unchanged.
    explicit Lexer(const std::string& text) : _text(text) {}

    // The next token in `t`; false at the end of the text.
    bool next(Token& t) {
        while (_at < _text.size()) {
            const char c = _text[_at];
            if (c == '\n') {
                ++_line;
                ++_at;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++_at;
            } else if (c == '-' && peek(1) == '-') {
                _at += 2;
                // After the two dashes a long bracket makes a block comment; otherwise the skip
                // stops before the newline, which the main loop then counts.
                if (!long_bracket(nullptr))
                    while (_at < _text.size() && _text[_at] != '\n') ++_at;
            } else if (c == '"' || c == '\'') {
                // Taken before quoted() runs, because a string with escaped newlines moves _line
                // on and the token should carry the line it starts on.
                const int line = _line;
                t = {Token::String, quoted(c), line};
                return true;
            } else if (c == '[' && (peek(1) == '[' || peek(1) == '=')) {
                const int line = _line;
                std::string value;
                // A failed long_bracket() consumes nothing, so the "[" alone becomes the symbol
                // and _at moves by one.
                if (long_bracket(&value)) t = {Token::String, value, line};
                else t = {Token::Symbol, std::string(1, _text[_at++]), line};
                return true;
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                const std::size_t start = _at;
                while (_at < _text.size() &&
                       (std::isalnum(static_cast<unsigned char>(_text[_at])) || _text[_at] == '_'))
                    ++_at;
                t = {Token::Name, _text.substr(start, _at - start), _line};
                return true;
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
                const std::size_t start = _at;
                // A sign belongs to the number only right after an exponent letter: 1e-5 is one
                // token, 3-2 is three. The first character is a digit or a point, so _at - 1 lies
                // within the number whenever a sign is tested.
                while (_at < _text.size() &&
                       (std::isalnum(static_cast<unsigned char>(_text[_at])) || _text[_at] == '.' ||
                        ((_text[_at] == '+' || _text[_at] == '-') && std::strchr("eEpP", _text[_at - 1]) != nullptr)))
                    ++_at;
                t = {Token::Number, _text.substr(start, _at - start), _line};
                return true;
            } else if (c == '.' && peek(1) == '.') {
                // Concatenation (or "..."), not a field access.
                const std::size_t n = peek(2) == '.' ? 3 : 2;
                t = {Token::Symbol, _text.substr(_at, n), _line};
                _at += n;
                return true;
            } else {
                t = {Token::Symbol, std::string(1, c), _line};
                ++_at;
                return true;
            }
        }
        return false;
    }

private:
    // Past the end this gives '\0', so callers can compare characters ahead without a bounds test
    // of their own.
    char peek(std::size_t ahead) const { return _at + ahead < _text.size() ? _text[_at + ahead] : '\0'; }

    // At "[" "="* "[": skips the long bracket, its value to `value`.
    bool long_bracket(std::string* value) {
        if (peek(0) != '[') return false;
        std::size_t level = 0;
        while (peek(1 + level) == '=') ++level;
        // Up to here _at has not moved, so on false the caller can read the same characters
        // another way.
        if (peek(1 + level) != '[') return false;
        _at += 2 + level;
        // The closing bracket must have as many "=" as the opening one: for [==[x]==] the level is
        // 2, _at moves by 4 and the search is for "]==]".
        const std::string close = "]" + std::string(level, '=') + "]";
        const std::size_t end = _text.find(close, _at);
        const std::size_t stop = end == std::string::npos ? _text.size() : end;
        // The jump to the end bypasses the line count in next(), so the newlines inside are
        // counted here.
        for (std::size_t i = _at; i < stop; ++i)
            if (_text[i] == '\n') ++_line;
        if (value) {
            *value = _text.substr(_at, stop - _at);
            // Lua drops a newline that directly follows the opening bracket, so the value does
            // too.
            if (!value->empty() && (*value)[0] == '\n') value->erase(0, 1);
        }
        _at = end == std::string::npos ? _text.size() : end + close.size();
        return true;
    }

    std::string quoted(char quote) {
        std::string value;
        ++_at;
        while (_at < _text.size() && _text[_at] != quote) {
            char c = _text[_at++];
            if (c == '\n') ++_line;
            // A backslash that is the last character of the text has nothing to escape and is kept
            // as it stands.
            if (c != '\\' || _at >= _text.size()) {
                value += c;
                continue;
            }
            c = _text[_at++];
            switch (c) {
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case 'a':
                value += '\a';
                break;
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            case 'v':
                value += '\v';
                break;
            // A backslash before a line end puts a newline in the value, and the line still has to
            // be counted.
            case '\n':
                ++_line;
                value += '\n';
                break;
            // \z drops all the whitespace that follows, line ends included, so these are counted
            // while skipping.
            case 'z':
                while (_at < _text.size() && std::isspace(static_cast<unsigned char>(_text[_at]))) {
                    if (_text[_at] == '\n') ++_line;
                    ++_at;
                }
                break;
            case 'x': {
                const std::string hex = _text.substr(_at, 2);
                value += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
                // Moves by what substr really gave, which is less than two characters near the end
                // of the text.
                _at += hex.size();
                break;
            }
            default:
                // A decimal escape takes at most three digits, this one and two more: in "\0651"
                // the code goes 0, 6, 65 and yields "A", and the 1 stays an ordinary character.
                if (std::isdigit(static_cast<unsigned char>(c))) {
                    int code = c - '0';
                    for (int k = 0; k < 2 && _at < _text.size() && std::isdigit(static_cast<unsigned char>(_text[_at]));
                         ++k)
                        code = code * 10 + (_text[_at++] - '0');
                    value += static_cast<char>(code);
                } else {
                    value += c;  // \\ \" \' and \u{...} kept close enough for a name
                }
            }
        }
        ++_at;  // the closing quote
        return value;
    }

    const std::string& _text;
    std::size_t _at = 0;
    int _line = 1;
};

// Lets unique_ptr own the state, which has to be released with lua_close() and not with delete.
struct LuaCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};

// One Reader serves one main script and its whole include tree. The include folders are fixed from
// the main script, so a nested include is searched in the same folders, not beside the file that
// holds it.
class Reader {
public:
    Reader(const std::string& main_script, const std::vector<std::string>& script_path)
        : _folders(include_folders(main_script, script_path)), _lua(luaL_newstate()) {}

    // `from`: where it was included (the main script: its own name, line 0).
    void read(const std::string& path, int depth, const ScriptPlace& from, ScriptFacts& facts) {
        const std::string name = base_name(path);
        // luaL_newstate() gives null when memory runs out. The constructor cannot report that, so
        // it becomes a problem here, marked as one that keeps a run from starting.
        if (!_lua) {
            facts.problems.push_back({{name, 0}, name + ": no memory for the script engine", true});
            return;
        }
        // A file reached a second time adds nothing, neither calls nor needs. This also ends a
        // cycle of includes without a problem being reported.
        if (!_seen.insert(path).second) return;
        // Counted before compiling, so a file that fails to compile still uses up one of
        // kMaxFiles.
        ++facts.files;
        std::string message;
        std::string text;
        const bool compiled = load_script_file(_lua.get(), path, message, &text);
        // Drops whatever the load left on the stack, since one state serves every file in turn.
        lua_settop(_lua.get(), 0);
        if (!compiled) {
            facts.problems.push_back({place_of(name, message), message, true});
            return;
        }
        declaration(path, from, facts);
        // A window of tokens, not all of them: a file of 1 MiB of symbols
        // would be tens of MiB as tokens. window[i - 1] is the token before
        // the one looked at, and up to kLookahead follow it.
        Lexer lexer(text);
        // A made-up first token, so that tokens[i - 1] exists for the file's first real token and
        // does not look like a field access.
        std::vector<Token> window{{Token::Symbol, ";", 0}};
        bool more = true;
        for (std::size_t i = 1;; ++i) {
            // Keeps the previous token and the current one: at i = 4097 the first 4096 tokens go,
            // old index 4096 becomes 0 and the current token becomes 1.
            if (i > kWindow) {
                window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(i - 1));
                i = 1;
            }
            // Fills up to index i + kLookahead: at i = 1 the window grows to 8 tokens, indexes 0
            // to 7. Near the end of the text it stays shorter, which is why the pattern helpers
            // test sizes.
            for (Token next; more && window.size() <= i + kLookahead;)
                if ((more = lexer.next(next))) window.push_back(std::move(next));
            if (i >= window.size()) break;
            const std::vector<Token>& tokens = window;
            // This reference and the pointer from string_argument() point into the window and last
            // for this pass only, as the erase and push_back above can move the tokens.
            const Token& t = tokens[i];
            if (t.kind != Token::Name || after_access(tokens[i - 1])) continue;
            const Token* arg = string_argument(tokens, i);
            if (!arg) continue;
            const ScriptPlace at{name, arg->line};
            if (t.text == "cmd") {
                // A text joined to something else is only part of a command, so it is left out
                // rather than recorded as a whole one.
                if (closed(tokens, i)) facts.commands.push_back({at, arg->text});
            } else if (t.text == "get") {
                facts.reads.push_back({at, arg->text});
            } else if (t.text == "set") {
                ScriptFacts::Written w;
                w.at = at;
                w.text = arg->text;
                w.type = written_type(tokens, i);
                facts.writes.push_back(w);
            } else if (t.text == "include" && closed(tokens, i)) {
                include(arg->text, at, depth, facts);
            }
        }
    }

private:
    void include(const std::string& name, const ScriptPlace& at, int depth, ScriptFacts& facts) {
        std::string path;
        std::string error;
        if (!find_include(name, _folders, path, error)) {
            // The compile flag stays false here and at the limits below: the include is reported,
            // and the reading of the including file goes on.
            facts.problems.push_back({at, error});
            return;
        }
        // The main script has depth 0, so a file at depth 16 is still read but its own includes
        // are refused. The main script also counts as one of the 64 files.
        if (depth >= kMaxDepth || facts.files >= kMaxFiles) {
            facts.problems.push_back({at, "include: " + name + ": includes nest too deep or too many files"});
            return;
        }
        // The place of the include travels along as `from`, so that a variable the file needs is
        // reported where it was included.
        read(path, depth + 1, at, facts);
    }

    // NAME.vars.json beside NAME.lua: {"variables": [...]} as in a project.
    static void declaration(const std::string& path, const ScriptPlace& from, ScriptFacts& facts) {
        // /lib/a.lua gives /lib/a.vars.json. For a path under four characters the count wraps
        // round and substr returns the whole path; the size test below then ends the call.
        const std::string file = path.substr(0, path.size() - 4) + ".vars.json";
        const std::string name = base_name(file);
        struct stat st {};
        // No declaration file is the normal case and ends quietly. lstat also sees a link whose
        // target is missing, so such a link goes on to the realpath check and is reported.
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".lua") != 0 || ::lstat(file.c_str(), &st) != 0) return;
        // Beside the script it declares for, links resolved, like an include.
        char real[PATH_MAX];
        // The folder keeps its trailing slash, so /lib/ does not match a file under /lib2/.
        const std::string folder = path.substr(0, path.find_last_of('/') + 1);
        if (!::realpath(file.c_str(), real) || std::string(real).compare(0, folder.size(), folder) != 0) {
            facts.problems.push_back({{name, 0}, name + " leads outside the script's folder; refused"});
            return;
        }
        std::string text;
        std::string error;
        if (!common::read_regular_file(file, kMaxDeclarationBytes, text, error)) {
            facts.problems.push_back({{name, 0}, name + ": not a readable file of at most 1 MiB"});
            return;
        }
        // With exceptions turned off, bad JSON gives a discarded value, which is no object and so
        // ends in the same message as a wrong shape.
        json root = json::parse(text, nullptr, false);
        const json* vars = root.is_object() && root.contains("variables") ? &root["variables"] : nullptr;
        if (!vars || !vars->is_array()) {
            facts.problems.push_back({{name, 0}, name + ": not {\"variables\": [...]}"});
            return;
        }
        // Entries without a string name are passed over with no problem reported. secret_mask_of()
        // reads the name of each need as a string without a test and relies on this filter.
        for (const json& v : *vars)
            if (v.is_object() && v.contains("name") && v["name"].is_string()) facts.needs.push_back({from, name, v});
    }

    static ScriptPlace place_of(const std::string& name, const std::string& message) {
        // "name:LINE: text" from the compiler.
        const std::string prefix = name + ":";
        if (message.compare(0, prefix.size(), prefix) == 0) return {name, std::atoi(message.c_str() + prefix.size())};
        return {name, 0};
    }

    // t.get(...), t:get(...) and "function get(" are not the host's functions.
    static bool after_access(const Token& before) {
        return (before.kind == Token::Symbol && (before.text == "." || before.text == ":")) ||
               (before.kind == Token::Name && (before.text == "function" || before.text == "local"));
    }

    // NAME("text" or NAME "text": the text's token.
    static const Token* string_argument(const std::vector<Token>& tokens, std::size_t i) {
        if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::String) return &tokens[i + 1];
        if (i + 2 < tokens.size() && tokens[i + 1].kind == Token::Symbol && tokens[i + 1].text == "(" &&
            tokens[i + 2].kind == Token::String)
            return &tokens[i + 2];
        return nullptr;
    }

    // The text is the whole argument: NAME "text", or NAME("text") with nothing after it.
    static bool closed(const std::vector<Token>& tokens, std::size_t i) {
        // Call this only after string_argument() has found a text at i, which guarantees that
        // tokens[i + 1] exists.
        if (tokens[i + 1].kind == Token::String)
            return i + 2 >= tokens.size() || tokens[i + 2].kind != Token::Symbol || tokens[i + 2].text != "..";
        // cmd("a") has ")" at i + 3, while cmd("a" .. b) has ".." there and is not closed.
        return i + 3 < tokens.size() && tokens[i + 3].kind == Token::Symbol && tokens[i + 3].text == ")";
    }

    // set("Name", 12) as an int, 1.5 a double, "x" a string; an expression a string.
    static const char* written_type(const std::vector<Token>& tokens, std::size_t i) {
        // Requires exactly ( "Name" , value ) in the five tokens after the call's name, so the
        // value must be a single token.
        if (i + 5 >= tokens.size() || tokens[i + 1].text != "(" || tokens[i + 3].text != "," ||
            tokens[i + 5].kind != Token::Symbol || tokens[i + 5].text != ")")
            return "string";
        const Token& v = tokens[i + 4];
        if (v.kind != Token::Number) return "string";
        // 12 is an int, 1.5 and 1e3 are doubles, and 0x1E is an int because the prefix test
        // overrides the E, a digit there.
        return v.text.find_first_of(".eE") == std::string::npos || v.text.rfind("0x", 0) == 0 ? "int" : "double";
    }

    const std::vector<std::string> _folders;
    std::unique_ptr<lua_State, LuaCloser> _lua;
    // Paths from find_include() have their links resolved, so a file included through two
    // different links counts as one.
    std::set<std::string> _seen;
};

}  // namespace

ScriptFacts read_script(const std::string& path, const std::vector<std::string>& script_path) {
    ScriptFacts facts;
    // Resolved, so that a declaration beside it is checked against its real folder.
    char real[PATH_MAX];
    // When the path cannot be resolved it is used as given, and the load in read() decides what is
    // reported.
    const std::string file = ::realpath(path.c_str(), real) ? std::string(real) : path;
    Reader(path, script_path).read(file, 0, {base_name(file), 0}, facts);
    return facts;
}

}  // namespace vantrel::host
