#!/usr/bin/env python3
"""Writes a PS-X EXE whose code is one crafted call shape repeated to a given size.

Shapes (every image starts at its entry point, the first word of the text):
  jalr-chain   an unresolvable jalr, then a run of `jal next; nop` (each jal calls the following pair)
  jal-chain    the same run of `jal next; nop` without the jalr
  deep-chain   functions that each save $ra, call the next one and return: one call chain as deep as
               the image is long
  many-leaves  the entry calls many two-word functions (`jr $ra; nop`) that follow it
  jr-runs      blocks of `jal next; nop; jr $t0; nop`: each block calls the next and ends in a jump
               through a register that nothing sets
Every shape ends in `jr $ra; nop`, and the image is filled to the size with that pair.
"""
import argparse
import struct
import sys

BASE = 0x80000000
NOP = 0x00000000
JR_RA = 0x03E00008
JR_T0 = 0x01000008           # jr $t0
JALR_T0 = 0x0100F809         # jalr $ra, $t0
SAVE = [0x27BDFFF8, 0xAFBF0004]     # addiu sp,sp,-8; sw ra,4(sp)
RESTORE = [0x8FBF0004, JR_RA, 0x27BD0008]  # lw ra,4(sp); jr ra; addiu sp,sp,8


def jal(target):
    return 0x0C000000 | ((target >> 2) & 0x03FFFFFF)


def jal_chain(words, n):
    """n pairs of `jal next; nop` starting at the current end of words."""
    for _ in range(n):
        words += [jal(BASE + 4 * (len(words) + 2)), NOP]


def shape_jalr_chain(n_words):
    words = [JALR_T0, NOP]
    jal_chain(words, (n_words - 4) // 2)
    return words


def shape_jal_chain(n_words):
    words = []
    jal_chain(words, (n_words - 2) // 2)
    return words


def shape_deep_chain(n_words):
    words = []
    per = len(SAVE) + 2 + len(RESTORE)
    while len(words) + 2 * per <= n_words:
        next_start = BASE + 4 * (len(words) + per)
        words += SAVE + [jal(next_start), NOP] + RESTORE
    return words


def shape_many_leaves(n_words):
    leaves = (n_words - 2) // 4
    leaf0 = BASE + 4 * (2 * leaves + 2)
    words = []
    for i in range(leaves):
        words += [jal(leaf0 + 8 * i), NOP]
    words += [JR_RA, NOP]
    for _ in range(leaves):
        words += [JR_RA, NOP]
    return words


def shape_jr_runs(n_words):
    words = []
    while len(words) + 6 <= n_words:
        words += [jal(BASE + 4 * (len(words) + 4)), NOP, JR_T0, NOP]
    return words


SHAPES = {
    "jalr-chain": shape_jalr_chain,
    "jal-chain": shape_jal_chain,
    "deep-chain": shape_deep_chain,
    "many-leaves": shape_many_leaves,
    "jr-runs": shape_jr_runs,
}


def parse_size(text):
    units = {"k": 1024, "m": 1024 * 1024}
    scale = units.get(text[-1:].lower(), 1)
    number = int(text[:-1] if scale != 1 else text, 0)
    size = number * scale
    if size < 64 or size % 4 != 0 or size > 0x200000:
        raise argparse.ArgumentTypeError("size must be a multiple of 4 from 64 bytes to 2 MiB")
    return size


def image(shape, size):
    n_words = size // 4
    words = SHAPES[shape](n_words)
    assert len(words) <= n_words
    while len(words) < n_words:
        words += [JR_RA, NOP][: n_words - len(words)]
    header = bytearray(2048)
    header[0:8] = b"PS-X EXE"
    struct.pack_into("<I", header, 0x10, BASE)  # pc0
    struct.pack_into("<II", header, 0x18, BASE, size)  # t_addr, t_size
    return bytes(header) + struct.pack("<%dI" % n_words, *words)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("shape", choices=sorted(SHAPES), help="the call shape")
    parser.add_argument("size", type=parse_size, help="text size in bytes; a k or m suffix scales (32k, 1m)")
    parser.add_argument("output", help="the PS-X EXE to write")
    args = parser.parse_args(argv)
    with open(args.output, "wb") as f:
        f.write(image(args.shape, args.size))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
