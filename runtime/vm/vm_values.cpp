// Handlers that compute with stack entries: the arithmetic and logic family,
// negation and complement, comparison, conversion, duplication, discarding,
// immediates and branches.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/script/call/error.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/vm/vm_internal.h"

namespace {

// Effective types of operands (the format's codes where they agree).
enum : int { E_R = 0, E_F = 1, E_I = 2, E_L = 3, E_B = 4, E_S = 6, E_P = 7, E_U = 8, E_ARR = 9, E_BAD = 10 };

// A decoded view of one stack entry. The type tells which field counts: r for E_R and E_F, l for
// E_I, E_L and E_B, s for E_S, p for E_P. It borrows the string without taking a reference, so
// copying or dropping an Operand changes no counts; the entry itself stays the owner until Release
// or a conversion.
struct Operand {
    int type = E_BAD;
    double r = 0;
    int64_t l = 0;  // I and L (I sign-extended), B
    RefString* s = nullptr;
    void* p = nullptr;
    bool var = false;
    RValue* cell = nullptr;  // the variable entry, when var
    uint8_t* at = nullptr;   // the entry on the stack
};

// Bytes an entry takes: 16 for a variable, 8 for a raw real, long or string pointer, 4 for any
// other code. Handlers find the second operand with it, so it must agree with the sizes PushResult
// writes.
int EntrySize(int type) { return type == VMT_VAR ? 16 : (type == 0 || type == 3 || type == 6) ? 8 : 4; }

// Reads an entry without changing it or its reference counts. A raw type with no case here comes
// back as E_BAD, which the callers report as a malformed variable or refuse.
Operand Decode(uint8_t* at, int type) {
    Operand o;
    o.at = at;
    switch (type) {
    case VMT_REAL:
        o.type = E_R;
        o.r = VMRead<double>(at);
        break;
    case VMT_FLOAT:
        o.type = E_F;
        o.r = VMRead<float>(at);
        break;
    case VMT_INT:
        o.type = E_I;
        o.l = VMRead<int32_t>(at);
        break;
    case VMT_LONG:
        o.type = E_L;
        o.l = VMRead<int64_t>(at);
        break;
    case VMT_BOOL:
        o.type = E_B;
        o.l = VMRead<int32_t>(at);
        break;
    case VMT_STRING:
        o.type = E_S;
        o.s = VMRead<RefString*>(at);
        break;
    case VMT_VAR: {
        RValue* v = VMValue(at);
        o.var = true;
        o.cell = v;
        switch (KindOf(v)) {
        case VALUE_REAL:
        // A boolean in a variable keeps 0.0 or 1.0 in val, so it decodes as a real. E_B therefore
        // comes out of Decode for raw booleans alone, and the tables below treat the two
        // differently.
        case VALUE_BOOL:
            o.type = E_R;
            o.r = v->val;
            break;
        case VALUE_STRING:
            o.type = E_S;
            o.s = v->pRefString;
            break;
        case VALUE_INT32:
        case VALUE_REF:
            o.type = E_I;
            o.l = v->v32;
            break;
        case VALUE_INT64:
            o.type = E_L;
            o.l = v->v64;
            break;
        case VALUE_ARRAY:
            // No pointer is copied for an array; DoSet takes its address from cell->ptr when it
            // needs one.
            o.type = E_ARR;
            break;
        case VALUE_PTR:
        case VALUE_OBJECT:
            o.type = E_P;
            o.p = v->ptr;
            break;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            o.type = E_U;
            break;
        default:
            o.type = E_BAD;
            break;
        }
        break;
    }
    default:
        break;
    }
    return o;
}

// A missing string and a string without text both read as "", so callers can pass the result on
// without a null check.
const char* Text(const Operand& o) { return o.s && o.s->get() ? o.s->get() : ""; }

// The interpreter's conversion of a string operand on its stack: the text is
// read as a real into *out. On success the operand stands for that real and
// takes the type `newType`; on failure the conversion error is raised, then
// the interpreter error `message`. Either way the entry lets go of its string
// (one reference dropped): a raw entry is left null and a variable holds the
// real (undefined after a failure), so that nothing releases it again.
bool ConvertStackEntryStringToDouble(Operand* entry, double* out, int newType, VMExec* exec, const char* message) {
    bool failed = false;
    // The parse must come before anything is released, because the text belongs to the string that
    // is about to lose its reference.
    const double d = ConvertStringToDouble(Text(*entry), true, &failed);
    if (entry->var) {
        FREE_RValue(entry->cell);
        if (failed)
            SetUndefined(entry->cell);
        else
            *entry->cell = RealRValue(d);
    } else {
        RefString* s = entry->s;
        // The slot is cleared before the reference is dropped, so the stack does not keep a
        // pointer to a string that may be gone.
        VMWrite<RefString*>(entry->at, nullptr);
        if (s) s->dec();
    }
    // With s null, a later Release on the raw entry skips it; otherwise the same reference would
    // be dropped twice.
    entry->s = nullptr;
    if (failed) {
        VMError(exec, "%s", message);
        return false;
    }
    *out = d;
    // The caller sees the new type from here on, so VMFamilyResult and the arithmetic treat the
    // operand as a number.
    entry->type = newType;
    return true;
}

// Releases a decoded operand's string (raw or in a variable).
void Release(uint8_t* at, int type, const Operand& o) {
    // Raw numbers own nothing and need no work. A raw string that was already converted has a null
    // s and is passed over.
    if (type == VMT_VAR)
        FREE_RValue(VMValue(at));
    else if (type == VMT_STRING && o.s)
        o.s->dec();
}

// Pushes a result of effective type `type` as a variable or a raw entry.
uint8_t* PushResult(uint8_t* sp, bool var, int type, double r, int64_t l, RefString* s) {
    // Here sp is the end of the consumed operands, and the result is written downwards from it. It
    // may overlap their bytes, so both must be released before this is called. A string result
    // hands its reference over to the new entry.
    if (var) {
        sp -= 16;
        RValue* v = VMValue(sp);
        v->flags = 0;
        switch (type) {
        case E_R:
            v->val = r;
            v->kind = VALUE_REAL;
            break;
        case E_I:
            // Clearing all 64 bits first leaves no stale stack bytes in the upper half of the
            // payload.
            v->v64 = 0;
            v->v32 = int32_t(l);
            v->kind = VALUE_INT32;
            break;
        case E_L:
            v->v64 = l;
            v->kind = VALUE_INT64;
            break;
        case E_B:
            // Stored as a real 0.0 or 1.0, the form Decode expects of a boolean variable.
            v->val = l != 0 ? 1.0 : 0.0;
            v->kind = VALUE_BOOL;
            break;
        default:
            v->pRefString = s;
            v->kind = VALUE_STRING;
            break;
        }
        return sp;
    }
    switch (type) {
    case E_R:
        sp -= 8;
        VMWrite(sp, r);
        break;
    case E_L:
        sp -= 8;
        VMWrite(sp, l);
        break;
    case E_S:
        sp -= 8;
        VMWrite(sp, s);
        break;
    // E_I and E_B both go out as a 32-bit integer, so this entry takes 4 bytes.
    default:
        sp -= 4;
        VMWrite(sp, int32_t(l));
        break;
    }
    return sp;
}

// ---- The family's tables ------------------------------------------------------------

bool IsNumber(int t) { return t == E_R || t == E_I || t == E_L; }

// A real on either side wins, two 32-bit integers stay 32-bit, and a mix with a long widens: E_I
// with E_L gives E_L.
int NumberResult(int l, int r) {
    if (l == E_R || r == E_R) return E_R;
    if (l == E_I && r == E_I) return E_I;
    return E_L;
}

}  // namespace

// Gives the effective type of the result for a pair of operand types, or -1 when the operation
// refuses the pair. It looks at types alone and raises nothing; Compute turns -1 into the
// execution error. Floats, variables not yet decoded, pointers, undefined values and arrays are
// refused at once.
int VMFamilyResult(int op, int l, int r) {
    if (l == E_F || r == E_F || l > E_S || r > E_S || l == VMT_VAR || r == VMT_VAR) return -1;
    switch (op) {
    case OP_ADD:
        if (l == E_S) return r == E_S ? E_S : -1;
        // A number plus a string takes the number's type, so an int plus "3" is an int. The
        // reverse order, a string plus a number, is refused above.
        if (r == E_S) return IsNumber(l) ? l : -1;
        return IsNumber(l) && IsNumber(r) ? NumberResult(l, r) : -1;
    case OP_MUL:
        if (l == E_S) return -1;
        // A real or int times a string means repetition and gives a string. A long count is
        // refused, and so is a string on the left.
        if (r == E_S) return (l == E_R || l == E_I) ? E_S : -1;
        return IsNumber(l) && IsNumber(r) ? NumberResult(l, r) : -1;
    default:
        break;
    }
    // For the other operations a string counts as a real, which matches the conversion Compute
    // makes before it asks for the type.
    if (l == E_S) l = E_R;
    if (r == E_S) r = E_R;
    switch (op) {
    case OP_SUB:
    case OP_DIV:
    case OP_MOD:
        return IsNumber(l) && IsNumber(r) ? NumberResult(l, r) : -1;
    case OP_REM:
        if (!IsNumber(l) || !IsNumber(r)) return -1;
        if (l == E_I && r == E_I) return E_I;
        // The right operand weighs more than the left here: a real by a long gives a long, while a
        // long by a real gives a real.
        if (r == E_L || (l == E_L && r == E_I)) return E_L;
        return E_R;
    case OP_AND:
    case OP_OR:
        // Two booleans stay boolean, a boolean with a real gives a real, and a boolean with an int
        // or long is refused. No boolean is left when control falls into the next case.
        if (l == E_B || r == E_B) {
            if (l == E_B && r == E_B) return E_B;
            return (l == E_R || r == E_R) ? E_R : -1;
        }
        [[fallthrough]];
    case OP_XOR:
        if (l == E_B && r == E_B) return E_B;
        if (!IsNumber(l) || !IsNumber(r)) return -1;
        // A long beats a real here, the opposite of NumberResult: a real xor a long is a long.
        if (l == E_L || r == E_L) return E_L;
        return (l == E_I && r == E_I) ? E_I : E_R;
    case OP_SHL:
    case OP_SHR:
        if (!IsNumber(l) || !IsNumber(r)) return -1;
        // Once either side is a real, the result is a real whatever the other number is.
        if (l == E_R || r == E_R) return (l == E_I && r == E_R) || l == E_R || (l == E_L && r == E_R) ? E_R : E_L;
        if (l == E_I && r == E_I) return E_I;
        return E_L;
    default:
        return -1;
    }
}

namespace {

// The error texts of one operation. stringText is null for DoAdd and DoMul, which deal with
// strings themselves; divideText is set just for the three operations that can meet a zero
// divisor. Compute prints both with %s, so an operation that reaches one of them must have it set.
struct Member {
    const char* name;
    const char* stringText;
    const char* execText;
    const char* divideText;
};

// The texts are spelled out because they do not follow one pattern: "DoSub:: Execution Error" has
// no space before its colons, so it can't be built from the name. The default stands for OP_SHR.
Member MemberOf(int op) {
    switch (op) {
    case OP_ADD:
        return {"DoAdd", nullptr, "DoAdd :: Execution Error", nullptr};
    case OP_SUB:
        return {"DoSub", "DoSub :: Execution Engine - Cannot operate on string type", "DoSub:: Execution Error",
                nullptr};
    case OP_MUL:
        return {"DoMul", nullptr, "DoMul :: Execution Error", nullptr};
    case OP_DIV:
        return {"DoDiv", "DoDiv :: Execution Engine - Cannot operate on string type", "DoDiv :: Execution Error",
                "DoDiv :: Divide by zero"};
    case OP_REM:
        return {"DoRem", "DoRem :: Execution Engine - Cannot operate on string type", "DoRem :: Execution Error",
                "DoRem :: Divide by zero"};
    case OP_MOD:
        return {"DoMod", "DoMod :: Execution Engine - Cannot operate on string type", "DoMod :: Execution Error",
                "DoMod :: Divide by zero"};
    case OP_AND:
        return {"DoAnd", "DoAnd :: Execution Engine - Cannot operate on string type", "DoAnd :: Execution Error",
                nullptr};
    case OP_OR:
        return {"DoOr", "DoOr :: Execution Engine - Cannot operate on string type", "DoOr :: Execution Error", nullptr};
    case OP_XOR:
        return {"DoXor", "DoXor :: Execution Engine - Cannot operate on string type", "DoXor :: Execution Error",
                nullptr};
    case OP_SHL:
        return {"DoShl", "DoShl :: Execution Engine - Cannot operate on string type", "DoShl :: Execution Error",
                nullptr};
    default:
        return {"DoShr", "DoShr :: Execution Engine - Cannot operate on string type", "DoShr :: Execution Error",
                nullptr};
    }
}

// The operand problem's text, or null when the operand is usable.
bool OperandProblem(VMExec* exec, int op, const Operand& o, int which) {
    // The return value is a flag: true after the error has been raised, false when the operand may
    // be used. `which` is 1 for the right operand, on top of the stack, and 2 for the left one.
    const char* problem = nullptr;
    switch (o.type) {
    case E_P:
        problem = "illegal pointer use";
        break;
    // Decode maps null to E_U as well, so a null operand gets this same text.
    case E_U:
        problem = "undefined value";
        break;
    case E_ARR:
        problem = (op == OP_MUL && which == 2) ? "Variable is malformed" : "illegal array use";
        break;
    case E_BAD:
        problem = (op == OP_MUL) ? "Variable is malformed" : "Malformed variable";
        break;
    default:
        // Passing here does not mean the pair is valid. A float goes through, for example, and is
        // refused later by VMFamilyResult.
        return false;
    }
    const Member m = MemberOf(op);
    // The wording depends on the operation: an undefined top operand gives "DoAdd :1: undefined
    // value" for an addition but plain "undefined value" for a multiplication.
    if (op == OP_MUL)
        VMError(exec, "%s", problem);
    else if (op == OP_SHL && which == 1)
        VMError(exec, "%s :: %s", m.name, problem);
    else
        VMError(exec, "%s :%d: %s", m.name, which, problem);
    return true;
}

// Cuts towards zero before the conversion: 2.7 becomes 2 and -2.7 becomes -2.
int64_t Trunc64(double d) { return RealToInt64(std::trunc(d)); }

// The family member `op` on decoded operands; false after an error.
bool Compute(VMExec* exec, int op, uint32_t w, Operand& l, Operand& r, int& type, double& rr, int64_t& rl,
             RefString*& rs) {
    // On success `type` tells the caller which output holds the result: rr for E_R, rs for E_S, rl
    // for the rest. Apart from strings converted to reals, the operands are left for Family to
    // release.
    const Member m = MemberOf(op);
    // Strings become reals for every member but DoAdd and DoMul.
    if (op != OP_ADD && op != OP_MUL) {
        // The right operand is converted first, so when both strings are unreadable the error is
        // about the right one.
        for (Operand* o : {&r, &l}) {
            if (o->type != E_S) continue;
            char message[64];
            if ((op == OP_DIV || op == OP_REM) && o == &r && r.var)
                std::snprintf(message, sizeof message, "%s :1: Execution Engine - Cannot operate on string type",
                              m.name);
            else
                std::snprintf(message, sizeof message, "%s", m.stringText);
            // After this loop no E_S remains for these operations, and each converted entry has
            // already given up its string.
            if (!ConvertStackEntryStringToDouble(o, &o->r, E_R, exec, message)) return false;
        }
    }
    type = VMFamilyResult(op, l.type, r.type);
    if (type < 0) {
        VMError(exec, "%s", m.execText);
        return false;
    }
    // Real and integer views of both operands are worked out up front, and each case picks the one
    // it needs. For a string operand they are just 0, which does no harm because the string
    // branches of DoAdd and DoMul do not read them.
    const double lr = l.type == E_R ? l.r : double(l.l);
    const double rr0 = r.type == E_R ? r.r : double(r.l);
    const int64_t li = l.type == E_R ? Trunc64(l.r) : l.l;
    const int64_t ri = r.type == E_R ? Trunc64(r.r) : r.l;
    switch (op) {
    case OP_ADD:
        if (l.type == E_S) {
            rs = nullptr;
            // The joined text is built before the operands are released, as both pointers lead
            // into their strings. The new string comes with its own reference, which PushResult
            // stores.
            const std::string joined = std::string(Text(l)) + Text(r);
            RValue v{};
            VXCreateString(&v, std::string_view(joined));
            rs = v.pRefString;
            return true;
        }
        if (r.type == E_S) {
            bool failed = false;
            if (l.type == E_R) {
                const double d = ConvertStringToDouble(Text(r), true, &failed);
                if (failed) return VMError(exec, "unable to convert string \"%s\" to float", Text(r)), false;
                // The parsed text is cut to a 32-bit integer before it is added: 1.5 + "2.7" gives
                // 1.5 + 2 = 3.5.
                rr = l.r + double(RealToInt32(std::trunc(d)));
            } else {
                // An integer on the left has the text parsed as a 64-bit integer. The sum then
                // wraps to the width of the left operand, 32 bits for E_I.
                const long long n = ConvertStringToInt64(Text(r), true, &failed);
                if (failed) return VMError(exec, "unable to convert string \"%s\" to int64", Text(r)), false;
                if (l.type == E_I)
                    rl = int32_t(uint32_t(l.l) + uint32_t(uint64_t(n)));
                else
                    rl = int64_t(uint64_t(l.l) + uint64_t(n));
            }
            return true;
        }
        // Integer sums go through unsigned types because signed overflow is undefined in C++. They
        // wrap instead: 2147483647 + 1 gives -2147483648. Subtraction and multiplication below do
        // the same.
        if (type == E_R)
            rr = lr + rr0;
        else if (type == E_I)
            rl = int32_t(uint32_t(l.l) + uint32_t(r.l));
        else
            rl = int64_t(uint64_t(l.l) + uint64_t(r.l));
        return true;
    case OP_SUB:
        if (type == E_R)
            rr = lr - rr0;
        else if (type == E_I)
            rl = int32_t(uint32_t(l.l) - uint32_t(r.l));
        else
            rl = int64_t(uint64_t(l.l) - uint64_t(r.l));
        return true;
    case OP_MUL:
        if (type == E_S) {
            // The count is cut towards zero, so 2.9 times "ab" gives "abab". A count of zero or
            // less leaves the loop unentered and gives an empty string.
            const int64_t n = l.type == E_R ? Trunc64(l.r) : l.l;
            std::string out;
            const char* text = Text(r);
            for (int64_t k = 0; k < n; ++k) out += text;
            RValue v{};
            VXCreateString(&v, std::string_view(out));
            rs = v.pRefString;
            return true;
        }
        if (type == E_R)
            rr = lr * rr0;
        else if (type == E_I)
            rl = int32_t(uint32_t(l.l) * uint32_t(r.l));
        else
            rl = int64_t(uint64_t(l.l) * uint64_t(r.l));
        return true;
    case OP_DIV:
        // Real division has no zero check: under IEEE rules 1.0 / 0.0 is infinity and 0.0 / 0.0 is
        // NaN. The divide error below concerns integers.
        if (type == E_R) {
            rr = lr / rr0;
            return true;
        }
        if (r.l == 0) return VMError(exec, "%s", m.divideText), false;
        // The smallest integer divided by -1 does not fit its type and can trap the processor, so
        // that pair is answered directly with the wrapped value, the smallest integer itself.
        if (type == E_I)
            rl = (l.l == INT32_MIN && r.l == -1) ? INT32_MIN : int32_t(l.l) / int32_t(r.l);
        else
            rl = (l.l == INT64_MIN && r.l == -1) ? INT64_MIN : l.l / r.l;
        return true;
    // Despite its name this is the whole quotient, not a remainder: 7.9 by 2.0 becomes 7 / 2 = 3,
    // returned as 3.0.
    case OP_REM: {
        // The test is on the truncated divisor, so a real 0.5 counts as zero and raises the error.
        if (ri == 0) return VMError(exec, "%s", m.divideText), false;
        const int64_t q = (li == INT64_MIN && ri == -1) ? INT64_MIN : li / ri;
        if (type == E_R)
            rr = double(q);
        else if (type == E_I)
            rl = (int32_t(li) == INT32_MIN && ri == -1) ? INT32_MIN : int32_t(li) / int32_t(ri);
        else
            rl = q;
        return true;
    }
    case OP_MOD:
        if (type == E_R) {
            // A real divisor smaller than 1e-10 in size counts as zero, while an integer divisor
            // must be exactly zero.
            if (r.type == E_R ? std::fabs(r.r) < 1e-10 : r.l == 0) return VMError(exec, "%s", m.divideText), false;
            // fmod gives the result the sign of the left operand: -7.0 by 3.0 is -1.0.
            rr = std::fmod(lr, rr0);
            return true;
        }
        if (r.l == 0) return VMError(exec, "%s", m.divideText), false;
        // Anything modulo -1 is 0. Answering it here avoids the overflow of the smallest integer %
        // -1.
        if (r.l == -1)
            rl = 0;
        else
            rl = type == E_I ? int32_t(l.l) % int32_t(r.l) : l.l % r.l;
        return true;
    case OP_AND:
    case OP_OR:
    case OP_XOR: {
        if (type == E_B) {
            const bool a = l.l != 0, b = r.l != 0;
            rl = op == OP_AND ? (a && b) : op == OP_OR ? (a || b) : (a != b);
            return true;
        }
        // A boolean gets here just when it is paired with a real, under DoAnd or DoOr. For DoOr a
        // stored 1 becomes bit 1 and any other value 0; DoAnd uses the stored value as it is.
        auto bits = [&](const Operand& o) -> int64_t {
            if (o.type == E_B) return op == OP_AND ? o.l : (o.l == 1 ? 1 : 0);
            return o.type == E_R ? Trunc64(o.r) : o.l;
        };
        const int64_t a = bits(l), b = bits(r);
        const int64_t v = op == OP_AND ? (a & b) : op == OP_OR ? (a | b) : (a ^ b);
        // The bits are combined as 64-bit integers and then turned back into a real: 6.0 and 3.0
        // give 2.0.
        if (type == E_R)
            rr = double(v);
        else if (type == E_I)
            rl = int32_t(v);
        else
            rl = v;
        return true;
    }
    case OP_SHL:
    case OP_SHR: {
        // Bit 15 of the instruction word asks a right shift to clear the top bit of its result.
        // The shift itself is arithmetic and the bit is cleared afterwards: in 32 bits, -8 >> 1 is
        // -4, which becomes 0x7FFFFFFC.
        const bool clearSign = op == OP_SHR && (w & 0x8000u);
        const int64_t count = ri;
        // An int shifted by an int or a real works in 32 bits. With a long count, or a real or
        // long on the left, the 64-bit code below applies.
        if (l.type == E_I && (r.type == E_I || r.type == E_R)) {
            const int32_t x = int32_t(l.l);
            // Masking keeps the count within the type's width, as a larger or negative one would
            // be undefined in C++. A count of 33 shifts by 1 here.
            const int c = int(count & 31);
            int32_t v = op == OP_SHL ? int32_t(uint32_t(x) << c) : (x >> c);
            if (clearSign) v &= 0x7FFFFFFF;
            // When the count was a real, the result is a real, and a right shift reads its bits as
            // unsigned: -8 >> 1.0 gives 4294967292.0, not -4.0.
            if (type == E_I)
                rl = v;
            else
                rr = op == OP_SHR ? double(uint32_t(v)) : double(v);
            return true;
        }
        const int64_t x = li;
        const int c = int(count & 63);
        int64_t v = op == OP_SHL ? int64_t(uint64_t(x) << c) : (x >> c);
        if (clearSign) v &= INT64_MAX;
        // As in the 32-bit case, a right shift that ends as a real reads the 64 bits as unsigned.
        if (type == E_R)
            rr = op == OP_SHR ? double(uint64_t(v)) : double(v);
        else
            rl = v;
        return true;
    }
    default:
        return false;
    }
}

// Two real variables (the common case): computed in place, no decoding.
inline bool RealPair(uint32_t w, const uint8_t* sp) {
    // The byte holds both type codes, with the top entry's in the low half; 0x55 means two
    // variables. It is tested first because it proves that the bytes up to sp + 32 belong to the
    // operands. The kinds lie 12 bytes into each 16-byte value, hence 12 and 28.
    return ((w >> 16) & 0xFF) == 0x55 && VMRead<uint32_t>(sp + 12) == VALUE_REAL &&
           VMRead<uint32_t>(sp + 28) == VALUE_REAL;
}

// A raw real on top of a real variable.
inline bool RealOnVariable(uint32_t w, const uint8_t* sp) {
    // The raw real takes 8 bytes, so the variable starts at sp + 8 and its kind is at sp + 20.
    return ((w >> 16) & 0xFF) == 0x50 && VMRead<uint32_t>(sp + 20) == VALUE_REAL;
}

// The shared body of the binary handlers. It returns the new stack pointer, or the old one after
// an error, so the operands then stay on the stack and are not released here.
uint8_t* Family(uint32_t w, uint8_t* sp, VMExec* exec, int op) {
    const bool arith = op == OP_ADD || op == OP_SUB || op == OP_MUL || op == OP_DIV;
    // Neither value holds a reference, so nothing is released; the result overwrites the left
    // operand and the right one is simply passed over.
    if (arith && RealPair(w, sp)) {
        *VMValue(sp + 16) = RealRValue(VMArith(op, VMRead<double>(sp + 16), VMRead<double>(sp)));
        return sp + 16;
    }
    if (arith && RealOnVariable(w, sp)) {
        *VMValue(sp + 8) = RealRValue(VMArith(op, VMRead<double>(sp + 8), VMRead<double>(sp)));
        return sp + 8;
    }
    const int t1 = VMType1(w), t2 = VMType2(w);
    uint8_t* rightAt = sp;
    // The right operand is on top and the left lies below it, at the higher address. With a
    // variable on top of a raw int, the left is at sp + 16 and the operands end at sp + 20.
    uint8_t* leftAt = sp + EntrySize(t1);
    uint8_t* end = leftAt + EntrySize(t2);
    Operand r = Decode(rightAt, t1);
    // The right operand is checked before the left is even decoded, so its error is the one
    // reported when both are unusable.
    if (OperandProblem(exec, op, r, 1)) return sp;
    Operand l = Decode(leftAt, t2);
    if (OperandProblem(exec, op, l, 2)) return sp;
    int type = E_R;
    double rr = 0;
    int64_t rl = 0;
    RefString* rs = nullptr;
    if (!Compute(exec, op, w, l, r, type, rr, rl, rs)) return sp;
    // The release stands between the two steps for a reason: Compute still reads the operands'
    // texts, and PushResult may write over their bytes.
    Release(rightAt, t1, r);
    Release(leftAt, t2, l);
    // One variable among the operands is enough to make the result a variable; two raw operands
    // give a raw result.
    return PushResult(end, r.var || l.var, type, rr, rl, rs);
}

}  // namespace

// In these handlers op is the whole instruction word, which Family takes as w; its own op
// parameter is the OP_ code given last. DoShr needs the word for its bit 15.
VM_HANDLER(DoAdd) { return (void)operand, Family(op, sp, exec, OP_ADD); }
VM_HANDLER(DoSub) { return (void)operand, Family(op, sp, exec, OP_SUB); }
VM_HANDLER(DoMul) { return (void)operand, Family(op, sp, exec, OP_MUL); }
VM_HANDLER(DoDiv) { return (void)operand, Family(op, sp, exec, OP_DIV); }
VM_HANDLER(DoRem) { return (void)operand, Family(op, sp, exec, OP_REM); }
VM_HANDLER(DoMod) { return (void)operand, Family(op, sp, exec, OP_MOD); }
VM_HANDLER(DoAnd) { return (void)operand, Family(op, sp, exec, OP_AND); }
VM_HANDLER(DoOr) { return (void)operand, Family(op, sp, exec, OP_OR); }
VM_HANDLER(DoXor) { return (void)operand, Family(op, sp, exec, OP_XOR); }
VM_HANDLER(DoShl) { return (void)operand, Family(op, sp, exec, OP_SHL); }
VM_HANDLER(DoShr) { return (void)operand, Family(op, sp, exec, OP_SHR); }

// ---- Unary ------------------------------------------------------------------------------

namespace {

// Works in place: the result has the size of the entry it replaces, so sp comes back unchanged on
// success and on error alike.
uint8_t* Unary(uint32_t w, uint8_t* sp, VMExec* exec, bool neg) {
    const int t1 = VMType1(w);
    const char* name = neg ? "DoNeg" : "DoNot";
    const char* stringText = neg ? "DoNeg :: Execution Engine - Cannot operate on string type"
                                 : "DoNot :: Execution Engine - Cannot operate on string type";
    // Decoding again gives the shared conversion what it needs to drop the string. After a success
    // the slot holds null or a real, and the caller then writes the final value over it.
    auto parse = [&](double& out) {
        Operand entry = Decode(sp, t1);
        return ConvertStackEntryStringToDouble(&entry, &out, E_R, exec, stringText);
    };
    // The complement of a real is taken on its truncated 64-bit integer: 5.7 becomes 5, then -6.0.
    auto realOp = [&](double d) { return neg ? -d : double(~Trunc64(d)); };
    switch (t1) {
    case VMT_REAL:
        VMWrite(sp, realOp(VMRead<double>(sp)));
        return sp;
    case VMT_FLOAT: {
        const float f = VMRead<float>(sp);
        VMWrite(sp, neg ? -f : float(~RealToInt32(std::trunc(double(f)))));
        return sp;
    }
    case VMT_INT:
        // Subtracting from an unsigned zero makes the smallest integer wrap to itself instead of
        // overflowing.
        VMWrite(sp, neg ? int32_t(0u - uint32_t(VMRead<int32_t>(sp))) : ~VMRead<int32_t>(sp));
        return sp;
    case VMT_BOOL: {
        const int32_t b = VMRead<int32_t>(sp);
        // The complement of a raw boolean is logical, 0 to 1 and anything else to 0, while
        // negation treats it as an integer and turns 1 into -1.
        VMWrite(sp, neg ? int32_t(0u - uint32_t(b)) : int32_t(b == 0 ? 1 : 0));
        return sp;
    }
    case VMT_LONG:
        VMWrite(sp, neg ? int64_t(0ull - uint64_t(VMRead<int64_t>(sp))) : ~VMRead<int64_t>(sp));
        return sp;
    case VMT_STRING: {
        double d = 0;
        if (!parse(d)) return sp;
        // A raw string pointer and a real both take 8 bytes, so the real fits the slot the
        // conversion left null.
        VMWrite(sp, realOp(d));
        return sp;
    }
    default:
        break;
    }
    // The raw types handled above have all returned, so the entry is read as a 16-byte variable
    // from here.
    RValue* v = VMValue(sp);
    switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        v->val = realOp(v->val);
        return sp;
    case VALUE_STRING: {
        double d = 0;
        if (!parse(d)) return sp;
        *v = RealRValue(realOp(d));
        return sp;
    }
    case VALUE_INT32:
        v->v32 = neg ? int32_t(0u - uint32_t(v->v32)) : ~v->v32;
        return sp;
    case VALUE_INT64:
        v->v64 = neg ? int64_t(0ull - uint64_t(v->v64)) : ~v->v64;
        return sp;
    case VALUE_ARRAY:
        VMError(exec, neg ? "DoNeg :1: illegal array use" : "DoNot :: illegal array use");
        return sp;
    // DoNot has one text for all remaining kinds, while DoNeg tells them apart. An object or a
    // null value under DoNeg ends at the last text.
    default:
        if (!neg)
            VMError(exec, "DoNot :: Malformed variable");
        else if (KindOf(v) == VALUE_PTR)
            VMError(exec, "%s :1: illegal pointer use", name);
        else if (KindOf(v) == VALUE_UNDEFINED)
            VMError(exec, "%s :1: undefined value", name);
        else if (KindOf(v) == VALUE_REF)
            VMError(exec, "%s :1: illegal reference use", name);
        else
            VMError(exec, "%s :1: Malformed variable", name);
        return sp;
    }
}

}  // namespace

VM_HANDLER(DoNeg) { return (void)operand, Unary(op, sp, exec, true); }
VM_HANDLER(DoNot) { return (void)operand, Unary(op, sp, exec, false); }

// ---- Comparison --------------------------------------------------------------------------

namespace {

// Brings the result of strcmp, of which the sign alone is defined, down to -1, 0 or 1, so DoSet
// can pass it on like a numeric difference.
int CompareBytes(const char* a, const char* b) {
    a = a ? a : "";
    b = b ? b : "";
    const int c = std::strcmp(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

// Compares the left operand with the right one on top and replaces both with a raw 4-byte boolean,
// whatever types came in. That is the form the conditional branches read.
VM_HANDLER(DoSet) {
    (void)operand;
    const int t1 = VMType1(op), t2 = VMType2(op);
    // Bits 8 to 11 of the word choose the comparison. The code below depends on 3 being equal and
    // 4 not equal; VMHolds judges a difference, left minus right, for any kind.
    const int kind = int((op >> 8) & 0xF);
    if (RealPair(op, sp)) {
        const double d = VMRead<double>(sp + 16) - VMRead<double>(sp);
        // A NaN difference drops through to the general code, which separates two equal infinities
        // from a real NaN.
        if (!std::isnan(d)) {
            // The two variables end at sp + 32 and the result takes the last 4 bytes, hence sp +
            // 28.
            VMWrite(sp + 28, int32_t(VMHolds(kind, d, g_KVLMathEpsilon) ? 1 : 0));
            return sp + 28;
        }
    } else if (RealOnVariable(op, sp)) {
        const double d = VMRead<double>(sp + 8) - VMRead<double>(sp);
        if (!std::isnan(d)) {
            VMWrite(sp + 20, int32_t(VMHolds(kind, d, g_KVLMathEpsilon) ? 1 : 0));
            return sp + 20;
        }
    }
    uint8_t* rightAt = sp;
    uint8_t* leftAt = sp + EntrySize(t1);
    uint8_t* end = leftAt + EntrySize(t2);
    Operand r = Decode(rightAt, t1), l = Decode(leftAt, t2);
    if (r.var && r.cell && KindOf(r.cell) == VALUE_BOOL) r.type = E_R;
    const bool equality = kind == 3 || kind == 4;
    if (r.type == E_BAD) return VMError(exec, "DoSet :1: Malformed variable"), sp;
    if (l.type == E_BAD) return VMError(exec, "DoSet :2: Malformed variable"), sp;
    // Ordering an array is allowed just against another array or an undefined or null value. Array
    // with undefined then reaches the last branch, where nothing but "not equal" holds.
    if ((r.type == E_ARR || l.type == E_ARR) && !equality) {
        const int other = r.type == E_ARR ? l.type : r.type;
        if (other != E_ARR && other != E_U) return VMError(exec, "illegal array use"), sp;
    }
    const double eps = g_KVLMathEpsilon;
    bool result = false;
    auto numberOf = [](const Operand& o) { return o.type == E_R || o.type == E_F ? o.r : double(o.l); };
    auto isNum = [](int t) { return t == E_R || t == E_F || t == E_I || t == E_L || t == E_B; };
    if (isNum(l.type) && isNum(r.type)) {
        double d;
        // Integers are subtracted before the change to double, since a double cannot tell
        // 9007199254740993 from 9007199254740992. The integer difference is 1, while two doubles
        // would give 0.
        if ((l.type == E_I || l.type == E_L || l.type == E_B) && (r.type == E_I || r.type == E_L || r.type == E_B))
            d = double(int64_t(uint64_t(l.l) - uint64_t(r.l)));
        else
            d = numberOf(l) - numberOf(r);
        if (std::isnan(d)) {
            const double a = numberOf(l), b = numberOf(r);
            // Infinity minus an infinity of the same sign is NaN, yet the two count as equal. With
            // a true NaN, "not equal" is the one comparison that holds.
            if (std::isinf(a) && std::isinf(b) && (a > 0) == (b > 0))
                d = 0;
            else {
                result = kind == 4;
                // Jumps past the other branches but not past the release, which this path needs as
                // well.
                goto done;
            }
        }
        result = VMHolds(kind, d, eps);
    } else if ((l.type == E_S) != (r.type == E_S) && (isNum(l.type) || isNum(r.type))) {
        // s and n name the string and the number whichever side they came from; the sign of the
        // difference is put right again at the end.
        const Operand& s = l.type == E_S ? l : r;
        const Operand& n = l.type == E_S ? r : l;
        bool failed = false;
        double sv = 0;
        // This applies to a raw boolean; one in a variable decodes as a real and takes the last
        // branch. The text is tried as a number first, so "0.7" counts as true, and then as a
        // boolean word.
        if (n.type == E_B) {
            double num = 0;
            if (tryParseDouble(Text(s), num))
                sv = num > 0.5 ? 1 : 0;
            else {
                bool b = false;
                if (tryParseBool(Text(s), b))
                    sv = b ? 1 : 0;
                else
                    failed = true;
            }
            // Text that cannot be parsed is an error for an ordering but not for equality, where
            // it simply means the two differ. The integer and real branches keep the same rule.
            if (failed && !equality) return VMError(exec, "unable to convert string \"%s\" to bool", Text(s)), sp;
        } else if (n.type == E_I || n.type == E_L) {
            long long v = 0;
            failed = !tryParseInt64(Text(s), v);
            sv = double(v);
            if (failed && !equality) return VMError(exec, "unable to convert string \"%s\" to int64", Text(s)), sp;
        } else {
            failed = !tryParseDouble(Text(s), sv);
            if (failed && !equality) return VMError(exec, "unable to convert string \"%s\" to float", Text(s)), sp;
        }
        if (failed)
            result = kind == 4;
        else {
            const double nv = n.type == E_B ? (n.l != 0 ? 1 : 0) : numberOf(n);
            // The difference must be left minus right, so it is turned round when the string was
            // the right operand; otherwise "less" and "greater" would change places.
            result = VMHolds(kind, l.type == E_S ? sv - nv : nv - sv, eps);
        }
    } else if (l.type == E_S && r.type == E_S) {
        if (equality) {
            bool same;
            // One shared string, or two null pointers, needs no look at the text.
            if (l.s == r.s)
                same = true;
            else {
                const char* a = Text(l);
                const char* b = Text(r);
                same = std::strlen(a) == std::strlen(b) && std::strcmp(a, b) == 0;
            }
            result = kind == 3 ? same : !same;
        } else {
            // The epsilon is 0 because the input is exactly -1, 0 or 1.
            result = VMHolds(kind, double(CompareBytes(Text(l), Text(r))), 0);
        }
    } else if ((l.type == E_P || l.type == E_ARR) && (r.type == E_P || r.type == E_ARR)) {
        // An array operand comes from a variable, so its cell is set. Arrays and pointers are
        // compared by address, not by content.
        const int64_t a = l.type == E_ARR ? int64_t(intptr_t(l.cell->ptr)) : int64_t(intptr_t(l.p));
        const int64_t b = r.type == E_ARR ? int64_t(intptr_t(r.cell->ptr)) : int64_t(intptr_t(r.p));
        result = VMHolds(kind, a < b ? -1.0 : a > b ? 1.0 : 0.0, 0);
    } else if (l.type == E_U && r.type == E_U) {
        result = VMHolds(kind, 0, eps);
    } else {
        // Types that cannot be compared raise no error here: "not equal" is true and the other
        // kinds are false.
        result = kind == 4;
    }
done:
    // Each path that reaches a result comes through here, once the texts are no longer needed. The
    // error returns above skip it and leave both operands on the stack.
    Release(rightAt, t1, r);
    Release(leftAt, t2, l);
    // The result goes in the last 4 bytes of the operand area, which may be part of an operand;
    // this is why the release comes first.
    end -= 4;
    VMWrite(end, int32_t(result ? 1 : 0));
    return end;
}

// ---- Conversion -------------------------------------------------------------------------

namespace {

// The format must take exactly one double. snprintf cuts longer text to 63 characters.
std::string Format(const char* fmt, double d) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, d);
    return text;
}

}  // namespace

// Converts the top entry from the first type code to the second. The new entry ends where the old
// one ended, so sp can move either way: int to real goes from sp to sp - 4, and variable to int
// from sp to sp + 12.
VM_HANDLER(DoConv) {
    (void)operand;
    const int from = VMType1(op), to = VMType2(op);
    uint8_t* end = sp + EntrySize(from);
    Operand o = Decode(sp, from);
    if (o.var) {
        const uint32_t kind = KindOf(o.cell);
        // Tested ahead of the malformed case so that a missing variable gets its own message.
        if (kind == VALUE_UNSET) return VMError(exec, "DoConv :1: Could not find variable"), sp;
        if (kind == VALUE_ARRAY) return VMError(exec, "DoConv :1: illegal array use"), sp;
        if (o.type == E_U) {
            // Undefined and null convert to boolean, as false, and to nothing else; even a
            // conversion to a variable raises the error.
            if (to != VMT_BOOL) return VMError(exec, "DoConv :1: illegal undefined/null use"), sp;
            o.type = E_B;
            o.l = 0;
        }
        if (o.type == E_BAD) return VMError(exec, "DoConv :1: Malformed variable"), sp;
        // Decode sets just p for pointers and objects, while the code below works on l.
        if (o.type == E_P) o.l = o.cell->v64;
    }
    // Parsing of strings first (errors leave the entry as it was).
    double sr = 0;
    long long sl = 0;
    bool sb = false;
    if (o.type == E_S && to != VMT_STRING && to != VMT_VAR) {
        bool failed = false;
        if (to == VMT_REAL || to == VMT_FLOAT)
            sr = ConvertStringToDouble(Text(o), true, &failed);
        else if (to == VMT_INT || to == VMT_LONG)
            sl = ConvertStringToInt64(Text(o), true, &failed);
        else
            sb = ConvertStringToBool(Text(o), true, &failed);
        // The run is ended without a further interpreter message, unlike in
        // ConvertStackEntryStringToDouble.
        if (failed) return VMEndRun(exec), sp;
    }
    const double real = o.type == E_R || o.type == E_F ? o.r : o.type == E_P ? double(uint64_t(o.l)) : double(o.l);
    uint8_t* out = end - (to == VMT_VAR ? 16 : EntrySize(to));
    RValue result{};
    switch (to) {
    case VMT_REAL:
    case VMT_FLOAT: {
        // A float is a real of the same value (never cut to an integer).
        double d = o.type == E_S ? sr : o.type == E_B ? (o.l != 0 ? 1.0 : 0.0) : real;
        // The value has been copied out by now. The release has to precede the write, as `out` may
        // overlap the entry and destroy the reference.
        Release(sp, from, o);
        if (to == VMT_REAL)
            VMWrite(out, d);
        else
            VMWrite(out, float(d));
        return out;
    }
    case VMT_INT:
    case VMT_LONG: {
        int64_t v;
        if (o.type == E_S)
            v = sl;
        else if (o.type == E_R || o.type == E_F)
            v = Trunc64(o.r);
        else if (o.type == E_B)
            v = o.l != 0;
        else
            v = o.l;
        // Refused before the release, so the entry is still whole when the error returns.
        if (o.type == E_P && to == VMT_LONG) return VMError(exec, "DoConv :: Execution Error"), sp;
        Release(sp, from, o);
        // Keeps the low 32 bits: a real 4294967297.0 becomes 1.
        if (to == VMT_INT)
            VMWrite(out, int32_t(uint32_t(uint64_t(v))));
        else
            VMWrite(out, v);
        return out;
    }
    case VMT_BOOL: {
        // Reals are true above 0.5 and integers above 0, so an int of -1 is false. Raw booleans
        // and pointers are true when not zero.
        bool b;
        if (o.type == E_S)
            b = sb;
        else if (o.type == E_R || o.type == E_F)
            b = o.r > 0.5;
        else if (o.type == E_B || o.type == E_P)
            b = o.l != 0;
        else
            b = o.l > 0;
        Release(sp, from, o);
        VMWrite(out, int32_t(b ? 1 : 0));
        return out;
    }
    case VMT_STRING: {
        std::string text;
        RefString* holder = nullptr;
        if (o.type == E_S) {
            // A raw string moves to the result together with its reference. A null one is replaced
            // by a new empty string.
            holder = o.s;
            if (!holder) {
                RValue v{};
                VXCreateString(&v, "");
                holder = v.pRefString;
            } else if (o.var) {
                // The result needs a reference of its own, taken before the variable is freed
                // below; in the other order the string could be gone before it is written.
                holder->inc();
            }
        } else {
            // "%g" keeps six significant digits, so 1234567.0 becomes "1.23457e+06". A boolean
            // variable decodes as a real and gives "1" or "0"; "true" and "false" come from raw
            // booleans.
            if (o.type == E_R || o.type == E_F)
                text = Format("%g", o.r);
            else if (o.type == E_I)
                text = std::to_string(int32_t(o.l));
            else if (o.type == E_B)
                text = o.l != 0 ? "true" : "false";
            else
                text = std::to_string(o.l);
            RValue v{};
            VXCreateString(&v, std::string_view(text));
            holder = v.pRefString;
        }
        // A raw string's reference has moved to the result and raw numbers own nothing, so a
        // variable is the one source to free.
        if (o.var) FREE_RValue(o.cell);
        VMWrite(out, holder);
        return out;
    }
    case VMT_VAR:
        if (o.var) return sp;  // a variable stays as it is
        switch (o.type) {
        case E_R:
        case E_F:
            result = RealRValue(o.r);
            break;
        case E_I:
            // An int becomes a real, which holds any 32-bit value exactly. A long stays a 64-bit
            // integer, since a double would lose digits beyond 2^53.
            result = RealRValue(double(o.l));
            break;
        case E_L:
        case E_P:
            result = Int64RValue(o.l);
            break;
        case E_B:
            result = RealRValue(o.l != 0 ? 1.0 : 0.0);
            result.kind = VALUE_BOOL;
            break;
        default:
            // The reference moves from the raw entry into the variable, so the count does not
            // change.
            result.pRefString = o.s;
            result.kind = VALUE_STRING;
            break;
        }
        // The value was built apart because the 16 bytes at `out` cover the old entry: a raw
        // string at sp gives a variable from sp - 8 to sp + 8.
        std::memcpy(out, &result, 16);
        return out;
    default:
        return VMError(exec, "DoConv :: Execution Error"), sp;
    }
}

VM_HANDLER(DoConvIntToVariable) {
    (void)op, (void)operand, (void)exec;
    // Read before sp moves: the int occupies the last 4 bytes of the variable about to be written,
    // as sp - 12 + 16 is sp + 4. The result is the same as DoConv gives for an int.
    const double d = double(VMRead<int32_t>(sp));
    sp -= 12;
    *VMValue(sp) = RealRValue(d);
    return sp;
}

// ---- Duplication, discarding, immediates, branches ----------------------------------------

VM_HANDLER(DoDup) {
    (void)operand;
    const int t1 = VMType1(op);
    // Bit 15 selects a swap of two neighbouring blocks instead of a copy. The low 11 bits and the
    // next 4 give their lengths in units.
    if (op & 0x8000u) {
        const int a = int(op & 0x7FF), b = int((op >> 11) & 0xF);
        int unit = 0;
        if (t1 == VMT_INT)
            unit = 4;
        else if (t1 == VMT_VAR || t1 == VMT_SPECIAL)
            unit = 16;
        else if (t1 <= VMT_STRING)
            return VMError(exec, "Argument type %d currently unhandled by DoDup swap mode", t1), sp;
        // Type codes above the string code other than those two leave the stack as it is.
        if (!unit) return sp;
        // t15 exchanges the other way round: b units on top, a below them.
        const int top = (t1 == VMT_SPECIAL ? b : a) * unit, below = (t1 == VMT_SPECIAL ? a : b) * unit;
        // With ints, a = 2 and b = 1, the top 8 bytes are saved, the 4 below slide up to sp and
        // the saved 8 follow at sp + 4. Entries change place but not number, so no reference
        // counts are touched.
        std::string saved(reinterpret_cast<char*>(sp), size_t(top));
        std::memmove(sp, sp + top, size_t(below));
        std::memcpy(sp + below, saved.data(), size_t(top));
        return sp;
    }
    if (t1 > VMT_STRING) return sp;
    // The count is stored less one: 0 duplicates one entry, 2 duplicates three as a block in the
    // same order.
    const int n = int(op & 0x7FFF) + 1;
    const int size = EntrySize(t1);
    uint8_t* from = sp;
    sp -= n * size;
    std::memcpy(sp, from, size_t(n * size));
    // The byte copy duplicated pointers without counting them, so each copied variable or string
    // now gets a reference of its own. Without this, popping both copies would release the same
    // one twice.
    for (int k = 0; k < n; ++k) {
        uint8_t* at = sp + k * size;
        if (t1 == VMT_VAR) {
            RValue* v = VMValue(at);
            const RValue original = *v;
            // The slot is made undefined first because its bits refer to a value the original
            // entry owns; COPY_RValue then starts from a destination that holds nothing.
            SetUndefined(v);
            COPY_RValue(v, &original);
        } else if (t1 == VMT_STRING) {
            RefString* s = VMRead<RefString*>(at);
            RValue v{};
            // A raw string is duplicated as a new string, not shared. Passing the size keeps text
            // that contains zero bytes, and a null pointer yields an empty string.
            VXCreateString(&v, s && s->get() ? std::string_view(s->get(), s->size()) : std::string_view());
            VMWrite(at, v.pRefString);
        }
    }
    return sp;
}

VM_HANDLER(DoPopNull) {
    // Words with a top byte of 0xFF share this handler's place in the instruction table but are a
    // different instruction, so they must be sent on before the type bits are read.
    if (op >= 0xFF000000u) return DoBreak(op, sp, operand, exec);
    switch (VMType1(op)) {
    case VMT_REAL:
    case VMT_LONG:
        return sp + 8;
    case VMT_FLOAT:
    case VMT_INT:
    case VMT_BOOL:
        return sp + 4;
    case VMT_STRING:
        if (RefString* s = VMRead<RefString*>(sp)) s->dec();
        return sp + 8;
    case VMT_VAR:
        // The entry stays on the stack when the variable is missing; the error is thrown without
        // popping it.
        if (KindOf(VMValue(sp)) == VALUE_UNSET) {
            JSThrowReferenceError("DoPopNull : Could not find variable");
            return sp;
        }
        // Pops the variable's reference along with its bytes; moving sp alone would leave a string
        // or array counted for good.
        FREE_RValue(VMValue(sp));
        return sp + 16;
    default:
        return sp;
    }
}

VM_HANDLER(DoPushImmediate) {
    (void)operand, (void)exec;
    sp -= 4;
    VMWrite(sp, int32_t(VMImm(op)));
    return sp;
}

VM_HANDLER(DoBranch) {
    (void)operand;
    // The distance counts from lastOffs, the offset of the branch itself, not from the instruction
    // after it.
    VMJump(exec, exec->lastOffs + VMBranchBytes(op));
    return sp;
}

VM_HANDLER(DoBranchTrue) {
    (void)operand;
    // The condition is a raw 4-byte value such as DoSet pushes. It is popped whether or not the
    // jump is taken, so both paths go on with the same stack depth.
    if (VMRead<int32_t>(sp) != 0) VMJump(exec, exec->lastOffs + VMBranchBytes(op));
    return sp + 4;
}

VM_HANDLER(DoBranchFalse) {
    (void)operand;
    // Tests for zero, so any other value, not just 1, goes on to the next instruction.
    if (VMRead<int32_t>(sp) == 0) VMJump(exec, exec->lastOffs + VMBranchBytes(op));
    return sp + 4;
}
