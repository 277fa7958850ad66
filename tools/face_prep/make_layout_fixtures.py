#!/usr/bin/python3
"""Makes the camera-layout fixtures of tests/face/prep_zoom_test.cpp.

One synthetic 64 x 48 picture (texture, colour bars and skin tones) is written
as a PNG by ffmpeg; ffmpeg then converts the PNG into every camera layout it
knows, and the layouts it lacks are byte shuffles of its output:

  code  layout      file              made by
   1    B8G8R8      picture.bgr24     ffmpeg -pix_fmt bgr24
   2    B5G6R5      picture.bgr565    ffmpeg -pix_fmt bgr565le
   4    YUV422      picture.yuyv      ffmpeg -pix_fmt yuyv422
   5    YUV420      picture.i420      ffmpeg -pix_fmt yuv420p
   6    R5G6B5      picture.rgb565    ffmpeg -pix_fmt rgb565le
   8    UYV422      picture.uyvy      ffmpeg -pix_fmt uyvy422
   9    P8YUV422    picture.p8yuv     picture.yuv422p regrouped into 16-byte blocks
  10    LPYUV420    picture.nv21      ffmpeg -pix_fmt nv21
  11    LPYIUV420   picture.nv12      ffmpeg -pix_fmt nv12
  13    PYUV422     picture.yuv422p   ffmpeg -pix_fmt yuv422p
  14    VYU422      picture.vyuy      picture.uyvy with bytes 0 and 2 of each group swapped
  15    YV12        picture.yv12      picture.i420 with its chroma planes swapped
  17    R8G8B8      picture.rgb24     ffmpeg -pix_fmt rgb24
  18    NEGUYV422   picture.neguyvy   picture.uyvy, every byte complemented
   3    (no name)   picture.yuyv_swapped  picture.yuyv with bytes 0 and 2 of each group swapped
  12    (no name)   picture.luma_reversed picture.gray with each 4-byte group reversed
  16    LPYIUV422   picture.nv16      picture.yuv422p with U and V interleaved (this
                                    ffmpeg's swscale neither reads nor writes nv16)
  21    B8G8R8A8    picture.bgra      ffmpeg -pix_fmt bgra

References:
  picture.gray        ffmpeg's Y plane of the YUV conversions (extractplanes=y)
  ref_rgb24.yuv444p   BT.601 full-range Y, U, V planes of picture.rgb24 (ffmpeg)
  ref_rgb565.yuv444p  the same of the 5-6-5 fields shifted back by 3, 2, 3 bits
  ref_bgr565.yuv444p  (R5G6B5 and B5G6R5 respectively), not of the PNG

Run from anywhere: /usr/bin/python3 tools/face_prep/make_layout_fixtures.py
(needs numpy and ffmpeg); it rewrites tests/face/fixtures/prep/.
"""
import os
import subprocess
import sys

import numpy as np

W, H = 64, 48
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', '..', 'tests', 'face', 'fixtures', 'prep')
SWS = ['-sws_flags', 'accurate_rnd+bitexact+full_chroma_int']


def picture():
    y, x = np.mgrid[0:H, 0:W]
    rgb = np.zeros((H, W, 3), np.uint8)
    rgb[..., 0] = (x * 4 + y * 3) & 255
    rgb[..., 1] = (x * x + 5 * y) & 255
    rgb[..., 2] = (255 - x * 3 + (y * y) // 3) & 255
    bars = [(255, 255, 255), (0, 0, 0), (128, 128, 128), (255, 0, 0), (0, 255, 0),
            (0, 0, 255), (0, 255, 255), (224, 172, 140), (198, 134, 66), (141, 85, 36)]
    for i, c in enumerate(bars):  # a band of 6-pixel colour bars on rows 20..27
        rgb[20:28, 2 + i * 6:8 + i * 6] = c
    return rgb


def ffmpeg(args):
    subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-y'] + args, check=True)


def convert(src, src_fmt, dst, dst_fmt, extra=()):
    ffmpeg(['-f', 'rawvideo', '-pix_fmt', src_fmt, '-s', f'{W}x{H}', '-i', src] + SWS +
           list(extra) + ['-f', 'rawvideo', '-pix_fmt', dst_fmt, dst])


def from_png(png, dst, dst_fmt):
    ffmpeg(['-i', png] + SWS + ['-f', 'rawvideo', '-pix_fmt', dst_fmt, dst])


def read(name):
    with open(os.path.join(OUT, name), 'rb') as f:
        return np.frombuffer(f.read(), np.uint8)


def write(name, data):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(np.ascontiguousarray(data, np.uint8).tobytes())


# The ffmpeg outputs the byte shuffles start from (file extensions).
FFMPEG_SOURCES = ('uyvy', 'yuyv', 'i420', 'yuv422p', 'gray')


def shuffled_layouts(src, w, h):
    """The layouts ffmpeg lacks, as byte shuffles of its outputs for one
    w x h picture (w a multiple of 8, h even): `src` maps each extension of
    FFMPEG_SOURCES to ffmpeg's flat uint8 output; returns extension -> flat
    uint8 array."""
    uyvy = src['uyvy'].reshape(-1, 4)
    i420, p422 = src['i420'], src['yuv422p']
    ysz, csz = w * h, (w // 2) * (h // 2)
    y = p422[:ysz].reshape(h, w // 8, 8)
    u = p422[ysz:ysz + ysz // 2].reshape(h, w // 8, 4)
    v = p422[ysz + ysz // 2:].reshape(h, w // 8, 4)
    pairs = np.stack([p422[ysz:ysz + ysz // 2], p422[ysz + ysz // 2:]], axis=1)
    out = {
        'vyuy': uyvy[:, [2, 1, 0, 3]],
        'neguyvy': 255 - uyvy,
        'yuyv_swapped': src['yuyv'].reshape(-1, 4)[:, [2, 1, 0, 3]],
        'yv12': np.concatenate([i420[:ysz], i420[ysz + csz:], i420[ysz:ysz + csz]]),
        'p8yuv': np.concatenate([y, u, v], axis=2),
        'nv16': np.concatenate([p422[:ysz], pairs.reshape(-1)]),
        'luma_reversed': src['gray'].reshape(-1, 4)[:, ::-1],
    }
    return {k: np.ascontiguousarray(a, np.uint8).reshape(-1) for k, a in out.items()}


def full_range_ref(rgb24_path, dst):
    convert(rgb24_path, 'rgb24', dst, 'yuv444p',
            ['-vf', 'scale=out_color_matrix=bt601:out_range=full'])


def main():
    os.makedirs(OUT, exist_ok=True)
    p = lambda n: os.path.join(OUT, n)
    write('source.rgb', picture())
    ffmpeg(['-f', 'rawvideo', '-pix_fmt', 'rgb24', '-s', f'{W}x{H}', '-i', p('source.rgb'),
            p('picture.png')])
    os.remove(p('source.rgb'))
    for name, fmt in [('picture.bgr24', 'bgr24'), ('picture.rgb24', 'rgb24'),
                      ('picture.bgra', 'bgra'), ('picture.bgr565', 'bgr565le'),
                      ('picture.rgb565', 'rgb565le'), ('picture.yuyv', 'yuyv422'),
                      ('picture.uyvy', 'uyvy422'), ('picture.i420', 'yuv420p'),
                      ('picture.nv12', 'nv12'), ('picture.nv21', 'nv21'),
                      ('picture.yuv422p', 'yuv422p')]:
        from_png(p('picture.png'), p(name), fmt)
    # ffmpeg's own Y plane of its 4:2:0 conversion (a plane copy, no range change).
    ffmpeg(['-f', 'rawvideo', '-pix_fmt', 'yuv420p', '-s', f'{W}x{H}', '-i', p('picture.i420'),
            '-vf', 'extractplanes=y', '-f', 'rawvideo', '-pix_fmt', 'gray', p('picture.gray')])

    for name, data in shuffled_layouts({k: read('picture.' + k) for k in FFMPEG_SOURCES},
                                       W, H).items():
        write('picture.' + name, data)
    # The Y planes of all YUV conversions must be ffmpeg's grey plane.
    gray = read('picture.gray')
    ysz, csz = W * H, (W // 2) * (H // 2)
    i420, p422 = read('picture.i420'), read('picture.yuv422p')
    for name in ['picture.i420', 'picture.nv12', 'picture.nv21', 'picture.yuv422p', 'picture.nv16']:
        assert (read(name)[:ysz] == gray).all(), name
    assert (read('picture.yuyv')[0::2] == gray).all()
    assert (read('picture.uyvy')[1::2] == gray).all()
    # ...and every 4:2:0 (4:2:2) layout carries the chroma of picture.i420
    # (picture.yuv422p), which the test uses as its chroma reference.
    u420, v420 = i420[ysz:ysz + csz], i420[ysz + csz:]
    for name, uo, vo in [('picture.nv12', 0, 1), ('picture.nv21', 1, 0)]:
        pairs = read(name)[ysz:]
        assert (pairs[uo::2] == u420).all() and (pairs[vo::2] == v420).all(), name
    u422, v422 = p422[ysz:ysz + ysz // 2], p422[ysz + ysz // 2:]
    for name, uo, vo in [('picture.yuyv', 1, 3), ('picture.uyvy', 0, 2)]:
        packed = read(name)
        assert (packed[uo::4] == u422).all() and (packed[vo::4] == v422).all(), name

    full_range_ref(p('picture.rgb24'), p('ref_rgb24.yuv444p'))
    for name, red_high in [('rgb565', True), ('bgr565', False)]:
        w = read('picture.' + name).view('<u2').reshape(H, W).astype(np.int32)
        hi, mid, lo = (w >> 8) & 248, (w >> 3) & 252, (w << 3) & 248
        rgb = np.stack([hi, mid, lo] if red_high else [lo, mid, hi], axis=2)
        write('shifted.rgb', rgb)
        full_range_ref(p('shifted.rgb'), p(f'ref_{name}.yuv444p'))
        os.remove(p('shifted.rgb'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
