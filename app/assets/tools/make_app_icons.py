#!/usr/bin/env python3
"""Remakes the application's raster icons from its vector icon.

The one drawing is linux/icons/hicolor/scalable/apps/trelvane.svg. From it this script makes:
  app/assets/app_icon128.png              the application's icon inside the window
  app/assets/app_icon.ico                 the tray icon, 16, 24, 32, 48 and 64 px
  linux/icons/hicolor/NxN/apps/trelvane.png   the desktop entry's icon, 48, 128 and 256 px

The drawing is rendered by a small Qt program (built here from the source below with g++ and
pkg-config, as the screens render their icons); the PNG and ICO files are written by this script
with the standard library only, so the output is the same byte for byte on every machine that
renders the same pixels.

Run from anywhere: python3 app/assets/tools/make_app_icons.py
"""

import os
import shlex
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
SOURCE = os.path.join(ROOT, "linux", "icons", "hicolor", "scalable", "apps", "trelvane.svg")
APP_PNG = os.path.join(ROOT, "app", "assets", "app_icon128.png")
TRAY_ICO = os.path.join(ROOT, "app", "assets", "app_icon.ico")
TRAY_SIZES = [16, 24, 32, 48, 64]
DESKTOP_SIZES = [48, 128, 256]

# Writes, for each size given, width*height*4 bytes of non-premultiplied RGBA, rows top down.
RENDERER = r"""
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < size; ++y) {
            std::fwrite(rgba.constScanLine(y), 1, size_t(size) * 4, stdout);
        }
    }
    return 0;
}
"""


def render(sizes):
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "render.cpp")
        program = os.path.join(work, "render")
        with open(source, "w") as f:
            f.write(RENDERER)
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Gui", "Qt6Svg"],
                               check=True, capture_output=True, text=True).stdout
        subprocess.run(["g++", "-std=c++17", "-fPIC", "-O1", source, "-o", program]
                       + shlex.split(flags), check=True)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        out = subprocess.run([program, SOURCE] + [str(s) for s in sizes], check=True,
                             capture_output=True, env=env).stdout
    images, offset = {}, 0
    for size in sizes:
        length = size * size * 4
        images[size] = out[offset:offset + length]
        offset += length
    if offset != len(out):
        sys.exit("the renderer's output has an unexpected length")
    return images


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[y * stride:(y + 1) * stride] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib(size, rgba):
    """One ICO image: a 32-bit bottom-up bitmap followed by its 1-bit transparency mask."""
    stride = size * 4
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for y in reversed(range(size)):
        row = rgba[y * stride:(y + 1) * stride]
        bits = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = row[x * 4:x * 4 + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def ico(images):
    entries = [(size, dib(size, images[size])) for size in sorted(images)]
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        side = size % 256  # 0 stands for 256
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in entries)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print(os.path.relpath(path, ROOT))


def main():
    images = render(sorted(set(TRAY_SIZES + DESKTOP_SIZES + [128])))
    write(APP_PNG, png(128, images[128]))
    write(TRAY_ICO, ico({size: images[size] for size in TRAY_SIZES}))
    for size in DESKTOP_SIZES:
        path = os.path.join(ROOT, "linux", "icons", "hicolor", f"{size}x{size}", "apps",
                            "trelvane.png")
        write(path, png(size, images[size]))


if __name__ == "__main__":
    main()
