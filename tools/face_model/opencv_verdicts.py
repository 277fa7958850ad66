"""OpenCV's verdict on single 20x20 windows: the stage at which
haarcascade_frontalface_alt.xml rejects each window, found with OpenCV
itself by running copies of the cascade cut to 1..N stages
(detectMultiScale on the window alone, minSize = maxSize = 20x20, no
grouping). Returns N for a window that passes every stage, else the
index of the first failing stage (0..N-1), as the engine's classifier
reports -index."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import haar_xml  # noqa: E402


class OpenCVCascades:
    def __init__(self, xml=haar_xml.DEFAULT_CASCADE, stages=None):
        import cv2
        self.cv2 = cv2
        n = len(haar_xml.load(xml).stages) if stages is None else stages
        self.count = n
        self.tmp = tempfile.TemporaryDirectory()
        self.cuts = []
        for k in range(1, n + 1):
            p = os.path.join(self.tmp.name, "cut%02d.xml" % k)
            haar_xml.write_truncated(xml, p, k)
            c = cv2.CascadeClassifier(p)
            assert not c.empty()
            self.cuts.append(c)

    def passes(self, k, window):
        """True when the window passes the first k stages (k >= 1)."""
        r = self.cuts[k - 1].detectMultiScale(window, scaleFactor=1.1, minNeighbors=0,
                                              minSize=(20, 20), maxSize=(20, 20))
        return len(r) > 0

    def stage(self, window):
        """First failing stage, or self.count when all pass (binary search:
        passing k stages implies passing every shorter cut)."""
        if not self.passes(1, window):
            return 0
        lo, hi = 1, self.count          # passes lo stages; the answer lies in lo..hi
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if self.passes(mid, window):
                lo = mid
            else:
                hi = mid - 1
        return lo if lo < self.count else self.count
