#!/usr/bin/env python3
"""Writes the user's documentation of the program from the README's section on the demo: the
manual page vellux.6 (Linux) and README.txt (the Windows release). The description, the keys and the
places of the files are read from README.md's "The demo" section, its paragraph and its two tables,
so the three texts say the same; what only a manual page says (synopsis, environment, exit status)
is written here.

Usage: manual.py README.md VERSION DATE OUTDIR     writes OUTDIR/vellux.6 and OUTDIR/README.txt"""
import os
import re
import sys


class ReadmeError(Exception):
    pass


def demo_section(readme):
    m = re.search(r"^## The demo\n(.*?)(?=^## )", readme, re.S | re.M)
    if not m:
        raise ReadmeError('README.md has no "## The demo" section')
    return m.group(1)


def tables(section):
    """The section's tables, each a list of rows of cells (header and rule left out)."""
    found, current = [], None
    for line in section.splitlines():
        if line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if current is None:
                current = []
                found.append(current)
                continue  # the header
            if all(re.fullmatch(r":?-+:?", c) for c in cells):
                continue
            current.append(cells)
        else:
            current = None
    return found


def read(readme_text):
    section = demo_section(readme_text)
    intro = section.strip().split("\n\n")[0].replace("\n", " ")
    found = tables(section)
    if len(found) < 2:
        raise ReadmeError('the "The demo" section has not its two tables (keys, files)')
    keys, files = found[0], found[1]
    if not keys or any(len(r) != 2 for r in keys):
        raise ReadmeError("the key table's rows are not key | does")
    if not files or any(len(r) != 3 for r in files):
        raise ReadmeError("the files table's rows are not what | Linux | Windows")
    return intro, keys, files


# ---- The manual page ---------------------------------------------------------------------------

def roff(text):
    """Markdown's inline text as roff: `code` in bold, backslashes and hyphens escaped."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    text = re.sub(r"`([^`]*)`", r"\\fB\1\\fR", text)
    return text


def manpage(version, date, intro, keys, files):
    out = [
        f'.TH VELLUX 6 "{date}" "vellux {version}" "Games"',
        ".SH NAME",
        "vellux \\- two white squares bouncing over black, drawn through DirectX 7",
        ".SH SYNOPSIS",
        ".B vellux",
        ".SH DESCRIPTION",
        roff(intro),
        ".PP",
        "On Linux the program runs on its own stand-in for the Win32, DirectDraw 7 and Direct3D 7",
        "interfaces: a software rasterizer whose windows show through SDL2 (X11 or Wayland).",
        "It takes no command line options and reads no configuration file.",
        ".SH KEYS",
    ]
    for key, does in keys:
        out += [".TP", f"\\fB{roff(key)}\\fR", roff(does)]
    out.append(".SH FILES")
    for what, linux, _ in files:
        out += [".TP", roff(linux), roff(what)]
    out += [
        ".PP",
        "The registry file caches the device's name and its display modes; delete it to make the",
        "next start probe the device again.",
        ".SH ENVIRONMENT",
        ".TP",
        ".B VX_HOST",
        "Where the windows show. Unset or",
        ".BR sdl :",
        "on the display",
        ".B DISPLAY",
        "(or",
        ".BR WAYLAND_DISPLAY )",
        "names, through SDL2, with or without a window manager.",
        ".BR headless :",
        "on a virtual 1024 x 768 desktop that nobody sees.",
        "Without a usable display, or with a value it does not know, the program says so in one",
        "line on standard error and ends with status 1; it never falls back to the headless host by",
        "itself.",
        ".TP",
        ".B XDG_CONFIG_HOME",
        "The folder of the registry file (default",
        ".IR ~/.config ).",
        ".SH SIGNALS",
        "On a display,",
        ".BR SIGINT ,",
        ".B SIGTERM",
        "and",
        ".B SIGHUP",
        "close the window as its close button does: the program ends with status 0, its files",
        "written whole.",
        ".SH EXIT STATUS",
        ".TP",
        ".B 0",
        "The program ended through Esc, its window's closing or one of the signals above.",
        ".TP",
        ".B 1",
        "No usable display, or",
        ".B VX_HOST",
        "names no host (a line on standard error says which); or the window or the DirectX device",
        "could not be set up (a message box says so).",
        ".TP",
        ".B 3",
        "A check of the program's own failed (a box captioned \\(lqAssertion failed\\(rq says which).",
        ".TP",
        ".B 101",
        "A log file could not be written (the message is on standard error).",
    ]
    return "\n".join(out) + "\n"


# ---- README.txt of the Windows release -----------------------------------------------------------

def plain(text):
    return re.sub(r"`([^`]*)`", r"\1", text)


def wrap(text, indent, width=78):
    words, lines, line = plain(text).split(), [], ""
    for w in words:
        if line and len(indent) + len(line) + 1 + len(w) > width:
            lines.append(indent + line)
            line = w
        else:
            line = f"{line} {w}" if line else w
    if line:
        lines.append(indent + line)
    return lines


def readme_txt(version, intro, keys, files):
    out = [f"Vellux {version}", "", *wrap(intro, ""), "", "Keys", ""]
    width = max(len(plain(k)) for k, _ in keys) + 2
    for key, does in keys:
        body = wrap(does, " " * (2 + width))
        out.append("  " + plain(key).ljust(width) + body[0].lstrip())
        out += body[1:]
    out += ["", "Files", ""]
    for what, _, windows in files:
        out += wrap(what + ":", "  ") + wrap(windows, "      ")
    out += ["", *wrap("The program takes no command line and no configuration file. LICENSE.txt is "
                      "its licence; licenses\\ holds those of the libraries linked into vellux.exe.", "")]
    return "\r\n".join(out) + "\r\n"


def main(argv):
    readme, version, date, out = argv
    try:
        intro, keys, files = read(open(readme, encoding="utf-8").read())
    except ReadmeError as e:
        print(f"manual.py: {e}", file=sys.stderr)
        return 1
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "vellux.6"), "w", encoding="utf-8") as f:
        f.write(manpage(version, date, intro, keys, files))
    with open(os.path.join(out, "README.txt"), "w", encoding="utf-8", newline="") as f:
        f.write(readme_txt(version, intro, keys, files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
