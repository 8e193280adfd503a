#!/usr/bin/env python3
"""Generate a deterministic, realistic directory tree for the scan benchmark.

The tree mixes deep and wide folders, hard links spread across distant
subtrees, symbolic links to large folders (a scanner must not follow them),
sparse files, small files with a little content, and names with accents (both
NFC and NFD), CJK, emoji and spaces.

The same parameters always give the same tree. A marker file inside the tree
records the parameters; when it matches, the tree is reused as it is.

Usage: generate.py [--entries N] [--seed S] [TREE]
"""

import argparse
import json
import os
import random
import shutil
import sys
import time
import unicodedata

GENERATOR_VERSION = 1
MARKER = ".scan-tree.json"
INCOMPLETE = ".scan-tree.incomplete"
DEFAULT_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "..", "out", "scan-tree")
MAX_DEPTH = 12

ASCII_STEMS = [
    "report", "data", "index", "build", "cache", "image", "notes", "draft",
    "backup", "module", "config", "session", "thumb", "log", "archive",
    "track", "chapter", "invoice", "blob", "chunk", "state", "entry",
    "asset", "frame", "record", "sample", "shard", "payload", "fragment",
]
SPACED_STEMS = [
    "Old Stuff", "my file", "Screen Shot 2023-04-01 at 10.12.44",
    "Copy of budget", "New Folder", "meeting notes", "final final v2",
]
ACCENTED = ["café", "résumé", "Müller", "naïve", "señor", "Ångström",
            "crème brûlée", "Ünïcödé", "façade", "São Paulo"]
CJK = ["文件", "写真", "資料", "データ", "사진", "音乐", "報告書", "下载"]
EMOJI = ["📁", "🎵", "🚀", "😀", "👩‍💻", "🗂️", "🐍", "🌍"]
EXTENSIONS = ["", ".txt", ".json", ".jpg", ".plist", ".log", ".db", ".js",
              ".png", ".dat", ".cache", ".md", ".html", ".heic", ".o"]

TOP_LEVEL = [
    # name, share of the regular tree
    ("Library", 0.34),
    ("Projects", 0.26),
    ("Photos 2023", 0.08),
    ("Música", 0.06),
    ("文档", 0.06),
    (".cache", 0.10),
    ("Downloads 📥", 0.05),
    ("Archive", 0.05),
]

# Look-alike and awkward names side by side in one folder.
EDGE_FOLDER = "文档"
EDGE_NAMES = [
    unicodedata.normalize("NFC", "Résumé.txt"),
    unicodedata.normalize("NFD", "Résumé.txt"),
    unicodedata.normalize("NFC", "Ångström 한국어"),
    unicodedata.normalize("NFD", "Ångström 한국어"),
    "  leading spaces.txt",
    "trailing space ",
    "🧪",
    "a name with   several    spaces.md",
    "日本語のファイル名 (コピー).pdf",
]

# Wide folders: (path below the tree, share of one million entries).
WIDE = [
    ("Library/Caches/Thumbnail Cache/objects", 25000),
    ("Projects/web app/node_modules/.cache", 15000),
    ("Música/Übersicht", 12000),
    ("Archive/mail/cur", 10000),
]


class Generator:
    def __init__(self, root, entries, seed):
        self.root = root
        self.target = entries
        self.rnd = random.Random(seed)
        self.content = self.rnd.randbytes(1 << 20)
        self.created = 0
        self.data_bytes = 0
        self.dirs = []          # relative paths of every directory
        self.files = []         # reservoir sample of non-empty regular files
        self.files_seen = 0
        self.started = time.monotonic()
        self.next_report = 50000

    # ---- naming -------------------------------------------------------

    def stem(self):
        r = self.rnd.random()
        if r < 0.70:
            return self.rnd.choice(ASCII_STEMS)
        if r < 0.80:
            return self.rnd.choice(SPACED_STEMS)
        if r < 0.88:
            word = self.rnd.choice(ACCENTED)
            # Half the accented names are decomposed, as a Mac would write them.
            form = "NFD" if self.rnd.random() < 0.5 else "NFC"
            return unicodedata.normalize(form, word)
        if r < 0.95:
            return self.rnd.choice(CJK)
        return self.rnd.choice(EMOJI) + " " + self.rnd.choice(ASCII_STEMS)

    def file_name(self, index):
        return "%s-%x%s" % (self.stem(), index, self.rnd.choice(EXTENSIONS))

    def dir_name(self, index):
        return "%s %x" % (self.stem(), index) if self.rnd.random() < 0.3 \
            else "%s_%x" % (self.stem(), index)

    # ---- primitives ---------------------------------------------------

    def count(self, n=1):
        self.created += n
        if self.created >= self.next_report:
            elapsed = time.monotonic() - self.started
            print("  %9d entries  %6.1f s  %.0f entries/s" %
                  (self.created, elapsed, self.created / max(elapsed, 1e-6)),
                  flush=True)
            self.next_report += 50000

    def file_size(self):
        r = self.rnd.random()
        if r < 0.42:
            return 0
        if r < 0.86:
            return self.rnd.randint(1, 2048)
        if r < 0.98:
            return self.rnd.randint(2049, 16384)
        if r < 0.998:
            return self.rnd.randint(16385, 65536)
        return self.rnd.randint(65537, 512 * 1024)

    def make_file(self, dfd, rel, name, size):
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC,
                     0o644, dir_fd=dfd)
        try:
            if size:
                offset = self.rnd.randrange(0, len(self.content) - size + 1)
                view = memoryview(self.content)[offset:offset + size]
                while view:
                    view = view[os.write(fd, view):]
        finally:
            os.close(fd)
        self.data_bytes += size
        self.count()
        if size:
            self.sample_file(rel + "/" + name if rel else name)

    def sample_file(self, path):
        self.files_seen += 1
        if len(self.files) < 100000:
            self.files.append(path)
        else:
            slot = self.rnd.randrange(self.files_seen)
            if slot < len(self.files):
                self.files[slot] = path

    def make_dir(self, dfd, rel, name):
        os.mkdir(name, 0o755, dir_fd=dfd)
        child = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC,
                        dir_fd=dfd)
        path = rel + "/" + name if rel else name
        self.dirs.append(path)
        self.count()
        return child, path

    def open_path(self, rel):
        """Creates every missing folder of rel; returns an open descriptor."""
        fd = os.open(self.root, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        current = ""
        for part in rel.split("/"):
            try:
                child = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC,
                                dir_fd=fd)
                current = current + "/" + part if current else part
            except FileNotFoundError:
                child, current = self.make_dir(fd, current, part)
            os.close(fd)
            fd = child
        return fd

    # ---- the regular tree ---------------------------------------------

    def fill(self, dfd, rel, depth, budget):
        """Creates exactly `budget` entries below the open folder dfd."""
        if budget <= 0:
            return
        rnd = self.rnd
        if depth >= MAX_DEPTH or budget <= rnd.randint(4, 64):
            nfiles, remaining = budget, 0
        else:
            nfiles = min(budget, int(rnd.expovariate(1 / 14.0)))
            remaining = budget - nfiles
        index = 0
        for _ in range(nfiles):
            self.make_file(dfd, rel, self.file_name(index), self.file_size())
            index += 1
        if remaining <= 0:
            return
        # A single child now and then makes the narrow chains that reach deep.
        if rnd.random() < 0.15:
            k = 1
        else:
            k = min(remaining, rnd.randint(2, 14))
        weights = [rnd.paretovariate(1.1) for _ in range(k)]
        total = sum(weights)
        shares = [int((remaining - k) * w / total) for w in weights]
        shares[0] += (remaining - k) - sum(shares)
        for share in shares:
            child, path = self.make_dir(dfd, rel, self.dir_name(index))
            index += 1
            try:
                self.fill(child, path, depth + 1, share)
            finally:
                os.close(child)

    # ---- special items ------------------------------------------------

    def make_wide(self, rel, count):
        fd = self.open_path(rel)
        try:
            for i in range(count):
                self.make_file(fd, rel, "%s %05d%s" % (
                    self.rnd.choice(ASCII_STEMS), i, self.rnd.choice(EXTENSIONS)),
                    self.file_size())
        finally:
            os.close(fd)

    def make_edge_names(self):
        fd = self.open_path(EDGE_FOLDER)
        try:
            for name in EDGE_NAMES:
                self.make_file(fd, EDGE_FOLDER, name, self.file_size())
        finally:
            os.close(fd)

    def make_sparse(self, count, rootfd):
        for i in range(count):
            rel = self.rnd.choice(self.dirs)
            name = "%s disk %d.img" % (self.rnd.choice(["VM", "Sparse", "Ünïcödé"]), i)
            path = rel + "/" + name
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC,
                         0o644, dir_fd=rootfd)
            try:
                length = self.rnd.randint(1, 64) << 30
                os.ftruncate(fd, length)
                for _ in range(self.rnd.randint(1, 8)):
                    os.pwrite(fd, self.content[:4096],
                              self.rnd.randrange(0, length - 4096) & ~4095)
            finally:
                os.close(fd)
            self.count()

    def make_hard_links(self, count, rootfd):
        made = 0
        serial = 0
        while made < count:
            source = self.rnd.choice(self.files)
            top = source.split("/", 1)[0]
            # Most links go to another top-level subtree; a few stay close by.
            links = 2 if self.rnd.random() < 0.1 else 1
            for _ in range(min(links, count - made)):
                if self.rnd.random() < 0.15:
                    folder = source.rsplit("/", 1)[0]
                else:
                    folder = self.rnd.choice(self.dirs)
                    for _ in range(8):
                        if folder.split("/", 1)[0] != top:
                            break
                        folder = self.rnd.choice(self.dirs)
                name = "link %d of %s" % (serial, source.rsplit("/", 1)[-1])
                serial += 1
                os.link(source, folder + "/" + name,
                        src_dir_fd=rootfd, dst_dir_fd=rootfd, follow_symlinks=False)
                self.count()
                made += 1

    def make_symlinks(self, count, rootfd):
        absolute_root = os.path.abspath(self.root)
        big = [
            ("Library/Link to Projects", "../Projects"),
            ("Projects/All Photos", os.path.join(absolute_root, "Photos 2023")),
            ("Archive/whole tree (loop)", absolute_root),
            ("Archive/system usr", "/usr"),
            ("Archive/filesystem root", "/"),
            (".cache/library alias", "../Library"),
            ("文档/ライブラリ", os.path.join(absolute_root, "Library", "Caches")),
            ("Música/broken", "does/not/exist"),
        ]
        for rel, target in big[:count]:
            os.symlink(target, rel, dir_fd=rootfd)
            self.count()
        for i in range(count - len(big)):
            folder = self.rnd.choice(self.dirs)
            if self.rnd.random() < 0.7:
                target = absolute_root + "/" + self.rnd.choice(self.files)
            elif self.rnd.random() < 0.5:
                target = "../" + self.rnd.choice(self.dirs)
            else:
                target = "missing-%d" % i
            os.symlink(target, "%s/alias %d" % (folder, i), dir_fd=rootfd)
            self.count()

    # ---- whole tree ---------------------------------------------------

    def run(self):
        n = self.target
        scale = n / 1_000_000
        wide = [(rel, max(20, int(c * scale))) for rel, c in WIDE]
        sparse = max(3, int(40 * scale))
        links = max(4, n // 100)
        symlinks = max(8, int(3000 * scale))
        # Root and marker, the top-level folders, the folders that the wide
        # paths add, and the special items come out of the regular budget.
        wide_dirs = set()
        for rel, _ in wide:
            parts = rel.split("/")
            for i in range(1, len(parts) + 1):
                wide_dirs.add("/".join(parts[:i]))
        top_names = {name for name, _ in TOP_LEVEL}
        fixed = (2 + len(TOP_LEVEL) + len(wide_dirs - top_names) +
                 sum(c for _, c in wide) + len(EDGE_NAMES) + sparse + links + symlinks)
        regular = n - fixed
        if regular < len(TOP_LEVEL) * 4:
            sys.exit("--entries is too small (at least %d)" % (fixed + len(TOP_LEVEL) * 4))

        rootfd = os.open(self.root, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        try:
            self.count()  # the root itself
            left = regular
            for i, (name, share) in enumerate(TOP_LEVEL):
                budget = left if i == len(TOP_LEVEL) - 1 else int(regular * share)
                left -= budget
                fd, path = self.make_dir(rootfd, "", name)
                try:
                    self.fill(fd, path, 1, budget)
                finally:
                    os.close(fd)
            for rel, c in wide:
                self.make_wide(rel, c)
            self.make_edge_names()
            self.make_sparse(sparse, rootfd)
            self.make_hard_links(links, rootfd)
            self.make_symlinks(symlinks, rootfd)
        finally:
            os.close(rootfd)
        self.count()  # the marker, written by the caller
        return {"sparse": sparse, "hard_links": links, "symlinks": symlinks,
                "wide_folders": dict(wide)}


def is_ours(root):
    return (os.path.exists(os.path.join(root, MARKER)) or
            os.path.exists(os.path.join(root, INCOMPLETE)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tree", nargs="?", default=os.path.normpath(DEFAULT_TREE))
    parser.add_argument("--entries", type=int, default=1_000_000,
                        help="entries in the tree, root included (default 1000000)")
    parser.add_argument("--seed", type=int, default=20240617)
    args = parser.parse_args()

    root = os.path.abspath(args.tree)
    params = {"generator_version": GENERATOR_VERSION, "entries": args.entries,
              "seed": args.seed, "max_depth": MAX_DEPTH, "root": root}
    marker_path = os.path.join(root, MARKER)
    try:
        with open(marker_path, encoding="utf-8") as f:
            if json.load(f).get("params") == params:
                print("scan tree up to date: %s (%d entries)" % (root, args.entries))
                return
    except (OSError, ValueError):
        pass

    if os.path.lexists(root):
        if os.path.isdir(root) and not os.path.islink(root) and \
                (not os.listdir(root) or is_ours(root)):
            print("removing old tree %s" % root, flush=True)
            shutil.rmtree(root)
        else:
            sys.exit("%s exists and was not made by this generator; not touching it" % root)
    os.makedirs(root)
    open(os.path.join(root, INCOMPLETE), "w").close()

    print("generating %d entries in %s (seed %d)" % (args.entries, root, args.seed),
          flush=True)
    # The in-progress marker becomes the final marker, one entry of the tree.
    gen = Generator(root, args.entries, args.seed)
    details = gen.run()
    details.update({"data_bytes_written": gen.data_bytes, "directories": len(gen.dirs) + 1})
    with open(os.path.join(root, INCOMPLETE), "w", encoding="utf-8") as f:
        json.dump({"params": params, "details": details}, f, indent=1, ensure_ascii=False)
        f.write("\n")
    os.rename(os.path.join(root, INCOMPLETE), marker_path)
    elapsed = time.monotonic() - gen.started
    print("done: %d entries (%d directories, %.2f GB of file data) in %.0f s" %
          (gen.created, details["directories"], gen.data_bytes / 1e9, elapsed))


if __name__ == "__main__":
    main()
