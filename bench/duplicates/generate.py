#!/usr/bin/env python3
"""Writes a deterministic, duplicate-heavy tree (about 2 GB) for timing duplicate finders.

Profile "mixed" (the default): groups of 2 to 10 identical files from 1 byte to
128 MiB; families of equal-length files that differ only in their first, middle
or last byte; hard-link pairs (some with a separate copy); symbolic links;
empty files; unique files.
Profile "lookalike" (2.1 GB, 2,641 entries, 141 groups): fewer, larger
files, where most of the bytes sit in families of many same-length look-alikes
that differ only around the middle, each family with one pair of true copies.
The same arguments always give the same tree. The expected number of duplicate
groups (identical content, positive length, hard links counted once, links not
followed) is printed and written to <dir>.groups.
"""
import argparse
import os
import random
import shutil
import sys

MiB = 1 << 20


def log_uniform(rng, low, high):
    """An integer in [low, high], uniform in log scale."""
    import math
    return min(high, max(low, int(round(math.exp(rng.uniform(math.log(low), math.log(high)))))))


class Tree:
    def __init__(self, root, rng):
        self.root = root
        self.rng = rng
        self.count = 0
        self.bytes = 0
        self.folders = [""]
        for top in range(16):
            self.folders.append("d%02d" % top)
            for sub in range(8):
                self.folders.append("d%02d/s%d" % (top, sub))
                if sub % 3 == 0:
                    self.folders.append("d%02d/s%d/deep/er" % (top, sub))
        for folder in self.folders:
            os.makedirs(os.path.join(root, folder), exist_ok=True)

    def new_path(self, stem="f"):
        folder = self.rng.choice(self.folders)
        self.count += 1
        return os.path.join(self.root, folder, "%s%06d.bin" % (stem, self.count))

    def write(self, content, stem="f"):
        path = self.new_path(stem)
        with open(path, "wb") as out:
            out.write(content)
        self.bytes += len(content)
        return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("dir", nargs="?", default=os.path.join(here, "..", "out", "dups-tree"))
    parser.add_argument("--scale", type=float, default=1.0, help="multiplies every byte budget (1.0 = about 2 GB)")
    parser.add_argument("--seed", type=int, default=20260101)
    parser.add_argument("--profile", choices=("mixed", "lookalike"), default="mixed")
    args = parser.parse_args()

    root = os.path.abspath(args.dir)
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    rng = random.Random(args.seed)
    tree = Tree(root, rng)
    used_small = set()  # short contents already given to a group of their length
    groups = 0

    def fresh(length):
        # Random content, never equal to another group's content of the same length.
        while True:
            content = rng.randbytes(length)
            if length > 64:
                return content
            if content not in used_small:
                used_small.add(content)
                return content

    def identical_groups(budget, low, high, copies_low, copies_high):
        nonlocal groups
        spent = 0
        while spent < budget * args.scale:
            length = log_uniform(rng, low, high)
            copies = rng.randint(copies_low, copies_high)
            if length <= 2:
                copies = min(copies, 3)
            content = fresh(length)
            for _ in range(copies):
                tree.write(content, "g")
            spent += length * copies
            groups += 1

    if args.profile == "lookalike":
        # Small and middle-sized identical groups.
        identical_groups(2 * MiB, 1, 64 << 10, 2, 6)
        identical_groups(600 * MiB, 64 << 10, 32 * MiB, 2, 4)
        # Families of look-alikes: one length, many variants that differ in
        # one byte near the middle, and one pair of true copies.
        spent = 0
        while spent < 1300 * MiB * args.scale:
            length = log_uniform(rng, 1 * MiB, 48 * MiB)
            base = bytearray(fresh(length))
            variants = rng.randint(6, 14)
            for variant in range(variants):
                changed = bytearray(base)
                changed[length // 2 + variant - variants // 2] ^= 0x5A
                tree.write(bytes(changed), "m")
            for _ in range(2):
                tree.write(bytes(base), "m")
            spent += (variants + 2) * length
            groups += 1
        while tree.count < 2400:
            tree.write(fresh(log_uniform(rng, 1, 256 << 10)), "u")
        with open(root + ".groups", "w") as out:
            out.write("%d\n" % groups)
        print("wrote %d items, %.2f GB of file content, %d duplicate groups expected, into %s"
              % (tree.count, tree.bytes / 1e9, groups, root))
        return 0

    # Identical groups in three size tiers.
    identical_groups(60 * MiB, 1, 64 << 10, 2, 10)
    identical_groups(480 * MiB, 64 << 10, 8 * MiB, 2, 10)
    identical_groups(550 * MiB, 8 * MiB, 128 * MiB, 2, 3)
    # One group at the upper end of the range.
    content = fresh(128 * MiB)
    for _ in range(2):
        tree.write(content, "g")
    groups += 1
    del content

    # Near-duplicates: equal lengths, content differing in the first, middle or
    # last byte. Each family also holds one pair of true copies.
    spent = 0
    while spent < 450 * MiB * args.scale:
        length = log_uniform(rng, 3, 48 * MiB)
        base = bytearray(fresh(length))
        for position in (0, length // 2, length - 1):
            for flip in range(rng.randint(1, 2)):
                variant = bytearray(base)
                variant[position] ^= 0x01 << flip
                tree.write(bytes(variant), "n")
                spent += length
        for _ in range(2):
            tree.write(bytes(base), "n")
        spent += 2 * length
        groups += 1

    # Hard-link pairs: never a group on their own; with a separate copy they are one.
    for pair in range(120):
        length = log_uniform(rng, 1000, 4 * MiB)
        content = fresh(length)
        first = tree.write(content, "h")
        os.link(first, tree.new_path("h"))
        if pair % 3 == 0:
            tree.write(content, "h")
            groups += 1

    # Unique files of random lengths, as any real tree has.
    for _ in range(int(3000 * args.scale)):
        tree.write(fresh(log_uniform(rng, 1, 256 << 10)), "u")

    # Empty files and symbolic links (to files, to folders, dangling) never count.
    for _ in range(300):
        tree.write(b"", "e")
    targets = []
    for folder, _, names in os.walk(root):
        targets.extend(os.path.join(folder, name) for name in sorted(names))
    targets.sort()
    for index in range(200):
        kind = index % 3
        if kind == 0:
            target = rng.choice(targets)
        elif kind == 1:
            target = os.path.join(root, rng.choice(tree.folders))
        else:
            target = "missing-%d" % index
        os.symlink(target, tree.new_path("l"))

    with open(root + ".groups", "w") as out:
        out.write("%d\n" % groups)
    print("wrote %d items, %.2f GB of file content, %d duplicate groups expected, into %s"
          % (tree.count, tree.bytes / 1e9, groups, root))


if __name__ == "__main__":
    sys.exit(main())
