/*
 * Turns assembly text into 32-bit instruction words, fills in names through callbacks, and prints
 * words back as text. Assemble feeds one line at a time to an Assembler, which appends words to
 * the Program and notes where labels are used; Finish patches those words once the label offsets
 * are known. Variable and function names stay in the Program as word indices until Link asks the
 * resolvers for their numbers, so Link belongs after a successful Assemble. Problems in the text
 * are thrown as exceptions inside and end up in the Program's error with a line number.
 * Disassemble shares just the name tables with the assembler.
 */
#include "tools/kvasm/kvasm.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace kvasm {

namespace {

struct OpName {
    const char* name;
    int opcode;
};
// The number goes into the low five bits of the instruction's top byte. "dup" and "dupswap" share
// 6 and differ by bit 15 of the word; "dup" must come first because Disassemble takes the first
// match.
const OpName kOps[] = {
    {"push", 0},  {"pushloc", 1},  {"pushglb", 2},  {"pushbltn", 3}, {"pushi", 4},  {"pop", 5},   {"dup", 6},
    {"dupswap", 6}, {"conv", 7},  {"mul", 8},      {"div", 9},      {"rem", 10},   {"mod", 11},  {"add", 12},
    {"sub", 13},  {"and", 14},     {"or", 15},      {"xor", 16},     {"neg", 17},   {"not", 18},  {"shl", 19},
    {"shr", 20},  {"set", 21},     {"b", 22},       {"bt", 23},      {"bf", 24},    {"call", 25}, {"pushenv", 26},
    {"popenv", 27}, {"ret", 28},   {"exit", 29},    {"popz", 30},    {"brk", 31},
};
const char* const kSetKinds[] = {"", "lt", "le", "eq", "ne", "ge", "gt"};
// A letter's position is its type number: d is 0, i is 2, v is 5, s is 6. The letter e, type 15,
// lies outside this run and is handled separately.
const char kTypeLetters[] = "dfilbvsp";

struct Target {
    const char* name;
    int value;
};
// Negative scopes travel in the low 16 bits of the instruction, so global, -5, is stored as
// 0xFFFB. "stack" is missing here because Variable expresses it with a flag instead of a number.
const Target kTargets[] = {{"self", -1},    {"other", -2},    {"all", -3},     {"noone", -4},
                           {"global", -5},  {"builtin", -6},  {"local", -7},   {"stacktop", -8},
                           {"struct", -9},  {"key", -10},     {"outer", -13},  {"none", -14},
                           {"args", -15},   {"static", -16}};

struct Failure {
    std::string text;
};
[[noreturn]] void Fail(const std::string& text) { throw Failure{text}; }

int TypeOf(const std::string& s) {
    if (s.size() == 1) {
        if (s[0] == 'e') return 15;
        // strchr also finds the string's terminator, so a zero character would match; testing *p
        // rules that out.
        if (const char* p = std::strchr(kTypeLetters, s[0]); p && *p) return int(p - kTypeLetters);
    }
    if (!s.empty() && std::isdigit(uint8_t(s[0]))) return std::stoi(s) & 0xF;
    Fail("unknown type suffix ." + s);
}

// Base 0 accepts 0x1F as 31 and reads a leading zero as octal, so 010 is 8. Empty text is refused
// up front because strtoll would quietly return 0 for it.
int64_t Number(const std::string& s) {
    if (s.empty()) Fail("number expected");
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (*end) {
        const unsigned long long u = std::strtoull(s.c_str(), &end, 0);
        if (*end) Fail("not a number: " + s);
        return int64_t(u);
    }
    return v;
}

// Splits a line into tokens; "..." stays one token (with its quotes).
std::vector<std::string> Tokens(const std::string& line) {
    // Commas count as white space, and a semicolon outside quotes ends the line as a comment. The
    // line push.s "a;b" ; note gives two tokens, push.s and "a;b" with its quotes.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(uint8_t(line[i])) || line[i] == ',') {
            ++i;
            continue;
        }
        if (line[i] == ';') break;
        size_t j = i;
        if (line[i] == '"') {
            ++j;
            while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
            // A backslash at the very end makes j jump past the line's length, so the test is >=
            // and not ==.
            if (j >= line.size()) Fail("unterminated string");
            ++j;
        } else {
            while (j < line.size() && !std::isspace(uint8_t(line[j])) && line[j] != ',' && line[j] != ';') ++j;
        }
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string Unquote(const std::string& t) {
    if (t.size() < 2 || t.front() != '"') Fail("string expected");
    std::string out;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        // Backslash n and t become control characters, and another escaped character stands for
        // itself. The bound keeps the closing quote from being taken as the escaped character.
        if (t[i] == '\\' && i + 2 < t.size()) {
            const char c = t[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += t[i];
        }
    }
    return out;
}

// Works in one pass: Line is called for the lines in order, then Finish once. Until Finish has
// run, words that refer to labels hold a zero offset.
class Assembler {
public:
    explicit Assembler(Program& p) : m_p(p) {}

    void Line(const std::string& raw, int number) {
        // Set before the line is split, so that an unterminated string is reported against its own
        // line.
        m_line = number;
        std::vector<std::string> t = Tokens(raw);
        if (t.empty()) return;
        // Several labels may precede one instruction and then share its offset. A label alone on a
        // line names whatever word comes next.
        while (!t.empty() && t[0].back() == ':') {
            const std::string label = t[0].substr(0, t[0].size() - 1);
            if (!m_labels.emplace(label, Here()).second) Fail("label " + label + " defined twice");
            t.erase(t.begin());
        }
        if (t.empty()) return;
        if (t[0][0] == '.') return Directive(t);
        Instruction(t);
    }

    void Finish() {
        for (const Fixup& f : m_fixups) {
            auto it = m_labels.find(f.label);
            if (it == m_labels.end()) {
                // By now m_line holds the last line read; the message should name the line that
                // used the label.
                m_line = f.line;
                Fail("unknown label " + f.label);
            }
            // The distance counts words from the branch word itself. A branch at byte 8 to a label
            // at 20 stores 3; from 20 back to 8 it stores -3, which is 0x7FFFFD in 23 bits. The
            // upper nine bits, opcode and struct flag, are kept.
            const int32_t words = (it->second - f.at) / 4;
            uint32_t& w = m_p.words[size_t(f.at / 4)];
            w = (w & ~0x7FFFFFu) | (uint32_t(words) & 0x7FFFFFu);
        }
        for (const Fixup& f : m_absolute) {
            auto it = m_labels.find(f.label);
            if (it == m_labels.end()) {
                m_line = f.line;
                Fail("unknown label " + f.label);
            }
            // Unlike a branch, this operand is a whole word holding the label's byte offset from
            // the start of the code.
            m_p.words[size_t(f.at / 4)] = uint32_t(it->second);
        }
    }

    int m_line = 0;

private:
    // A word waiting for a label: `at` is its byte offset, and `line` is kept for the error
    // message.
    struct Fixup {
        int at;
        std::string label;
        int line;
    };

    int Here() const { return int(m_p.words.size() * 4); }

    // A .pos applies to the next word emitted, the first word of the instruction that follows, and
    // is then cleared so that operand words get no position of their own. Two .pos in a row leave
    // the later one.
    void Emit(uint32_t w) {
        if (m_pendingPos >= 0) {
            m_p.lines.emplace_back(Here(), m_pendingPos);
            m_pendingPos = -1;
        }
        m_p.words.push_back(w);
    }

    void Directive(const std::vector<std::string>& t) {
        if (t[0] == ".entry") {
            if (t.size() < 2) Fail(".entry needs a name");
            Entry e{t[1], Here(), 0, 0};
            for (size_t i = 2; i < t.size(); ++i) {
                if (t[i].rfind("args=", 0) == 0) e.args = int(Number(t[i].substr(5)));
                else if (t[i].rfind("locals=", 0) == 0) e.locals = int(Number(t[i].substr(7)));
                else Fail("unknown entry option " + t[i]);
            }
            m_p.entries.push_back(e);
        } else if (t[0] == ".pos") {
            if (t.size() != 2) Fail(".pos needs a position");
            m_pendingPos = int32_t(Number(t[1]));
        } else if (t[0] == ".source") {
            if (t.size() != 2) Fail(".source needs a string");
            m_p.source = Unquote(t[1]);
        } else if (t[0] == ".word") {
            for (size_t i = 1; i < t.size(); ++i) Emit(uint32_t(Number(t[i])));
        } else {
            Fail("unknown directive " + t[0]);
        }
    }

    // Equal strings share one index. Indices already emitted stay valid because strings are only
    // appended.
    int StringIndex(const std::string& s) {
        for (size_t i = 0; i < m_p.strings.size(); ++i)
            if (m_p.strings[i] == s) return int(i);
        m_p.strings.push_back(s);
        return int(m_p.strings.size() - 1);
    }

    // A variable operand: the word and the instruction's immediate.
    uint32_t Variable(const std::string& text, bool store, int* imm, int wordIndex) {
        const size_t dot = text.find('.');
        if (dot == std::string::npos) Fail("variable must be TARGET.NAME: " + text);
        const std::string target = text.substr(0, dot);
        std::string name = text.substr(dot + 1);
        // Both flags start set: the top bit means no array index is popped, and 0x20000000 means
        // the target stands in the instruction's immediate. "[]" clears the first and "stack" the
        // second, which is how Disassemble reads them back.
        uint32_t vw = 0x80000000u | 0x20000000u;
        int scope = 0;
        bool found = false;
        if (target == "stack") {
            vw &= ~0x20000000u;
            found = true;
        } else {
            for (const Target& t : kTargets)
                if (target == t.name) {
                    scope = t.value;
                    found = true;
                }
            if (!found) {
                int64_t n = Number(target[0] == '#' ? target.substr(1) : target);
                // Numbers from 100000 up are stored less 100000 with a flag, since the immediate
                // has just 16 signed bits: 100005 becomes 5 with 0x40000000 set.
                if (n >= 100000) {
                    vw |= 0x40000000u;
                    n -= 100000;
                }
                if (n < -32768 || n > 32767) Fail("target out of range: " + target);
                scope = int(n);
            }
        }
        *imm = scope;
        // The longest suffix is tried first. Otherwise a store to x[]! would match the lone "!"
        // below and leave "x[]" as the name. In a read, a lone "!" stays part of the name.
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, "[]!") == 0) {
            name.resize(name.size() - 3);
            vw |= 0x10000000u;  // prepare an array (reads), the index is popped
        } else if (name.size() >= 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
            name.resize(name.size() - 2);
            vw &= ~0x80000000u;
        } else if (store && !name.empty() && name.back() == '!') {
            name.pop_back();
            vw |= 0x10000000u;
        }
        if (name.empty()) Fail("variable name missing: " + text);
        // A numeric name is stored at once in the low 27 bits. A real name leaves them zero and is
        // recorded with its word index for Link to fill in.
        if (std::isdigit(uint8_t(name[0])) || name[0] == '-') {
            vw |= uint32_t(Number(name)) & 0x7FFFFFFu;
        } else {
            m_p.variables.push_back({name, (vw & 0x20000000u) ? scope : 0, wordIndex});
        }
        return vw;
    }

    void Branch(uint32_t word, const std::string& label) {
        // Recorded before Emit, while Here() is still the offset of the branch word.
        m_fixups.push_back({Here(), label, m_line});
        Emit(word);
    }

    void Instruction(const std::vector<std::string>& t) {
        std::vector<std::string> parts;
        // The mnemonic carries its types after dots: pop.v.i splits into pop, v and i. `type`
        // falls back to a default when a part is missing, and `arg` counts from 1 because token 0
        // is the mnemonic.
        std::stringstream ss(t[0]);
        for (std::string part; std::getline(ss, part, '.');) parts.push_back(part);
        const std::string& m = parts[0];
        int opcode = -1;
        for (const OpName& o : kOps)
            if (m == o.name) opcode = o.opcode;
        if (opcode < 0) Fail("unknown instruction " + m);
        auto type = [&](size_t i, int fallback) { return parts.size() > i ? TypeOf(parts[i]) : fallback; };
        auto arg = [&](size_t i) -> const std::string& {
            if (t.size() <= i) Fail(m + " needs more operands");
            return t[i];
        };
        const uint32_t op = uint32_t(opcode) << 24;
        switch (opcode) {
        case 0: {
            const int t1 = type(1, 2);
            // The first type sits in bits 16 to 19 and, where there is one, the second in bits 20
            // to 23. Bit 0x40000000, added below, says that operand words follow; Disassemble uses
            // it to find the next instruction.
            const uint32_t base = op | uint32_t(t1) << 16;
            switch (t1) {
            case 0: {
                const double d = std::stod(arg(1));
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                Emit(base | 0x40000000u);
                // The low half goes first: 1.0 has the bits 0x3FF0000000000000 and is emitted as 0
                // and then 0x3FF00000.
                Emit(uint32_t(bits));
                Emit(uint32_t(bits >> 32));
                break;
            }
            case 1: {
                const float f = std::stof(arg(1));
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                Emit(base | 0x40000000u);
                Emit(bits);
                break;
            }
            case 2:
            case 4: {
                const std::string& v = arg(1);
                if (v[0] == '@') {
                    // A label's byte offset (catch and finally addresses).
                    Emit(base | 0x40000000u);
                    // Noted after the instruction word is out, so Here() is the offset of the
                    // operand word to patch.
                    m_absolute.push_back({Here(), v.substr(1), m_line});
                    Emit(0);
                    break;
                }
                const int64_t n = v == "true" ? 1 : v == "false" ? 0 : Number(v);
                Emit(base | 0x40000000u);
                Emit(uint32_t(n));
                break;
            }
            case 3: {
                const int64_t n = Number(arg(1));
                Emit(base | 0x40000000u);
                Emit(uint32_t(uint64_t(n)));
                Emit(uint32_t(uint64_t(n) >> 32));
                break;
            }
            case 6:
                Emit(base | 0x40000000u);
                m_p.stringUses.push_back(int(m_p.words.size()));
                Emit(uint32_t(StringIndex(Unquote(arg(1)))));
                break;
            case 7:
                Emit(base | 0x40000000u);
                Emit(uint32_t(Number(arg(1))));
                break;
            case 5: {
                int imm = 0;
                // Variable has to run before the instruction word is emitted, because it supplies
                // the immediate. The variable word will follow that word, hence the + 1.
                const int at = int(m_p.words.size()) + 1;
                const uint32_t vw = Variable(arg(1), false, &imm, at);
                Emit(base | 0x40000000u | (uint32_t(imm) & 0xFFFF));
                Emit(vw);
                break;
            }
            case 15:
                // The value lies in the instruction itself, with no second word. It is read back
                // as signed 16 bits, so 40000 comes out as -25536.
                Emit(base | (uint32_t(Number(arg(1))) & 0xFFFF));
                break;
            default:
                Fail("push of type " + std::to_string(t1) + " has no operand form");
            }
            break;
        }
        case 1:
        case 2:
        case 3: {
            // The mnemonic fixes the scope to local, global or builtin, with the same numbers as
            // in kTargets. 0xA0000000 below is the pair of flags that Variable starts from.
            const int scope = opcode == 1 ? -7 : opcode == 2 ? -5 : -6;
            const std::string& name = arg(1);
            const int at = int(m_p.words.size()) + 1;
            uint32_t id = 0;
            if (std::isdigit(uint8_t(name[0]))) id = uint32_t(Number(name));
            else m_p.variables.push_back({name, scope, at});
            Emit(op | 5u << 16 | 0x40000000u | (uint32_t(scope) & 0xFFFF));
            Emit(0xA0000000u | (id & 0x7FFFFFFu));
            break;
        }
        case 4:
            Emit(op | (uint32_t(Number(arg(1))) & 0xFFFF));
            break;
        case 5: {
            const int t1 = type(1, 5), t2 = type(2, 5);
            const uint32_t base = op | uint32_t(t1) << 16 | uint32_t(t2) << 20;
            // This form names no variable but packs two byte-sized numbers: pop.e.v 2 3 has 0x0302
            // in its low half.
            if (t1 == 15) {
                const uint32_t n = uint32_t(Number(arg(1))) & 0xFF, drop = uint32_t(Number(arg(2))) & 0xFF;
                Emit(base | drop << 8 | n);
                break;
            }
            if (t.size() < 2) {
                Emit(base);
                break;
            }
            int imm = 0;
            const int at = int(m_p.words.size()) + 1;
            const uint32_t vw = Variable(arg(1), true, &imm, at);
            Emit(base | 0x40000000u | (uint32_t(imm) & 0xFFFF));
            Emit(vw);
            break;
        }
        case 6:
            if (m == "dupswap") {
                // Bit 15 marks the swap form, with b in bits 11 to 14 and a in bits 0 to 10:
                // operands 5 and 2 give 0x9005. A plain dup masks its count to 15 bits so that it
                // can't set the mark.
                const uint32_t a = uint32_t(Number(arg(1))) & 0x7FF, b = uint32_t(Number(arg(2))) & 0xF;
                Emit(op | uint32_t(type(1, 2)) << 16 | 0x8000u | b << 11 | a);
            } else {
                Emit(op | uint32_t(type(1, 2)) << 16 | (uint32_t(t.size() > 1 ? Number(t[1]) : 0) & 0x7FFF));
            }
            break;
        case 21: {
            const std::string& kind = arg(1);
            uint32_t k = 0;
            for (uint32_t i = 1; i < 7; ++i)
                if (kind == kSetKinds[i]) k = i;
            // k is still 0 when no name matched, so the kind is then read as a number. set.v.i lt
            // encodes as 0x15250100, with the kind in bits 8 to 11.
            if (!k) k = uint32_t(Number(kind)) & 0xF;
            Emit(op | uint32_t(type(1, 2)) << 16 | uint32_t(type(2, 2)) << 20 | k << 8);
            break;
        }
        case 22:
        case 23:
        case 24:
            Branch(op, arg(1));
            break;
        case 25: {
            const int t1 = type(1, 2);
            if (t1 == 5) {
                Emit(op | 5u << 16 | (uint32_t(Number(arg(1))) & 0xFFFF));
                break;
            }
            const std::string& f = arg(1);
            const uint32_t argc = uint32_t(Number(arg(2))) & 0xFFFF;
            const int at = int(m_p.words.size()) + 1;
            uint32_t n = 0;
            if (std::isdigit(uint8_t(f[0])) || f[0] == '-') n = uint32_t(Number(f));
            else m_p.functions.push_back({f, 0, at});
            Emit(op | 2u << 16 | 0x40000000u | argc);
            Emit(n);
            break;
        }
        case 26:
            // The struct flag is bit 23, just above the 23-bit distance, so Finish leaves it
            // alone.
            Branch(op | (parts.size() > 1 && parts[1] == "struct" ? 0x00800000u : 0), arg(1));
            break;
        case 27:
            // This form has no label. Its 0xF0 sets bit 23, which a popenv with a label leaves
            // clear, so the two can't be confused whatever the distance.
            if (parts.size() > 1 && parts[1] == "exit") Emit(op | 0xF0u << 16);
            else Branch(op, arg(1));
            break;
        case 28:
            Emit(op | uint32_t(type(1, 5)) << 16);
            break;
        case 29:
            Emit(op);
            break;
        case 30:
            Emit(op | uint32_t(type(1, 5)) << 16);
            break;
        case 31: {
            const uint32_t code = uint32_t(Number(arg(1))) & 0xFFFF;
            const int t1 = type(1, 15);
            Emit(0xFF000000u | uint32_t(t1) << 16 | code);
            if (t1 != 15 && t.size() > 2) Emit(uint32_t(Number(t[2])));
            else if (t1 == 0 || t1 == 3) Fail("brk operand of 8 bytes is not supported");
            break;
        }
        default: {  // conversions, the family and the unary ones
            // One type serves for both when the second is left out: add.i equals add.i.i, and
            // conv.i.v encodes as 0x07520000.
            const int t1 = type(1, 2), t2 = type(2, t1);
            Emit(op | uint32_t(t1) << 16 | uint32_t(t2) << 20);
            break;
        }
        }
    }

    Program& m_p;
    std::map<std::string, int> m_labels;
    std::vector<Fixup> m_fixups, m_absolute;
    int32_t m_pendingPos = -1;
};

}  // namespace

Program Assemble(const std::string& text) {
    Program p;
    Assembler a(p);
    // The first problem stops the assembly, with the words emitted so far left in place. The
    // second handler catches what stoi, stod and stof throw for text that isn't a number or is out
    // of range.
    try {
        std::stringstream in(text);
        int number = 0;
        for (std::string line; std::getline(in, line);) a.Line(line, ++number);
        a.Finish();
    } catch (const Failure& f) {
        p.error = "line " + std::to_string(a.m_line) + ": " + f.text;
    } catch (const std::exception& e) {
        p.error = "line " + std::to_string(a.m_line) + ": " + e.what();
    }
    // Code without an .entry gets one named main at offset 0, with no arguments or locals.
    if (p.entries.empty() && p.ok()) p.entries.push_back({"main", 0, 0, 0});
    return p;
}

// Stops at the first name that isn't resolved, with earlier words already patched. An empty
// resolver answers -1, so it does for a program without names of that kind and fails otherwise.
bool Link(Program& p, const Resolver& variables, const Resolver& functions) {
    for (const NameUse& u : p.variables) {
        const int id = variables ? variables(u.name, u.scope) : -1;
        if (id < 0) {
            p.error = "unknown variable " + u.name;
            return false;
        }
        uint32_t& w = p.words[size_t(u.word)];
        // The flags in the upper five bits were set during assembly and must survive; the id takes
        // the lower 27.
        w = (w & 0xF8000000u) | (uint32_t(id) & 0x7FFFFFFu);
    }
    for (const NameUse& u : p.functions) {
        const int n = functions ? functions(u.name, 0) : -1;
        if (n < 0) {
            p.error = "unknown function " + u.name;
            return false;
        }
        p.words[size_t(u.word)] = uint32_t(n);
    }
    return true;
}

// The listing is for reading and doesn't assemble again as it stands: branches show byte distances
// where the assembler wants labels, and strings show their index, as no string table is passed in.
std::string Disassemble(const uint32_t* words, size_t count) {
    std::string out;
    char line[160];
    size_t i = 0;
    auto typeName = [](int t) -> std::string {
        if (t == 15) return "e";
        if (t < 8) return std::string(1, kTypeLetters[t]);
        return std::to_string(t);
    };
    while (i < count) {
        const uint32_t w = words[i];
        const int opcode = int((w >> 24) & 0x1F);
        const int t1 = int((w >> 16) & 0xF), t2 = int((w >> 20) & 0xF);
        const int imm = int16_t(w & 0xFFFF);
        const int paramSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
        // A type's operand size sets how many words to step over: a double takes 1 + 8 / 4 = 3. An
        // operand cut off by the end of the input is read as 0.
        const size_t length = 1 + ((w & 0x40000000u) ? size_t(paramSizes[t1] / 4) : 0);
        const uint32_t operand = length > 1 && i + 1 < count ? words[i + 1] : 0;
        // Moving bit 22 up to the sign bit and back extends the sign: 0x7FFFFD becomes -3 and
        // prints as -12 bytes.
        const int32_t branch = (int32_t(w << 9) >> 9);
        std::string name = kOps[0].name;
        for (const OpName& o : kOps)
            if (o.opcode == opcode) {
                name = o.name;
                break;
            }
        std::string text;
        // Tested first because a brk word has its upper bits set, so its type and flag bits
        // mustn't steer it into a later case.
        if (w >= 0xFF000000u) {
            std::snprintf(line, sizeof line, "brk.%s 0x%04X", typeName(t1).c_str(), w & 0xFFFF);
            text = line;
            if (length > 1) text += " " + std::to_string(operand);
        } else if (opcode == 6 && (w & 0x8000u)) {
            std::snprintf(line, sizeof line, "dupswap.%s %u %u", typeName(t1).c_str(), w & 0x7FF, (w >> 11) & 0xF);
            text = line;
        } else if (opcode >= 22 && opcode <= 24) {
            std::snprintf(line, sizeof line, "%s %+d", name.c_str(), branch * 4);
            text = line;
        } else if (opcode == 26 || (opcode == 27 && ((w >> 16) & 0xFF) != 0xF0)) {
            std::snprintf(line, sizeof line, "%s%s %+d", name.c_str(), (opcode == 26 && (w & 0x800000u)) ? ".struct" : "",
                          int32_t(w << 9 >> 9) * 4);
            text = line;
        } else if (opcode == 27) {
            text = "popenv.exit";
        } else if (opcode == 21) {
            const int k = int((w >> 8) & 0xF);
            text = "set." + typeName(t1) + "." + typeName(t2) + " " + (k >= 1 && k <= 6 ? kSetKinds[k] : std::to_string(k));
        } else if (opcode == 4) {
            text = "pushi " + std::to_string(imm);
        } else if (opcode == 0 && t1 == 15) {
            text = "push.e " + std::to_string(imm);
        } else if (opcode == 0 && t1 != 5 && length > 1) {
            if (t1 == 0 || t1 == 3) {
                const uint64_t bits = uint64_t(operand) | uint64_t(i + 2 < count ? words[i + 2] : 0) << 32;
                if (t1 == 0) {
                    double d;
                    std::memcpy(&d, &bits, 8);
                    std::snprintf(line, sizeof line, "push.d %.17g", d);
                } else {
                    std::snprintf(line, sizeof line, "push.l %" PRId64, int64_t(bits));
                }
                text = line;
            } else if (t1 == 1) {
                float f;
                std::memcpy(&f, &operand, 4);
                std::snprintf(line, sizeof line, "push.f %.9g", double(f));
                text = line;
            } else if (t1 == 6) {
                text = "push.s #" + std::to_string(operand);
            } else {
                text = "push." + typeName(t1) + " " + std::to_string(int32_t(operand));
            }
        } else if ((opcode <= 3 || opcode == 5) && length > 1) {
            std::snprintf(line, sizeof line, "%s.%s%s #%d.%u%s%s", name.c_str(), typeName(t1).c_str(),
                          opcode == 5 ? ("." + typeName(t2)).c_str() : "", (operand & 0x20000000u) ? imm : 0,
                          operand & 0x7FFFFFFu, (operand & 0x20000000u) ? "" : " (target popped)",
                          !(operand & 0x80000000u) ? " []" : "");
            text = line;
        } else if (opcode == 25) {
            text = t1 == 5 ? "call.v " + std::to_string(w & 0xFFFF)
                           : "call.i " + std::to_string(int32_t(operand)) + " " + std::to_string(w & 0xFFFF);
        } else if (opcode == 29) {
            text = "exit";
        } else if (opcode == 6) {
            text = "dup." + typeName(t1) + " " + std::to_string(w & 0x7FFF);
        } else if (opcode == 5 && t1 == 15) {
            text = "pop.e." + typeName(t2) + " " + std::to_string(w & 0xFF) + " " + std::to_string((w >> 8) & 0xFF);
        } else if (opcode == 28 || opcode == 30 || opcode == 17 || opcode == 18) {
            text = name + "." + typeName(t1);
        } else {
            text = name + "." + typeName(t1) + "." + typeName(t2);
        }
        // `line` can be reused for the offset because `text` holds its own copy. Offsets are in
        // bytes, the unit labels use.
        std::snprintf(line, sizeof line, "%6zu: ", i * 4);
        out += line + text + "\n";
        i += std::max<size_t>(length, 1);
    }
    return out;
}

}  // namespace kvasm
