#!/usr/bin/env python3
"""Builds the release packages with CPack and checks them as a packager would.

  check_release.py linux CPACKCONFIG OUTDIR BUILT STRIP
      the .deb and the .tar.gz: lintian shows no error; the desktop entry passes
      desktop-file-validate, the metainfo appstreamcli validate; the manual page formats without a
      warning; the package depends on the shared libraries (dpkg-shlibdeps) and recommends the
      libdecor plugin; it holds the icons at their sizes and the stripped program, which, unpacked
      into a scratch root (dpkg -x), runs on the headless host and probes the device.
  check_release.py windows CPACKCONFIG OUTDIR BUILT STRIP
      the zip: vellux.exe stripped, its icon, version resource (the project's version) and manifest
      (per-monitor DPI awareness, the supported OS list), read with wrestool and icotool;
      README.txt with the keys and files; the licence texts.

BUILT is the program as the build left it, STRIP the strip program of its toolchain: the packaged
program must be exactly BUILT stripped."""
import glob
import gzip
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
VERSION = None
problems = []


def check(cond, what):
    if not cond:
        problems.append(what)
    return cond


def run(*cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def cpack(config, out):
    shutil.rmtree(out, ignore_errors=True)
    r = run("cpack", "--config", config, "-B", out)
    if r.returncode != 0:
        sys.exit(f"FAIL cpack:\n{r.stdout}\n{r.stderr}")


def stripped_sum(built, strip):
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, os.path.basename(built))
        shutil.copy(built, copy)
        r = run(strip, copy)
        if r.returncode != 0:
            sys.exit(f"FAIL {strip} {built}: {r.stderr}")
        return sha256(copy)


def sha256(path):
    data = bytearray(open(path, "rb").read())
    if data[:2] == b"MZ":
        # strip writes a PE file's time stamp (and so its checksum) anew: both are left out.
        pe, = struct.unpack_from("<I", data, 0x3C)
        if data[pe:pe + 4] == b"PE\0\0":
            data[pe + 8:pe + 12] = bytes(4)           # COFF header: TimeDateStamp
            data[pe + 24 + 64:pe + 24 + 68] = bytes(4)  # optional header: CheckSum
    return hashlib.sha256(data).hexdigest()


def png_size(path):
    data = open(path, "rb").read(24)
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", data[16:24])


def version_of(config):
    m = re.search(r'set\(CPACK_PACKAGE_VERSION "([^"]+)"\)', open(config).read())
    return m.group(1) if m else None


# ---- Linux ----------------------------------------------------------------------------------------

def linux(config, out, built, strip):
    cpack(config, out)
    debs = glob.glob(os.path.join(out, "*.deb"))
    tars = glob.glob(os.path.join(out, "*.tar.gz"))
    if not check(len(debs) == 1 and len(tars) == 1, f"expected one .deb and one .tar.gz in {out}"):
        return
    deb, tar = debs[0], tars[0]
    print(f"{deb}\n{tar}")

    # lintian: errors fail; warnings and notes are shown.
    r = run("lintian", "--tag-display-limit", "0", deb)
    report = [line for line in r.stdout.splitlines() if re.match(r"[EWIXP]: ", line)]
    for line in report:
        print("lintian", line)
    check(not [line for line in report if line.startswith("E: ")], "lintian reports errors")
    check(r.returncode in (0, 1, 2) and "E: " not in r.stderr, f"lintian did not run: {r.stderr.strip()}")

    fields = {k: run("dpkg-deb", "-f", deb, k).stdout.strip() for k in ("Version", "Depends", "Recommends")}
    print("Depends:", fields["Depends"])
    check(fields["Version"] == VERSION, f"package version {fields['Version']}, project {VERSION}")
    for lib in ("libsdl2-2.0-0", "libfreetype6", "libfontconfig1", "libc6"):
        check(re.search(rf"(^|, ){re.escape(lib)}( |,|$)", fields["Depends"]),
              f"Depends names no {lib}: {fields['Depends']}")
    check("libdecor-0-plugin-1-cairo" in fields["Recommends"], f"Recommends: {fields['Recommends']}")

    with tempfile.TemporaryDirectory(prefix="vellux-deb-") as root:
        r = run("dpkg", "-x", deb, root)
        if not check(r.returncode == 0, f"dpkg -x: {r.stderr}"):
            return
        usr = os.path.join(root, "usr")
        exe = os.path.join(usr, "bin", "vellux")
        check(os.access(exe, os.X_OK), "no executable usr/bin/vellux")
        check(sha256(exe) == stripped_sum(built, strip), "usr/bin/vellux is not the built program, stripped")
        desktop = os.path.join(usr, "share", "applications", "vellux.desktop")
        r = run("desktop-file-validate", desktop)
        check(r.returncode == 0 and "error" not in r.stdout, f"desktop-file-validate: {r.stdout}{r.stderr}")
        metainfo = glob.glob(os.path.join(usr, "share", "metainfo", "*.metainfo.xml"))
        if check(len(metainfo) == 1, "no metainfo under share/metainfo"):
            r = run("appstreamcli", "validate", "--no-net", metainfo[0])
            check(r.returncode == 0, f"appstreamcli validate:\n{r.stdout}{r.stderr}")
            check(f'version="{VERSION}"' in open(metainfo[0]).read(), "the metainfo's release is not the project's")
        for size in PNG_SIZES:
            icon = os.path.join(usr, "share", "icons", "hicolor", f"{size}x{size}", "apps", "vellux.png")
            check(os.path.exists(icon) and png_size(icon) == (size, size), f"no {size}x{size} PNG icon")
        check(os.path.exists(os.path.join(usr, "share", "icons", "hicolor", "scalable", "apps", "vellux.svg")),
              "no scalable icon")
        man = os.path.join(usr, "share", "man", "man6", "vellux.6.gz")
        if check(os.path.exists(man), "no manual page share/man/man6/vellux.6.gz"):
            page = gzip.open(man).read()
            r = subprocess.run(["groff", "-man", "-ww", "-z"], input=page, capture_output=True)
            check(r.returncode == 0 and not r.stderr, f"groff warns on the manual page: {r.stderr.decode()}")
            text = page.decode()
            for section in ("KEYS", "FILES", "ENVIRONMENT", "EXIT STATUS"):
                check(f".SH {section}" in text, f"the manual page has no {section}")
            check("VX_HOST" in text and "registry.reg" in text, "the manual page names no VX_HOST or registry.reg")
        check(os.path.exists(os.path.join(usr, "share", "doc", "vellux", "copyright")), "no copyright file")
        run_installed(exe)

    with tarfile.open(tar) as t:
        names = [n.split("/", 1)[1] for n in t.getnames() if "/" in n]
    for name in ("bin/vellux", "share/man/man6/vellux.6.gz", "share/applications/vellux.desktop",
                 "share/icons/hicolor/48x48/apps/vellux.png", "share/doc/vellux/LICENSE"):
        check(name in names, f"the .tar.gz holds no {name}")


def run_installed(exe):
    """The installed program on the headless host: it must come up (storing the device's modes in
    the registry file) and keep running until it is stopped."""
    with tempfile.TemporaryDirectory(prefix="vellux-run-") as tmp:
        work, config = os.path.join(tmp, "work"), os.path.join(tmp, "config")
        os.makedirs(work)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(VX_HOST="headless", XDG_CONFIG_HOME=config)
        proc = subprocess.Popen([exe], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        registry = os.path.join(config, "vellux", "registry.reg")
        end = time.time() + 10
        while time.time() < end and proc.poll() is None and "ModeCount" not in read(registry):
            time.sleep(0.1)
        time.sleep(0.5)
        alive = proc.poll() is None
        proc.terminate()
        output = proc.communicate(timeout=10)[0].decode(errors="replace")
        check(alive, f"the installed vellux ended with status {proc.returncode}: {output[-1000:]}")
        check('"ModeCount"=dword:' in read(registry), f"the installed vellux stored no modes in {registry}")
        print("the installed program ran on the headless host:", read(registry).count("\n"), "registry lines")


def read(path):
    try:
        return open(path, errors="replace").read()
    except OSError:
        return ""


# ---- Windows --------------------------------------------------------------------------------------

def windows(config, out, built, strip):
    cpack(config, out)
    zips = glob.glob(os.path.join(out, "*.zip"))
    if not check(len(zips) == 1, f"expected one .zip in {out}"):
        return
    print(zips[0])
    with zipfile.ZipFile(zips[0]) as z, tempfile.TemporaryDirectory(prefix="vellux-zip-") as tmp:
        names = {n.split("/", 1)[1]: n for n in z.namelist() if "/" in n}
        for name in ("vellux.exe", "README.txt", "LICENSE.txt", "licenses/README.txt",
                     "licenses/GCC-RUNTIME-LIBRARY-EXCEPTION.txt", "licenses/mingw-w64-i686-dev.copyright.txt"):
            check(name in names, f"the zip holds no {name}")
        if "vellux.exe" not in names:
            return
        exe = z.extract(names["vellux.exe"], tmp)
        check(sha256(exe) == stripped_sum(built, strip), "vellux.exe is not the built program, stripped")
        print(f"vellux.exe: {os.path.getsize(exe)} bytes ({os.path.getsize(built)} as built)")
        if "README.txt" in names:
            text = z.read(names["README.txt"]).decode("utf-8")
            check(f"Vellux {VERSION}" in text, "README.txt does not name the version")
            for word in ("Esc", "Space", "F11", "screenshot.bmp", "errorlog.txt", "HKEY_CURRENT_USER"):
                check(word in text, f"README.txt does not mention {word}")
            check("\r\n" in text, "README.txt has no Windows line ends")
        resources(exe, tmp)


def resources(exe, tmp):
    r = run("wrestool", "-l", exe)
    if not check(r.returncode == 0, f"wrestool -l: {r.stderr}"):
        return
    listing = r.stdout
    print(listing.strip())
    for kind, what in (("14", "group icon"), ("16", "version"), ("24", "manifest")):
        check(f"--type={kind} " in listing, f"vellux.exe has no {what} resource")

    # The icon as Windows shows it: the group icon, written back out as an .ico, with its sizes.
    ico = os.path.join(tmp, "vellux.ico")
    subprocess.run(["wrestool", "-x", "--type=14", "-o", ico, exe], capture_output=True)
    r = run("icotool", "-l", ico)
    sizes = sorted(int(w) for w in re.findall(r"--width=(\d+)", r.stdout))
    check(sizes == [16, 24, 32, 48, 256], f"icon sizes {sizes}")

    # The version resource: the fixed part (VS_FIXEDFILEINFO) and the strings carry the project's.
    info = subprocess.run(["wrestool", "-x", "--raw", "--type=16", exe], capture_output=True).stdout
    at = info.find(struct.pack("<I", 0xFEEF04BD))
    if check(at >= 0, "the version resource has no fixed file information"):
        ms, ls = struct.unpack_from("<II", info, at + 8)
        fixed = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}"
        check(fixed == VERSION and ls & 0xFFFF == 0, f"file version {fixed}.{ls & 0xFFFF}, project {VERSION}")
    for key in ("FileVersion", "ProductVersion"):
        needle = (key + "\0").encode("utf-16-le")
        i = info.find(needle)
        if check(i >= 0, f"the version resource has no {key}"):
            j = i + len(needle)
            j += (-j) % 4  # the value starts on a 32-bit boundary
            value = info[j:info.find(b"\0\0", j) + 1].decode("utf-16-le", errors="replace").rstrip("\0")
            check(value == VERSION, f"{key} {value!r}, project {VERSION}")

    manifest = subprocess.run(["wrestool", "-x", "--raw", "--type=24", exe], capture_output=True).stdout.decode()
    check("true/pm" in manifest and "PerMonitorV2" in manifest, "the manifest declares no per-monitor DPI awareness")
    check("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in manifest, "the manifest's supported OS list lacks Windows 10")
    check(f'version="{VERSION}.0"' in manifest, "the manifest's assembly version is not the project's")


def main(argv):
    global VERSION
    kind, config, out, built, strip = argv
    VERSION = version_of(config)
    if not VERSION:
        sys.exit(f"FAIL no CPACK_PACKAGE_VERSION in {config}")
    {"linux": linux, "windows": windows}[kind](config, out, built, strip)
    for p in problems:
        print("FAIL", p)
    if problems:
        return 1
    print("the release packages are complete")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
