#!/usr/bin/env python3
"""Decodes bytecode words (little-endian, on standard input) into one line per
instruction, from the format's own tables: the instruction word's fields, the
operand sizes by type, the branch displacement and the variable word. Used by
the tests as an oracle for the assembler's output."""
import struct
import sys

OPCODES = ["DoPush", "DoPushLocal", "DoPushGlobal", "DoPushBuiltin", "DoPushImmediate", "DoPop", "DoDup",
           "DoConv", "DoMul", "DoDiv", "DoRem", "DoMod", "DoAdd", "DoSub", "DoAnd", "DoOr", "DoXor", "DoNeg",
           "DoNot", "DoShl", "DoShr", "DoSet", "DoBranch", "DoBranchTrue", "DoBranchFalse", "DoCall",
           "DoPushEnv", "DoPopEnv", "DoRet", "DoExit", "DoPopNull", "DoPopNull"]
OPERAND_BYTES = [8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0]


def signed(value, bits):
    value &= (1 << bits) - 1
    return value - (1 << bits) if value & (1 << (bits - 1)) else value


def variable(word, store):
    parts = ["id=%d" % (word & 0x7FFFFFF)]
    if store:
        if not word & 0x80000000:
            parts.append("index")
        if word & 0x10000000:
            parts.append("unconfigurable")
    else:
        if not word & 0x80000000 or word & 0x10000000:
            parts.append("index")
        if word & 0x10000000:
            parts.append("prepare")
    parts.append("target=immediate" if word & 0x20000000 else "target=popped")
    if word & 0x40000000:
        parts.append("+100000")
    return " ".join(parts)


def decode(data):
    words = struct.unpack("<%dI" % (len(data) // 4), data[:len(data) // 4 * 4])
    out, i = [], 0
    while i < len(words):
        w = words[i]
        offset = 4 * i
        op, t1, t2, imm = (w >> 24) & 0x1F, (w >> 16) & 0xF, (w >> 20) & 0xF, signed(w, 16)
        size = OPERAND_BYTES[t1] if w & 0x40000000 else 0
        operand = words[i + 1:i + 1 + size // 4]
        text = "%d: %s t1=%d t2=%d" % (offset, OPCODES[op], t1, t2)
        if w >= 0xFF000000:
            text = "%d: break code=0x%04X" % (offset, w & 0xFFFF)
            if operand:
                text += " operand=0x%08X" % operand[0]
        elif op in (22, 23, 24, 26) or (op == 27 and (w >> 16) & 0xFF != 0xF0):
            # Bits 16-22 belong to the displacement here, not to the types.
            text = "%d: %s target=%d" % (offset, OPCODES[op], offset + 4 * signed(w, 23))
            if op == 26 and w & 0x800000:
                text += " struct"
        elif op == 27:
            text += " leave"
        elif op == 0 and t1 == 0 and operand:
            text += " real=%r" % struct.unpack("<d", struct.pack("<2I", *operand))[0]
        elif op == 0 and t1 == 3 and operand:
            text += " int64=%d" % struct.unpack("<q", struct.pack("<2I", *operand))[0]
        elif op == 0 and t1 == 1 and operand:
            text += " float=%r" % struct.unpack("<f", struct.pack("<I", operand[0]))[0]
        elif op == 0 and t1 in (2, 4) and operand:
            text += " int=%d" % signed(operand[0], 32)
        elif op == 0 and t1 == 6 and operand:
            text += " string=%d" % operand[0]
        elif op in (0, 1, 2, 3, 5) and t1 == 5 and operand:
            text += " scope=%d %s" % (imm, variable(operand[0], op == 5))
        elif op == 25 and t1 == 2 and operand:
            text += " function=%d args=%d" % (signed(operand[0], 32), w & 0xFFFF)
        elif op == 25:
            text += " method args=%d" % (w & 0xFFFF)
        elif op == 21:
            text += " kind=%d" % ((w >> 8) & 0xF)
        elif op == 6:
            text += (" swap a=%d b=%d" % (w & 0x7FF, (w >> 11) & 0xF)) if w & 0x8000 else " count=%d" % ((w & 0x7FFF) + 1)
        elif op in (0, 4):
            text += " immediate=%d" % imm
        out.append(text)
        i += 1 + size // 4
    return out


if __name__ == "__main__":
    print("\n".join(decode(sys.stdin.buffer.read())))
