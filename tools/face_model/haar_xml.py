"""Reading OpenCV's stump-based Haar cascades (the XML "opencv-cascade-classifier"
format) into plain Python records, and writing truncated copies of them.

Only what the face-model converter and its checks need: stages of depth-one
trees (stumps) over upright Haar features of two or three weighted rectangles.
"""
import copy
import xml.etree.ElementTree as ET

DEFAULT_CASCADE = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml"


class Stump:
    __slots__ = ("feature", "threshold", "left", "right")

    def __init__(self, feature, threshold, left, right):
        self.feature = feature      # index into Cascade.features
        self.threshold = threshold  # value < threshold -> left, else right
        self.left = left
        self.right = right


class Stage:
    __slots__ = ("threshold", "stumps")

    def __init__(self, threshold, stumps):
        self.threshold = threshold  # the stage passes when the leaf sum >= threshold
        self.stumps = stumps


class Cascade:
    def __init__(self, width, height, stages, features, notice):
        self.width = width
        self.height = height
        self.stages = stages
        self.features = features    # list of [(x, y, w, h, weight), ...]
        self.notice = notice        # the licence comment at the top of the file


def _leading_comment(path):
    text = open(path, encoding="utf-8").read()
    start = text.find("<!--")
    end = text.find("-->", start)
    if start < 0 or end < 0:
        raise ValueError("%s carries no licence comment" % path)
    return text[start + 4:end].strip("\n")


def load(path=DEFAULT_CASCADE):
    root = ET.parse(path).getroot()
    c = root.find("cascade")
    if c is None or c.findtext("stageType").strip() != "BOOST" or \
            c.findtext("featureType").strip() != "HAAR":
        raise ValueError("%s is not a boosted Haar cascade" % path)
    width = int(c.findtext("width"))
    height = int(c.findtext("height"))
    features = []
    for f in c.find("features"):
        if f.find("tilted") is not None and f.findtext("tilted").strip() not in ("", "0"):
            raise ValueError("tilted features are not supported")
        rects = []
        for r in f.find("rects"):
            p = r.text.split()
            rects.append((int(p[0]), int(p[1]), int(p[2]), int(p[3]), float(p[4])))
        features.append(rects)
    stages = []
    for s in c.find("stages"):
        stumps = []
        for w in s.find("weakClassifiers"):
            nodes = w.findtext("internalNodes").split()
            leaves = [float(v) for v in w.findtext("leafValues").split()]
            if len(nodes) != 4 or nodes[0] != "0" or nodes[1] != "-1" or len(leaves) != 2:
                raise ValueError("only stumps (depth-one trees) are supported")
            stumps.append(Stump(int(nodes[2]), float(nodes[3]), leaves[0], leaves[1]))
        stages.append(Stage(float(s.findtext("stageThreshold")), stumps))
    return Cascade(width, height, stages, features, _leading_comment(path))


def write_truncated(path, out_path, stage_count):
    """Writes a copy of the cascade at `path` that keeps its first
    `stage_count` stages (OpenCV then rejects at the first missing stage's
    place no window: a window passing all kept stages is a detection)."""
    tree = ET.parse(path)
    c = tree.getroot().find("cascade")
    stages = c.find("stages")
    for s in list(stages)[stage_count:]:
        stages.remove(s)
    c.find("stageNum").text = str(stage_count)
    tree.write(out_path, xml_declaration=True, encoding="utf-8")
