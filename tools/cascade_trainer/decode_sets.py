#!/usr/bin/python3
"""Decodes the smile and eye training sets into plain stacks the sample
extractor (blob_extract) reads, with each tile's label and split:

    genki64.ppm   GENKI-4K tiles, 64 x 64 colour, stacked (P6)
    genki.tsv     tile genki_index smile split
    lfw64.pgm     lfw-expressions tiles, 64 x 64 grey, stacked (P5)
    lfw.tsv       tile identity expression split cew_open
    cew.tsv       tile state eye split
    yale.pgm      the Yale photos, 320 x 243 grey, stacked (P5; all held out)
    yale.tsv      tile subject condition

Splits come from splits.py (SHA-256 of the group key). cew_open is 1 for
the lfw-expressions faces that have CEW open-eye patches: the only faces
known to be open-eyed. A held-out GENKI tile that nearly repeats a
training tile (normalised 16 x 16 thumbnails correlating above 0.95) gets
the split "duplicate" and is used nowhere.

    /usr/bin/python3 tools/cascade_trainer/decode_sets.py DATA_DIR OUT_DIR
"""
import io
import os
import sys
import tarfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import splits  # noqa: E402

DUPLICATE_CORRELATION = 0.95


def thumb(grey):
    t = np.asarray(Image.fromarray(grey).resize((16, 16), Image.BILINEAR), np.float64).ravel()
    t -= t.mean()
    n = np.linalg.norm(t)
    return t / n if n > 0 else t


def write_stack(path, tiles, colour):
    h, w = tiles[0].shape[:2]
    with open(path, "wb") as f:
        f.write(b"%s\n%d %d\n255\n" % (b"P6" if colour else b"P5", w, h * len(tiles)))
        for t in tiles:
            f.write(np.ascontiguousarray(t, np.uint8).tobytes())


def genki(data, out):
    rows = splits.rows(data, "genki4k")
    tiles, greys = [], []
    with tarfile.open(os.path.join(data, "faces/genki4k/genki4k.tar")) as tar:
        for r, _ in rows:
            img = Image.open(io.BytesIO(tar.extractfile(r["file"]).read())).convert("RGB")
            tiles.append(np.asarray(img))
            greys.append(np.asarray(img.convert("L")))
    thumbs = np.array([thumb(g) for g in greys])
    train = np.array([s == "train" for _, s in rows])
    labels = []
    dups = 0
    for k, (r, s) in enumerate(rows):
        if s == "heldout" and (thumbs[train] @ thumbs[k]).max() > DUPLICATE_CORRELATION:
            s = "duplicate"
            dups += 1
        labels.append("%d\t%s\t%s\t%s" % (k, r["genki_index"], r["smile"], s))
    write_stack(os.path.join(out, "genki64.ppm"), tiles, True)
    with open(os.path.join(out, "genki.tsv"), "w") as f:
        f.write("tile\tgenki_index\tsmile\tsplit\n" + "\n".join(labels) + "\n")
    print("genki4k: %d tiles, %d held-out near-duplicates of training tiles" % (len(rows), dups))


def lfw(data, out):
    rows = splits.rows(data, "lfw-expressions")
    atlas = np.asarray(Image.open(os.path.join(data, "faces/lfw-expressions/lfw64.jpg")).convert("L"))
    open_faces = set(r["face"] + ".jpg" for r, _ in splits.rows(data, "cew") if r["state"] == "open")
    tiles, labels = [], []
    for r, s in rows:
        k = int(r["tile"])
        tiles.append(atlas[64 * (k // 100):64 * (k // 100) + 64, 64 * (k % 100):64 * (k % 100) + 64])
        labels.append("%d\t%s\t%s\t%s\t%d" % (k, r["identity"], r["expression"], s,
                                            1 if r["image"] in open_faces else 0))
    write_stack(os.path.join(out, "lfw64.pgm"), tiles, False)
    with open(os.path.join(out, "lfw.tsv"), "w") as f:
        f.write("tile\tidentity\texpression\tsplit\tcew_open\n" + "\n".join(labels) + "\n")
    print("lfw-expressions: %d tiles, %d with CEW open eyes"
          % (len(rows), sum(l.endswith("\t1") for l in labels)))


def cew(data, out):
    with open(os.path.join(out, "cew.tsv"), "w") as f:
        f.write("tile\tstate\teye\tsplit\n")
        for r, s in splits.rows(data, "cew"):
            f.write("%s\t%s\t%s\t%s\n" % (r["tile"], r["state"], r["eye"], s))


def yale(data, out):
    rows = [l.rstrip("\n").split("\t") for l in open(os.path.join(data, "faces/yale/labels.tsv"))][1:]
    tiles = [np.asarray(Image.open(os.path.join(data, "faces/yale", r[0])).convert("L")) for r in rows]
    write_stack(os.path.join(out, "yale.pgm"), tiles, False)
    with open(os.path.join(out, "yale.tsv"), "w") as f:
        f.write("tile\tsubject\tcondition\n")
        for k, r in enumerate(rows):
            f.write("%d\t%s\t%s\n" % (k, r[1], r[2]))


def main():
    data, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    genki(data, out)
    lfw(data, out)
    cew(data, out)
    yale(data, out)


if __name__ == "__main__":
    main()
