#!/usr/bin/python3
"""Train / validation / held-out splits of the face, smile and eye data,
decided by the first byte of the SHA-256 of each sample's group key, so no
list is kept: byte < 180 train (70.3 %), < 218 validation (14.8 %), else
held out (14.8 %).

Group keys keep what must stay together on one side:
    caltech            "caltech:" + source_photo
    lfw-expressions    "lfw:" + identity        (shared with CEW open eyes,
    cew open           "lfw:" + group            whose group is the LFW person)
    cew closed         "cew-closed:" + group    (the source photo)
    genki4k            "genki:" + genki_index
    scenes             "scene:" + path under scenes/
yale, orl and voc9's testing split are held out whole.

    split_of(key) -> "train" | "validation" | "heldout"
    rows(data_dir, set_name) -> [(row dict, split)]

Run as a program (data folder as argument, default ../shared/data) to
print each set's counts per split.
"""
import csv
import hashlib
import os
import sys

TRAIN_BELOW = 180
VALIDATION_BELOW = 218
HELD_OUT_WHOLE = ("yale", "orl", "voc9")


def split_of(key):
    b = hashlib.sha256(key.encode("utf-8")).digest()[0]
    if b < TRAIN_BELOW:
        return "train"
    if b < VALIDATION_BELOW:
        return "validation"
    return "heldout"


def _tsv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def _cew_key(r):
    return ("lfw:" if r["state"] == "open" else "cew-closed:") + r["group"]


SETS = {
    "caltech": ("faces/caltech/index.tsv", lambda r: "caltech:" + r["source_photo"]),
    "lfw-expressions": ("faces/lfw-expressions/labels.tsv", lambda r: "lfw:" + r["identity"]),
    "genki4k": ("faces/genki4k/labels.tsv", lambda r: "genki:" + r["genki_index"]),
    "cew": ("eyes/cew/labels.tsv", _cew_key),
}


def rows(data_dir, name):
    if name == "scenes":
        out = []
        for sub in ("nonface", "urban100"):
            for f in sorted(os.listdir(os.path.join(data_dir, "scenes", sub))):
                if f.endswith(".jpg"):
                    rel = sub + "/" + f
                    out.append(({"file": rel}, split_of("scene:" + rel)))
        return out
    path, key = SETS[name]
    return [(r, split_of(key(r))) for r in _tsv(os.path.join(data_dir, path))]


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "data")
    for name in list(SETS) + ["scenes"]:
        counts = {"train": 0, "validation": 0, "heldout": 0}
        for _, s in rows(data, name):
            counts[s] += 1
        print("%-16s train %5d  validation %5d  held out %5d"
              % (name, counts["train"], counts["validation"], counts["heldout"]))


if __name__ == "__main__":
    main()
