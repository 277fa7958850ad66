#!/usr/bin/python3
"""Dumps the frames of GIF files as giflib's DGifSlurp reads them.

Usage: gif_dump.py <file.gif> <file.dump> [<file.expect>]
       gif_dump.py --all <folder> <output folder>   (every *.gif, as <name>.dump)
       gif_dump.py --check <folder>   (every <name>.gif that has a <name>.expect)

The dump is text: "screen W H", "loop N" when a NETSCAPE2.0 block gives a
loop count, then per frame "frame LEFT TOP WIDTH HEIGHT
INTERLACE DELAY DISPOSAL TRANSPARENCY INDEX COLOURS", the colour map that
applies (R G B per entry, local or global) and WIDTH x HEIGHT indices in row
order. With a third argument the dump must equal that file (exit status 1
when it does not). giflib is a host library: this runs on the host, also
beside the ARM test run, which reads its dumps.
"""
import ctypes
import sys

GifWord = ctypes.c_int


class GifColorType(ctypes.Structure):
    _fields_ = [("Red", ctypes.c_ubyte), ("Green", ctypes.c_ubyte), ("Blue", ctypes.c_ubyte)]


class ColorMapObject(ctypes.Structure):
    _fields_ = [("ColorCount", ctypes.c_int), ("BitsPerPixel", ctypes.c_int),
                ("SortFlag", ctypes.c_bool), ("Colors", ctypes.POINTER(GifColorType))]


class GifImageDesc(ctypes.Structure):
    _fields_ = [("Left", GifWord), ("Top", GifWord), ("Width", GifWord), ("Height", GifWord),
                ("Interlace", ctypes.c_bool), ("ColorMap", ctypes.POINTER(ColorMapObject))]


class ExtensionBlock(ctypes.Structure):
    _fields_ = [("ByteCount", ctypes.c_int), ("Bytes", ctypes.POINTER(ctypes.c_ubyte)),
                ("Function", ctypes.c_int)]


class SavedImage(ctypes.Structure):
    _fields_ = [("ImageDesc", GifImageDesc), ("RasterBits", ctypes.POINTER(ctypes.c_ubyte)),
                ("ExtensionBlockCount", ctypes.c_int),
                ("ExtensionBlocks", ctypes.POINTER(ExtensionBlock))]


class GifFileType(ctypes.Structure):
    _fields_ = [("SWidth", GifWord), ("SHeight", GifWord), ("SColorResolution", GifWord),
                ("SBackGroundColor", GifWord), ("AspectByte", ctypes.c_ubyte),
                ("SColorMap", ctypes.POINTER(ColorMapObject)), ("ImageCount", ctypes.c_int),
                ("Image", GifImageDesc), ("SavedImages", ctypes.POINTER(SavedImage)),
                ("ExtensionBlockCount", ctypes.c_int),
                ("ExtensionBlocks", ctypes.POINTER(ExtensionBlock)), ("Error", ctypes.c_int),
                ("UserData", ctypes.c_void_p), ("Private", ctypes.c_void_p)]


def load_giflib():
    lib = ctypes.CDLL("libgif.so.7")
    lib.DGifOpenFileName.restype = ctypes.POINTER(GifFileType)
    lib.DGifOpenFileName.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    lib.DGifSlurp.argtypes = [ctypes.POINTER(GifFileType)]
    lib.DGifCloseFile.argtypes = [ctypes.POINTER(GifFileType), ctypes.POINTER(ctypes.c_int)]
    return lib


def dump(path):
    lib = load_giflib()
    err = ctypes.c_int(0)
    gif = lib.DGifOpenFileName(path.encode(), ctypes.byref(err))
    if not gif:
        raise SystemExit("%s: giflib cannot open it (error %d)" % (path, err.value))
    if lib.DGifSlurp(gif) != 1:
        raise SystemExit("%s: DGifSlurp failed (error %d)" % (path, gif.contents.Error))
    g = gif.contents
    lines = ["screen %d %d" % (g.SWidth, g.SHeight)]
    loops = []
    for i in range(g.ImageCount):
        im = g.SavedImages[i]
        for k in range(im.ExtensionBlockCount - 1):
            e, nxt = im.ExtensionBlocks[k], im.ExtensionBlocks[k + 1]
            if (e.Function == 0xFF and e.ByteCount == 11 and bytes(e.Bytes[:11]) == b"NETSCAPE2.0"
                    and nxt.ByteCount >= 3):
                loops.append(nxt.Bytes[1] | (nxt.Bytes[2] << 8))
        d = im.ImageDesc
        delay = disposal = transparency = index = 0
        for k in range(im.ExtensionBlockCount):
            e = im.ExtensionBlocks[k]
            if e.Function == 0xF9 and e.ByteCount >= 4:
                b = e.Bytes
                disposal, transparency = (b[0] >> 2) & 7, b[0] & 1
                delay, index = b[1] | (b[2] << 8), b[3]
        cmap = d.ColorMap if d.ColorMap else g.SColorMap
        colours = []
        if cmap:
            m = cmap.contents
            for k in range(m.ColorCount):
                c = m.Colors[k]
                colours += [c.Red, c.Green, c.Blue]
        lines.append("frame %d %d %d %d %d %d %d %d %d %d" % (
            d.Left, d.Top, d.Width, d.Height, int(d.Interlace), delay, disposal, transparency,
            index, len(colours) // 3))
        lines.append(" ".join(map(str, colours)))
        n = d.Width * d.Height
        lines.append(" ".join(str(im.RasterBits[k]) for k in range(n)))
    lib.DGifCloseFile(gif, ctypes.byref(err))
    if loops:
        lines.insert(1, "loop %d" % loops[0])
    return "\n".join(lines) + "\n"


def main():
    import glob
    import os
    if len(sys.argv) == 4 and sys.argv[1] == "--all":
        os.makedirs(sys.argv[3], exist_ok=True)
        for path in sorted(glob.glob(os.path.join(sys.argv[2], "*.gif"))):
            name = os.path.splitext(os.path.basename(path))[0]
            with open(os.path.join(sys.argv[3], name + ".dump"), "w") as f:
                f.write(dump(path))
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        checked, bad = 0, 0
        for expect in sorted(glob.glob(os.path.join(sys.argv[2], "*.expect"))):
            path = expect[:-len(".expect")] + ".gif"
            with open(expect) as f:
                if f.read() != dump(path):
                    print("%s: giflib reads other frames than the encoder wrote" % path)
                    bad += 1
            checked += 1
        print("%d encoded files checked against giflib, %d differ" % (checked, bad))
        sys.exit(1 if bad or not checked else 0)
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    text = dump(sys.argv[1])
    with open(sys.argv[2], "w") as f:
        f.write(text)
    if len(sys.argv) == 4:
        with open(sys.argv[3]) as f:
            expected = f.read()
        if expected != text:
            print("%s: giflib reads other frames than the encoder wrote (%s)"
                  % (sys.argv[1], sys.argv[3]))
            sys.exit(1)


if __name__ == "__main__":
    main()
