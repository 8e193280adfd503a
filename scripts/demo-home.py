#!/usr/bin/env python3
"""Writes a sample Mac home and system folders for trying Volmira safely.

    scripts/demo-home.py [--reset] [--quiet] FOLDER

FOLDER/home is meant for HOME and FOLDER/system for VOLMIRA_SYSTEM_ROOT. The
bytes are the same on every run; ages are set relative to now, so the old
vendor caches are always older than a week and the fresh ones always fresh.
A marker (FOLDER/.volmira-demo.json) makes a second run reuse the tree and only
refresh the ages; --reset writes it anew. A folder that is not empty and has no
marker is never touched.
"""

import argparse
import hashlib
import json
import os
import plistlib
import random
import shutil
import stat
import sys
import time
import uuid

FORMAT = 3
MARKER = ".volmira-demo.json"
MB = 1_000_000
KB = 1_000
DAY = 86_400
HOUR = 3_600

# One pseudo-random pool; every file is a slice of it behind a digest of its
# key, so equal keys give byte-identical files and everything else differs.
_POOL_SIZE = 1 << 20
_POOL = random.Random(0x566F6C6D).randbytes(_POOL_SIZE)
_POOL2 = _POOL + _POOL


def stable_uuid(name):
    return str(uuid.UUID(bytes=hashlib.sha256(name.encode()).digest()[:16], version=4)).upper()


def stable_hex(name, length):
    return hashlib.sha256(name.encode()).hexdigest()[:length]


class Sample:
    def __init__(self, base):
        self.base = base
        self.ages = []      # (relative path, age in seconds), applied in order
        self.locked = []    # folders made unreadable at the end
        self.files = 0
        self.bytes = 0

    def path(self, rel):
        return os.path.join(self.base, rel)

    def folder(self, rel):
        os.makedirs(self.path(rel), exist_ok=True)
        return rel

    def file(self, rel, size, key=None):
        full = self.path(rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        digest = hashlib.sha256((key or rel).encode()).digest()
        offset = int.from_bytes(digest[:4], "little") % _POOL_SIZE
        with open(full, "wb") as out:
            head = digest[: min(size, len(digest))]
            out.write(head)
            left = size - len(head)
            while left > 0:
                n = min(left, _POOL_SIZE)
                out.write(memoryview(_POOL2)[offset : offset + n])
                left -= n
                offset = (offset + 7919) % _POOL_SIZE
        self.files += 1
        self.bytes += size
        return rel

    def text(self, rel, content):
        full = self.path(rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(content)
        self.files += 1
        self.bytes += len(content.encode())
        return rel

    def plist(self, rel, value, binary=False):
        full = self.path(rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as out:
            plistlib.dump(value, out, fmt=plistlib.FMT_BINARY if binary else plistlib.FMT_XML, sort_keys=True)
        self.files += 1
        return rel

    def spread(self, folder, total, count, names):
        """`count` files of uneven sizes adding up to `total` bytes in `folder`.

        `names(i, rng)` gives the relative name of the i-th file."""
        rng = random.Random(folder)
        weights = [0.05 + rng.random() ** 3 for _ in range(count)]
        scale = total / sum(weights)
        for i, weight in enumerate(weights):
            self.file(os.path.join(folder, names(i, rng)), max(512, int(weight * scale)))
        return folder

    def link(self, existing, rel):
        full = self.path(rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        os.link(self.path(existing), full)

    def symlink(self, target, rel):
        full = self.path(rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        os.symlink(target, full)

    def container(self, parent, folder, identifier, binary):
        rel = os.path.join(parent, folder)
        self.plist(
            os.path.join(rel, ".com.apple.containermanagerd.metadata.plist"),
            {
                "MCMMetadataContentClass": 2,
                "MCMMetadataIdentifier": identifier,
                "MCMMetadataInfo": {"com.apple.MobileInstallation.ContentProtectionClass": 3},
                "MCMMetadataSchemaVersion": 1,
                "MCMMetadataUUID": stable_uuid("metadata " + identifier),
            },
            binary=binary,
        )
        return rel

    def age(self, rel, seconds):
        self.ages.append((rel, seconds))


def derived_suffix(project):
    rng = random.Random(project)
    return "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(28))


def cache_name(prefix):
    return lambda i, rng: f"{prefix}{i:06x}"


def hex_name(length, suffix=""):
    return lambda i, rng: f"{rng.getrandbits(length * 4):0{length}x}{suffix}"


def build_home(s):
    lib = "home/Library"
    L = lambda rel: os.path.join(lib, rel)

    # Caches: vendor caches past a week (suggested), fresh ones, small ones and Apple's own.
    c = L("Caches/com.google.Chrome")
    s.spread(c + "/Default/Cache/Cache_Data", 22 * MB, 200, cache_name("f_"))
    s.spread(c + "/Default/Code Cache/js", 4 * MB, 60, hex_name(16, "_0"))
    s.spread(c + "/Profile 1/Cache/Cache_Data", 9 * MB, 90, cache_name("f_"))
    s.spread(c + "/Profile 1/Code Cache/wasm", 1 * MB, 10, hex_name(16, "_0"))
    s.spread(c + "/GraphiteDawnCache", 2 * MB, 8, cache_name("data_"))
    s.spread(c + "/ShaderCache", 1_500 * KB, 6, cache_name("data_"))
    s.spread(c + "/Crashpad/completed", 500 * KB, 4, lambda i, rng: stable_uuid(f"crash {i}").lower() + ".dmp")
    s.age(c, 40 * DAY)
    c = L("Caches/com.spotify.client")
    s.spread(c + "/Data", 25 * MB, 120, lambda i, rng: f"{rng.getrandbits(8):02x}/{rng.getrandbits(128):032x}.file")
    s.age(c, 25 * DAY)
    c = L("Caches/org.mozilla.firefox")
    s.spread(c + "/Profiles/x4k2p9qa.default-release/cache2/entries", 12 * MB, 200, hex_name(40))
    s.file(c + "/Profiles/x4k2p9qa.default-release/cache2/index", 40 * KB)
    s.age(c, 12 * DAY)
    c = L("Caches/org.swift.swiftpm")
    s.file(c + "/repositories/swift-collections-3c4d9a1e/objects/pack/pack-5b2f0c.pack", 2_500_000, key="swift-collections pack")
    s.spread(c + "/manifests", 1_500 * KB, 24, hex_name(12, ".json"))
    s.age(c, 20 * DAY)
    c = L("Caches/com.brave.Browser")  # old, but one file changed yesterday keeps it off the list
    s.spread(c + "/Default/Cache/Cache_Data", 8 * MB, 90, cache_name("f_"))
    s.age(c, 30 * DAY)
    s.age(c + "/Default/Cache/Cache_Data/f_000003", 1 * DAY)
    c = L("Caches/com.microsoft.VSCode")
    s.spread(c + "/Cache/Cache_Data", 5 * MB, 50, cache_name("f_"))
    s.age(c, 2 * DAY)
    c = L("Caches/com.openai.chat")
    s.spread(c + "/fsCachedData", 3 * MB, 30, lambda i, rng: stable_uuid(f"chat {i}"))
    s.age(c, 3 * HOUR)
    c = L("Caches/com.google.SoftwareUpdate")  # old but under 1 MiB
    s.spread(c, 400 * KB, 6, hex_name(8, ".db"))
    s.age(c, 60 * DAY)
    c = L("Caches/com.apple.Safari")
    s.spread(c + "/WebKitCache/Version 16/Records", 9 * MB, 110, lambda i, rng: f"{rng.getrandbits(160):040X}/Resource/{rng.getrandbits(160):040X}")
    s.age(c, 40 * DAY)
    c = L("Caches/com.apple.dt.Xcode")
    s.spread(c + "/fsCachedData", 10 * MB, 40, lambda i, rng: stable_uuid(f"xcode {i}"))
    s.symlink("../../Developer/Xcode/DerivedData", c + "/DerivedData")
    s.age(c, 2 * DAY)
    c = L("Caches/Homebrew")
    s.file(c + "/downloads/" + stable_hex("wget", 64) + "--wget-1.24.5.arm64_sonoma.bottle.tar.gz", 4_200_000)
    s.file(c + "/downloads/" + stable_hex("ffmpeg", 64) + "--ffmpeg-7.0.1.arm64_sonoma.bottle.tar.gz", 3_800_000)
    s.age(c, 15 * DAY)
    c = L("Caches/CloudKit")
    s.spread(c, 2 * MB, 12, hex_name(16, ".db"))
    s.age(c, 90 * DAY)
    c = L("Caches/com.apple.nsurlsessiond")
    s.spread(c + "/Downloads", 1 * MB, 8, lambda i, rng: f"CFNetworkDownload_{stable_hex(str(i), 6)}.tmp")
    s.age(c, 5 * DAY)

    # Logs: one old vendor log folder, the rest fresh or unnamed.
    c = L("Logs/com.microsoft.Word")
    s.spread(c, 3 * MB, 12, lambda i, rng: f"Word-{2024 - i // 6}-{(i % 6) + 1:02d}.log")
    s.age(c, 45 * DAY)
    c = L("Logs/DiagnosticReports")
    s.spread(c, 1 * MB, 9, lambda i, rng: f"Spotify-2024-06-{10 + i:02d}-101512.ips")
    s.age(c, 6 * HOUR)
    c = L("Logs/zoom.us")
    s.spread(c, 2 * MB, 6, lambda i, rng: f"zoom_stdout_stderr{i}.log")
    s.age(c, 10 * DAY)

    # Application Support: several apps; Thunderbird's profile holds a "Mail" folder that is scanned.
    a = L("Application Support/Google/Chrome/Default")
    s.file(a + "/History", 5 * MB)
    s.file(a + "/Favicons", 1_800 * KB)
    s.file(a + "/Cookies", 262_144)
    s.spread(a + "/Service Worker/CacheStorage/" + stable_hex("sw", 40), 7 * MB, 60, lambda i, rng: f"{stable_uuid(str(i)).lower()}_0")
    s.age(L("Application Support/Google"), 1 * DAY)
    a = L("Application Support/Slack")
    s.spread(a + "/Cache/Cache_Data", 6 * MB, 70, cache_name("f_"))
    s.spread(a + "/IndexedDB/https_app.slack.com_0.indexeddb.leveldb", 3 * MB, 10, lambda i, rng: f"{i + 1:06d}.ldb")
    s.file(a + "/Service Worker/CacheStorage/" + stable_hex("slack", 40) + "/a41f2c6e_0", 1_500_000, key="IMG_0412.HEIC")
    s.file(a + "/Cache/Cache_Data/f_00a1b2", 3_000_000, key="Quarterly report.pdf")
    s.age(a, 3 * DAY)
    a = L("Application Support/Code")
    s.spread(a + "/User/workspaceStorage", 4 * MB, 30, lambda i, rng: f"{stable_hex('ws' + str(i), 32)}/state.vscdb")
    s.spread(a + "/CachedData/" + stable_hex("code", 40), 3 * MB, 40, hex_name(8, ".code"))
    s.file(a + "/User/globalStorage/state.vscdb", 900 * KB)
    s.age(a, 4 * HOUR)
    a = L("Application Support/Firefox/Profiles/x4k2p9qa.default-release")
    s.file(a + "/places.sqlite", 5_200 * KB)
    s.file(a + "/favicons.sqlite", 2 * MB)
    s.file(a + "/cookies.sqlite", 262_144)  # same length as Chrome's Cookies, other content
    s.spread(a + "/storage/default", 3 * MB, 25, lambda i, rng: f"https+++site{i}.example/idb/{stable_hex(str(i), 10)}.sqlite")
    s.age(L("Application Support/Firefox"), 12 * DAY)
    a = L("Application Support/Spotify")
    s.spread(a + "/PersistentCache/Storage", 6 * MB, 40, lambda i, rng: f"{rng.getrandbits(8):02x}/{rng.getrandbits(128):032x}")
    s.file(a + "/Users/demo-user/offline.bnk", 1_200 * KB)
    s.link(a + "/Users/demo-user/offline.bnk", a + "/Users/demo-user/offline.bnk.bak")
    s.age(a, 25 * DAY)
    a = L("Application Support/Thunderbird/Profiles/k3j4m2.default")
    s.file(a + "/Mail/Local Folders/Inbox", 4 * MB)
    s.file(a + "/Mail/Local Folders/Archives", 1_500 * KB)
    s.file(a + "/ImapMail/imap.example.com/INBOX", 2 * MB)
    s.file(a + "/global-messages-db.sqlite", 800 * KB)
    s.age(L("Application Support/Thunderbird"), 70 * DAY)
    a = L("Application Support/com.openai.chat")
    s.spread(a + "/conversations-v3-" + stable_hex("chat", 8), 4 * MB, 20, lambda i, rng: stable_uuid(f"conv {i}") + ".data")
    s.age(a, 3 * HOUR)
    a = L("Application Support/MobileSync/Backup/" + stable_hex("iphone", 40))
    s.spread(a, 12 * MB, 160, lambda i, rng: (lambda h: f"{h[:2]}/{h}")(stable_hex(f"backup {i}", 40)))
    s.file(a + "/Manifest.db", 900 * KB)
    s.plist(a + "/Info.plist", {"Device Name": "Demo iPhone", "Product Type": "iPhone15,2", "Product Version": "17.5"})
    s.age(L("Application Support/MobileSync"), 120 * DAY)
    a = L("Application Support/zoom.us")
    s.spread(a + "/data", 2_500 * KB, 8, lambda i, rng: f"zoomus{i}.enc.db")
    s.age(a, 10 * DAY)
    s.spread(L("Application Support/CrashReporter"), 200 * KB, 5, lambda i, rng: f"Intervals_{stable_uuid(str(i))}.plist")
    s.file(L("Application Support/com.apple.sharedfilelist/com.apple.LSSharedFileList.RecentDocuments.sfl3"), 60 * KB)
    s.age(L("Application Support/CrashReporter"), 30 * DAY)

    # Containers: opaque folder names; the metadata names the app. One without metadata keeps its name.
    k = L("Containers")
    c = s.container(k, stable_uuid("com.docker.docker"), "com.docker.docker", binary=True)
    s.file(c + "/Data/vms/0/data/Docker.raw", 22 * MB)
    s.spread(c + "/Data/log/vm", 1 * MB, 6, lambda i, rng: f"console{i}.log")
    s.age(c, 6 * DAY)
    c = s.container(k, stable_uuid("com.apple.Safari"), "com.apple.Safari", binary=False)
    s.file(c + "/Data/Library/Safari/History.db", 3_500 * KB)
    s.file(c + "/Data/Library/Safari/Favicon Cache/favicons.db", 1_500 * KB)
    s.spread(c + "/Data/Library/Caches/com.apple.Safari/Webpage Previews", 2 * MB, 30, hex_name(32, ".jpeg"))
    s.age(c, 1 * DAY)
    c = s.container(k, stable_uuid("com.apple.Notes"), "com.apple.Notes", binary=True)
    s.file(c + "/Data/Library/Notes/NotesV7.storedata", 900 * KB)
    s.age(c, 9 * DAY)
    c = s.container(k, stable_uuid("com.microsoft.Word"), "com.microsoft.Word", binary=False)
    s.spread(c + "/Data/Library/Application Support/Microsoft/Office/16.0", 5 * MB, 18, hex_name(10, ".dat"))
    s.file(c + "/Data/Documents/Quarterly report.pdf", 3_000_000, key="Quarterly report.pdf")
    s.age(c, 45 * DAY)
    c = s.folder(os.path.join(k, stable_uuid("orphaned container")))  # no metadata: stays unidentified
    s.spread(c + "/Data/tmp", 1_500 * KB, 5, lambda i, rng: f"tmp{i}.bin")
    s.age(c, 200 * DAY)
    c = s.folder(os.path.join(k, "com.apple.Preview"))
    s.file(c + "/Data/Library/Preferences/com.apple.Preview.plist", 20 * KB)
    s.file(c + "/Data/Library/Caches/thumbnails.db", 500 * KB)
    s.age(c, 14 * DAY)

    # Group Containers.
    k = L("Group Containers")
    c = s.container(k, "group.com.apple.notes", "group.com.apple.notes", binary=True)
    s.file(c + "/NoteStore.sqlite", 3_800 * KB)
    s.file(c + f"/Accounts/{stable_uuid('notes account')}/Media/{stable_uuid('media')}/IMG_0412.HEIC", 1_500_000, key="IMG_0412.HEIC")
    s.age(c, 2 * DAY)
    c = s.container(k, "group.com.docker", "group.com.docker", binary=False)
    s.file(c + "/settings-store.json", 4 * KB)
    s.spread(c + "/log/host", 1_800 * KB, 6, lambda i, rng: f"com.docker.backend{'.' + str(i) if i else ''}.log")
    s.age(c, 6 * DAY)
    c = s.container(k, "UBF8T346G9.Office", "UBF8T346G9.Office", binary=True)
    s.spread(c + "/OfficeFileCache", 5 * MB, 24, lambda i, rng: f"FSD-{{{stable_uuid(str(i))}}}.FSD")
    s.age(c, 45 * DAY)
    c = s.container(k, stable_uuid("group.com.apple.calendar"), "group.com.apple.calendar", binary=False)
    s.file(c + "/Calendar.sqlitedb", 2_600 * KB)
    s.age(c, 1 * DAY)

    # Developer: Xcode build products, symbols and a simulator.
    d = L("Developer/Xcode/DerivedData/Volmira-" + derived_suffix("Volmira"))
    s.spread(d + "/Build/Intermediates.noindex/Volmira.build/Debug/Volmira.build/Objects-normal/arm64", 9 * MB, 140, lambda i, rng: f"Source{i:03d}.o")
    s.spread(d + "/Index.noindex/DataStore/v5/records", 3 * MB, 80, lambda i, rng: f"{rng.getrandbits(8):02X}/{rng.getrandbits(64):016X}")
    s.file(d + "/SourcePackages/repositories/swift-collections-3c4d9a1e/objects/pack/pack-5b2f0c.pack", 2_500_000, key="swift-collections pack")
    s.age(d, 4 * DAY)
    d = L("Developer/Xcode/DerivedData/WeatherDemo-" + derived_suffix("WeatherDemo"))
    s.spread(d + "/Build/Products/Debug-iphonesimulator/WeatherDemo.app", 4 * MB, 20, lambda i, rng: f"Asset{i:02d}.car")
    s.age(d, 33 * DAY)
    d = L("Developer/Xcode/iOS DeviceSupport/iPhone15,2 17.5 (21F79)/Symbols")
    s.file(d + "/System/Library/Caches/com.apple.dyld/dyld_shared_cache_arm64e", 5 * MB)
    s.link(d + "/System/Library/Caches/com.apple.dyld/dyld_shared_cache_arm64e",
           L("Developer/CoreSimulator/Caches/dyld/21F79/dyld_shared_cache_arm64e"))
    s.age(L("Developer/Xcode/iOS DeviceSupport"), 50 * DAY)
    d = L("Developer/CoreSimulator/Devices/" + stable_uuid("iPhone 15 simulator"))
    s.plist(d + "/device.plist", {"name": "iPhone 15", "runtime": "com.apple.CoreSimulator.SimRuntime.iOS-17-5"})
    s.spread(d + "/data/Containers/Data/Application", 3 * MB, 30, lambda i, rng: f"{stable_uuid('app ' + str(i // 5))}/Library/file{i}.db")
    s.age(L("Developer/CoreSimulator"), 8 * DAY)

    # Daemon Containers, Biome, Intelligence Platform.
    k = L("Daemon Containers")
    for identifier, size, binary in (("com.apple.mediaanalysisd", 3 * MB, True),
                                     ("com.apple.photoanalysisd", 1_500 * KB, False),
                                     ("com.apple.siriknowledged", 500 * KB, True)):
        c = s.container(k, stable_uuid(identifier), identifier, binary=binary)
        s.spread(c + "/Data/Library/Caches", size, 6, hex_name(12, ".db"))
        s.age(c, 5 * DAY)
    s.spread(L("Biome/streams/restricted/App.InFocus/local"), 2 * MB, 40, lambda i, rng: f"{738000000 + i * 3600}")
    s.spread(L("Biome/streams/restricted/Safari.Navigations/local"), 1_500 * KB, 25, lambda i, rng: f"{738000000 + i * 3600}")
    s.spread(L("Biome/sync"), 400 * KB, 4, lambda i, rng: f"sync.db-{i}")
    s.file(L("IntelligencePlatform/Artifacts/internal/views.db"), 1_200 * KB)

    # Other Library folders, including a lower-case "caches" that is not the Caches category.
    s.spread(L("Preferences"), 600 * KB, 24, lambda i, rng: [
        "com.apple.finder", "com.apple.dock", "com.google.Chrome", "com.spotify.client", "org.mozilla.firefox",
        "com.microsoft.Word", "com.apple.Safari", "com.apple.Terminal", "com.apple.dt.Xcode", "com.docker.docker",
        "com.tinyspeck.slackmacgap", "us.zoom.xos", "com.openai.chat", "com.apple.Notes", "com.apple.Music",
        "com.apple.systempreferences", "com.apple.TextEdit", "com.apple.Preview", "com.brave.Browser",
        "com.microsoft.VSCode", "com.apple.mail", "com.apple.iCal", "com.apple.Maps", "pbs"][i] + ".plist")
    s.spread(L("Saved Application State/com.apple.Terminal.savedState"), 300 * KB, 3, lambda i, rng: f"data{i}.data")
    s.spread(L("WebKit/com.apple.Safari/WebsiteData/IndexedDB"), 2 * MB, 16, hex_name(32, ".sqlite3"))
    s.spread(L("HTTPStorages/com.spotify.client"), 500 * KB, 2, lambda i, rng: ["httpstorages.sqlite", "httpstorages.sqlite-wal"][i])
    s.file(L("Cookies/Cookies.binarycookies"), 200 * KB)
    s.spread(L("caches"), 300 * KB, 3, lambda i, rng: f"leftover{i}.cache")
    s.spread(L("Metadata/CoreSpotlight/index.spotlightV3"), 2 * MB, 12, lambda i, rng: f"store.db.{i}")

    # The seven private folders the scanner skips directly inside the Library.
    s.spread(L("Mail/V10/" + stable_uuid("mail account") + "/INBOX.mbox/Messages"), 6 * MB, 60, lambda i, rng: f"{1000 + i}.emlx")
    s.file(L("Messages/chat.db"), 3 * MB)
    s.spread(L("Messages/Attachments/4f/15"), 2 * MB, 4, lambda i, rng: f"IMG_{2200 + i}.HEIC")
    s.file(L("Photos/Libraries/Syndication.photoslibrary/database/Photos.sqlite"), 2 * MB)
    s.file(L("Mobile Documents/com~apple~CloudDocs/Documents/Budget.numbers"), 2 * MB)
    s.file(L("CloudStorage/Drive-demo/My Drive/Report.docx"), 1 * MB)
    s.file(L("Keychains/login.keychain-db"), 100 * KB)
    s.file(L("Keychains/" + stable_uuid("keychain") + "/keychain-2.db"), 200 * KB)
    s.file(L("Accounts/Accounts4.sqlite"), 200 * KB)


def build_system(s):
    r = "system/Library"
    s.spread(r + "/Caches/com.apple.iconservices.store", 8 * MB, 12, hex_name(16, ".isdata"))
    s.spread(r + "/Caches/com.apple.desktop.admin.png", 2 * MB, 1, lambda i, rng: "desktop.png")
    s.spread(r + "/Application Support/Apple/ParentalControls", 500 * KB, 3, lambda i, rng: f"Users{i}.plist")
    s.spread(r + "/Application Support/Microsoft/MAU2.0", 3 * MB, 4, lambda i, rng: f"MAU{i}.xml")
    s.spread(r + "/Updates/" + stable_uuid("update"), 5 * MB, 3, lambda i, rng: f"InstallAssistant{i}.pkg")
    s.spread(r + "/Logs/DiagnosticReports", 1 * MB, 8, lambda i, rng: f"JetsamEvent-2024-06-{10 + i:02d}-094512.ips")
    s.spread(r + "/Fonts", 2 * MB, 5, lambda i, rng: f"Font{i}.ttf")
    s.age(r, 20 * DAY)

    v = "system/private/var"
    s.spread(v + "/db/uuidtext", 4 * MB, 60, lambda i, rng: f"{rng.getrandbits(8):02X}/{rng.getrandbits(120):030X}")
    s.spread(v + "/db/diagnostics/Persist", 3 * MB, 6, lambda i, rng: f"000000000000{i:04x}.tracev3")
    s.spread(v + "/db/diagnostics/Special", 1 * MB, 3, lambda i, rng: f"000000000000{i:04x}.tracev3")
    f = v + "/folders/zz/zyxvpxvq6csfxvn_n0000000000000"
    s.spread(f + "/T", 2 * MB, 16, lambda i, rng: f"tmp.{stable_hex(str(i), 8)}")
    s.spread(f + "/C/com.apple.QuickLook.thumbnailcache", 2 * MB, 2, lambda i, rng: ["index.sqlite", "thumbnails.data"][i])
    s.spread(f + "/0/com.apple.LaunchServices.dv", 600 * KB, 2, lambda i, rng: f"com.apple.LaunchServices-{i}.csstore")
    s.spread(v + "/tmp", 300 * KB, 4, lambda i, rng: f"launchd-{i}.log")
    s.spread(v + "/log", 1 * MB, 5, lambda i, rng: f"system.log.{i}.gz")
    locked = s.folder(v + "/db/sudo")
    s.file(locked + "/ts/demo", 512)
    s.locked.append(locked)
    s.age(v, 2 * DAY)

    vm = "system/System/Volumes/VM"
    s.file(vm + "/swapfile0", 6 * MB)
    s.file(vm + "/sleepimage", 8 * MB)
    s.age(vm, 1 * HOUR)

    a = "system/System/Volumes/Data/System/Library/Assets/AssetsV2"
    for name, size in (("com_apple_MobileAsset_MacSoftwareUpdate", 12 * MB),
                       ("com_apple_MobileAsset_LinguisticData", 5 * MB),
                       ("com_apple_MobileAsset_Font7", 3 * MB),
                       ("com_apple_MobileAsset_TimeZoneUpdate", 500 * KB)):
        s.spread(f"{a}/{name}/{stable_hex(name, 40)}.asset/AssetData", size, 6, lambda i, rng: f"payload{i}.bin")
    s.age("system/System/Volumes/Data/System/Library", 30 * DAY)


# Past weeks for the History page: how much smaller each item was n weeks ago.
STATE_FOLDER = "home/Library/Application Support/Volmira E2E 647a9d86"
REFERENCE_DATE = 978_307_200  # 2001-01-01 in Unix seconds
CATEGORY_NAMES = {
    "Application Support": "App Support", "Containers": "App Containers",
    "Group Containers": "Shared App Containers", "Caches": "Caches", "Logs": "Logs",
    "Developer": "Developer Data", "Daemon Containers": "Daemon Containers", "Biome": "Biome",
    "IntelligencePlatform": "Intelligence Platform",
}
SKIPPED = {"Mail", "Messages", "Photos", "Mobile Documents", "CloudStorage", "Keychains", "Accounts"}
SYSTEM_ROOTS = (("Shared Library Data", "/Library"), ("Temporary & Variable Files", "/private/var"),
                ("Virtual Memory", "/System/Volumes/VM"),
                ("macOS Assets (unclassified)", "/System/Volumes/Data/System/Library"))
GROWTH = {  # item path inside the base -> share lost per week back; None: absent before that many weeks
    "home/Library/Caches/com.google.Chrome": 0.11,
    "home/Library/Caches/com.spotify.client": 0.06,
    "home/Library/Caches/com.apple.dt.Xcode": 0.09,
    "home/Library/Developer/Xcode": 0.08,
    "home/Library/Application Support/Slack": 0.04,
    "home/Library/Containers/" + stable_uuid("com.docker.docker"): 0.12,
    "home/Library/Application Support/MobileSync": ("new", 2),
    "home/Library/Caches/Homebrew": ("new", 3),
}


def allocated(path, seen):
    try:
        st = os.lstat(path)
    except OSError:
        return 0
    own = st.st_blocks * 512
    if not stat.S_ISDIR(st.st_mode) and st.st_nlink > 1:
        key = (st.st_dev, st.st_ino)
        own = 0 if key in seen else own
        seen.add(key)
    if stat.S_ISDIR(st.st_mode) and not stat.S_ISLNK(st.st_mode):
        try:
            names = os.listdir(path)
        except OSError:
            names = []
        own += sum(allocated(os.path.join(path, n), seen) for n in names)
    return own


def container_name(path):
    try:
        with open(os.path.join(path, ".com.apple.containermanagerd.metadata.plist"), "rb") as f:
            value = plistlib.load(f).get("MCMMetadataIdentifier")
        return value if isinstance(value, str) else None
    except (OSError, ValueError, AttributeError, plistlib.InvalidFileException):
        return None


def current_locations(base):
    """(path, name, bytes, [(path, name, bytes)]) per category, as the scan would list them."""
    seen = set()
    library = os.path.join(base, "home/Library")
    locations, leftovers = [], []
    for folder in sorted(os.listdir(library)):
        if folder in SKIPPED:
            continue
        path = os.path.join(library, folder)
        children = []
        if os.path.isdir(path) and not os.path.islink(path):
            for child in sorted(os.listdir(path)):
                child_path = os.path.join(path, child)
                name = child
                if folder in ("Containers", "Group Containers", "Daemon Containers"):
                    name = container_name(child_path) or child
                children.append((child_path, name, allocated(child_path, seen)))
        size = os.lstat(path).st_blocks * 512 + sum(c[2] for c in children)
        if folder in CATEGORY_NAMES:
            locations.append((path, CATEGORY_NAMES[folder], size, children))
        else:
            leftovers.append((path, folder, size))
    if leftovers:
        locations.append(("virtual:other-library", "Other Library Data", sum(c[2] for c in leftovers), leftovers))
    for name, system_path in SYSTEM_ROOTS:
        path = os.path.join(base, "system") + system_path
        children = [(os.path.join(path, c), c, allocated(os.path.join(path, c), seen)) for c in sorted(os.listdir(path))]
        locations.append((path, name, os.lstat(path).st_blocks * 512 + sum(c[2] for c in children), children))
    return locations


def past_size(base, path, size, weeks):
    rule = GROWTH.get(os.path.relpath(path, base)) if path.startswith("/") else None
    if rule is None:
        return size
    if isinstance(rule, tuple):
        return 0 if weeks >= rule[1] else size
    return int(size * max(0.2, 1 - rule * weeks))


def week_start(unix_seconds):
    day = time.localtime(unix_seconds)
    midnight = time.mktime((day.tm_year, day.tm_mon, day.tm_mday - day.tm_wday, 0, 0, 0, 0, 0, -1))
    return midnight


def write_history(base, now):
    """A State.json with weekly snapshots of the weeks before this one, and one cleanup report.

    Written twice, so that the snapshots count the state file itself as the app's would."""
    for _ in range(2):
        write_state(base, now, current_locations(base))


def write_state(base, now, locations):
    snapshots = []
    for weeks in range(6, 0, -1):
        taken = now - weeks * 7 * DAY + 2 * HOUR
        sizes, names, totals = {}, {}, []
        for path, name, size, children in locations:
            past_children = [(c_path, c_name, past_size(base, c_path, c_size, weeks)) for c_path, c_name, c_size in children]
            own = size - sum(c[2] for c in children)
            total = past_size(base, path, own + sum(c[2] for c in past_children), weeks)
            sizes[path], names[path] = total, name
            for c_path, c_name, c_size in past_children:
                if c_size > 0:
                    sizes[c_path], names[c_path] = c_size, c_name
            totals.append((total, path))
        order = [p for _, p in sorted(totals, key=lambda t: -t[0])]
        snapshots.append({
            "id": stable_uuid(f"snapshot {weeks}"),
            "date": taken - REFERENCE_DATE,
            "week": week_start(taken) - REFERENCE_DATE,
            "sizes": sizes, "names": names, "categoryPaths": order, "scopeVersion": 2,
        })
    report = {"id": stable_uuid("report"), "date": now - 9 * DAY - REFERENCE_DATE, "count": 3,
              "estimated": 48_300_000, "freeBefore": 182_400_000_000, "freeAfter": 182_447_000_000,
              "measuredAt": now - 9 * DAY + 600 - REFERENCE_DATE}
    state = {"snapshots": snapshots, "operations": [], "growthAlerts": [], "cleanupReports": [report]}
    folder = os.path.join(base, STATE_FOLDER)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "State.json"), "w", encoding="utf-8") as f:
        json.dump(state, f, separators=(",", ":"))


def set_ages(base, ages, locked, now):
    for rel in locked:
        full = os.path.join(base, rel)
        if os.path.isdir(full):
            os.chmod(full, 0o755)
    for rel, seconds in ages:
        top = os.path.join(base, rel)
        when = now - seconds
        if not os.path.lexists(top):
            continue  # moved away while trying the demo
        for root, dirs, files in os.walk(top, topdown=False):
            for name in dirs + files:
                os.utime(os.path.join(root, name), (when, when), follow_symlinks=False)
        os.utime(top, (when, when), follow_symlinks=False)
    for rel in locked:
        full = os.path.join(base, rel)
        if os.path.isdir(full):
            os.chmod(full, 0)


def read_marker(base):
    try:
        with open(os.path.join(base, MARKER), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def write_marker(base, content):
    path = os.path.join(base, MARKER)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(content, f, indent=1)
    os.replace(path + ".tmp", path)


def remove_tree(path):
    # Locked folders (mode 000) must be opened up before they can be emptied.
    for root, dirs, _ in os.walk(path):
        for name in dirs:
            full = os.path.join(root, name)
            if not os.path.islink(full) and not os.access(full, os.R_OK | os.W_OK | os.X_OK):
                os.chmod(full, 0o700)
    if os.path.lexists(path):
        shutil.rmtree(path)


def main():
    parser = argparse.ArgumentParser(description="Write a sample Mac home for the Volmira demo.")
    parser.add_argument("folder", help="FOLDER/home becomes HOME, FOLDER/system VOLMIRA_SYSTEM_ROOT")
    parser.add_argument("--reset", action="store_true", help="write the sample anew")
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    base = os.path.abspath(args.folder)
    say = (lambda *a: None) if args.quiet else print
    now = time.time()

    marker = read_marker(base)
    if marker and marker.get("format") == FORMAT and marker.get("complete") and not args.reset:
        set_ages(base, marker["ages"], marker["locked"], now)
        say(f"Reusing the sample in {base} (scripts/demo --reset writes it anew)")
        return 0

    if os.path.isdir(base) and os.listdir(base) and marker is None:
        print(f"{base} is not empty and holds no demo sample; choose another folder.", file=sys.stderr)
        return 1

    started = time.monotonic()
    os.makedirs(base, exist_ok=True)
    write_marker(base, {"format": FORMAT, "complete": False})
    for name in ("home", "system"):
        remove_tree(os.path.join(base, name))
    for rel in ("home/.local/share", "home/.config", "home/.cache"):
        os.makedirs(os.path.join(base, rel), exist_ok=True)

    s = Sample(base)
    build_home(s)
    build_system(s)
    set_ages(base, s.ages, s.locked, now)
    write_history(base, now)
    write_marker(base, {"format": FORMAT, "complete": True, "ages": s.ages, "locked": s.locked})
    say(f"Wrote a sample of {s.files} files, {s.bytes / MB:.0f} MB, into {base} "
        f"in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
