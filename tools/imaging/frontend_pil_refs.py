#!/usr/bin/python3
"""Host step of tests/imaging/codec_frontend_test.cpp: the R, G, B pixels
of a few JPEG fixtures of the codec tests as Pillow reads them (libjpeg's
fancy, triangle-filtered chroma upsampling) and as `djpeg -nosmooth -dct
int` reads them (chroma repeated, as the library's converter does), for the
decoder front end's B,G,R rows to be held against on any target.

Run: /usr/bin/python3 tools/imaging/frontend_pil_refs.py <out dir>
Writes <out dir>/<fixture>.pil.rgb and <fixture>.nosmooth.rgb (rows of
width x 3 bytes, no padding) and <out dir>/manifest.txt with lines
"<fixture> <width> <height>"; for the first frame of two GIF fixtures
<out dir>/<fixture>.pil.rgb (the logical screen) and gif_manifest.txt.
"""
import io
import os
import subprocess
import sys

from PIL import Image

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
FIXTURES = ('s420_101x75.jpg', 's422h_101x75.jpg', 's444_101x75.jpg', 'prog_101x75.jpg', 'grey_101x75.jpg',
            'restart_101x75.jpg')
GIFS = ('gifbuild.gif', 'im_anim.gif')  # first frames without transparency, interlaced


def main(out):
    os.makedirs(out, exist_ok=True)
    lines = []
    for name in FIXTURES:
        path = os.path.join(ROOT, 'tests', 'codecs', 'fixtures', 'jpeg', name)
        with Image.open(path) as im:
            rgb = im.convert('RGB')
        ppm = subprocess.run(['djpeg', '-nosmooth', '-dct', 'int', '-ppm', path], check=True,
                             capture_output=True).stdout
        with Image.open(io.BytesIO(ppm)) as im:
            box = im.convert('RGB')
        for kind, pic in (('pil', rgb), ('nosmooth', box)):
            with open(os.path.join(out, '%s.%s.rgb' % (name, kind)), 'wb') as f:
                f.write(pic.tobytes())
        lines.append('%s %d %d' % (name, rgb.width, rgb.height))
    with open(os.path.join(out, 'manifest.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    lines = []
    for name in GIFS:
        with Image.open(os.path.join(ROOT, 'tests', 'codecs', 'fixtures', 'gif', name)) as im:
            rgb = im.convert('RGB')
        with open(os.path.join(out, name + '.pil.rgb'), 'wb') as f:
            f.write(rgb.tobytes())
        lines.append('%s %d %d' % (name, rgb.width, rgb.height))
    with open(os.path.join(out, 'gif_manifest.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main(sys.argv[1])
