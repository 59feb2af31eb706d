#!/usr/bin/env python3
"""Writes a PS-X EXE made of bounded switch blocks, for timing the jump-table resolver at growing sizes.

Shapes:
  many        one function holding switch after switch, each falling into the next
  many-loop   the same, with one case of each switch branching back into its own dispatch
  per-func    one switch per function, each function ending in jr $ra

Every switch is the nop form that the resolver proves:
  lui   v1, %hi(table)      base register
  sltiu t0, a0, COUNT       bound
  beq   t0, zero, next      default: the next block
  nop
  sll   v0, a0, 2
  addu  v0, v0, v1
  lw    v0, %lo(table)(v0)
  jr    v0
  nop
  case bodies: addiu v0, zero, k; j next; nop   (the last case falls through)
The tables follow the code. The image holds exactly --size bytes of text.
"""
import argparse
import struct
import sys

RAM_END = 0x80200000
HEADER_SIZE = 2048


def j(target):
    return 0x08000000 | ((target >> 2) & 0x3FFFFFF)


def beq_zero(rs, pc, target):
    return 0x10000000 | (rs << 21) | (((target - pc - 4) >> 2) & 0xFFFF)


def hi_lo(address):
    lo = address & 0xFFFF
    hi = (address >> 16) + (1 if lo >= 0x8000 else 0)
    return hi & 0xFFFF, lo


def block_words(count, loop_back):
    return 9 + 3 * (count - 1) + 1 + (2 if loop_back else 0)


def switch_block(pc, table, count, loop_back):
    """The words of one switch at pc whose table lies at table; returns (words, slot targets)."""
    hi, lo = hi_lo(table)
    size = 4 * block_words(count, loop_back)
    after = pc + size
    words = [
        0x3C030000 | hi,  # lui v1, hi
        0x2C880000 | count,  # sltiu t0, a0, count
        beq_zero(8, pc + 8, after),  # beq t0, zero, after
        0,
        0x00041080,  # sll v0, a0, 2
        0x00431021,  # addu v0, v0, v1
        0x8C420000 | lo,  # lw v0, lo(v0)
        0x00400008,  # jr v0
        0,
    ]
    targets = []
    for k in range(count - 1):
        targets.append(pc + 4 * len(words))
        words += [0x24020000 | k, j(after), 0]  # addiu v0, zero, k; j after; nop
    targets.append(pc + 4 * len(words))
    words.append(0x24020000 | (count - 1))
    if loop_back:
        # b back to the sll: a way into the dispatch from one of its own cases
        words += [beq_zero(0, pc + 4 * len(words), pc + 16), 0]
    return words, targets


def build(shape, size, count, base):
    loop_back = shape == "many-loop"
    per_block = 4 * block_words(count, loop_back) + 4 * count + (8 if shape == "per-func" else 0)
    blocks = max(1, (size - 64) // per_block)
    code_bytes = blocks * (per_block - 4 * count) + 16
    table = base + code_bytes
    code = []
    tables = []
    if shape != "per-func":
        code.append(0x27BDFFE0)  # addiu sp, sp, -32
    for _ in range(blocks):
        pc = base + 4 * len(code)
        words, targets = switch_block(pc, table + 4 * len(tables), count, loop_back)
        code += words
        tables += targets
        if shape == "per-func":
            code += [0x03E00008, 0]  # jr ra; nop
    code += [0x03E00008, 0x27BD0020]  # jr ra; addiu sp, sp, 32
    code += [0] * ((table - base) // 4 - len(code))
    words = code + tables
    assert len(words) * 4 <= size, "size too small for one block"
    words += [0] * (size // 4 - len(words))
    return words


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output", help="PS-X EXE file to write")
    parser.add_argument("--shape", choices=["many", "many-loop", "per-func"], default="many")
    parser.add_argument("--size", type=int, default=256 * 1024, help="text bytes (multiple of 4, 1 KiB..2 MiB)")
    parser.add_argument("--cases", type=int, default=4, help="cases per switch (1..511)")
    args = parser.parse_args()
    if args.size % 4 or not 1024 <= args.size <= 0x200000 or not 1 <= args.cases <= 511:
        parser.error("--size must be a multiple of 4 in 1024..2097152; --cases 1..511")
    # loaded at 0x80010000, or lower when the text would pass the end of the 2 MiB of RAM
    base = min(0x80010000, RAM_END - args.size)
    words = build(args.shape, args.size, args.cases, base)
    header = bytearray(HEADER_SIZE)
    header[0:8] = b"PS-X EXE"
    struct.pack_into("<IIII", header, 0x10, base, 0, base, args.size)
    struct.pack_into("<I", header, 0x30, 0x801FFF00)  # initial $sp
    with open(args.output, "wb") as f:
        f.write(header)
        f.write(struct.pack("<%dI" % len(words), *words))
    return 0


if __name__ == "__main__":
    sys.exit(main())
