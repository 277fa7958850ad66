#!/usr/bin/python3
"""Writes the committed seed inputs of the fuzz targets, fuzz/corpus/<target>/.

Each seed is a small input that reaches one branch of its target's parser the
fuzzer would otherwise have to find by chance: the INI line kinds and window
edges, UTF-8 sequences of every length with their malformed and overlong
forms, and face model tables whole, cut short and with single words edited
(the harness's two input forms), plug-in registries with malformed
categories among well-formed ones, and small JPEGs of every sampling with the
decoder-interface harness's view bytes, and a thin PNG that fills a box at a
huge scaled size for the fitted loads. Run from the repository root after the
built-in model changes:  /usr/bin/python3 tools/fuzz/make_seed_corpora.py
"""
import os
import shutil
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
OUT = os.path.join(ROOT, 'fuzz', 'corpus')


def ini_seeds():
    seeds = {}
    fixtures = os.path.join(ROOT, 'tests', 'platform', 'fixtures', 'ini')
    for name in sorted(os.listdir(fixtures)):
        if name.endswith('.ini'):
            with open(os.path.join(fixtures, name), 'rb') as f:
                seeds['fixture_' + name[:-4]] = f.read()
    seeds.update({
        'registry': b'[2164281344]\r\nMAIN_TYPE=16777216\r\nSUB_TYPE=2\r\nPRIORITY=7\r\npath=/lib/a.so\r\n'
                    b'[abc]\r\nMAIN_TYPE=1\r\n[4294967296]\r\nPRIORITY=1\r\n',
        'key_before_category': b'k=1\r\n[a]\r\nk=2\r\n',
        'duplicate_categories': b'[a]\r\nk=1\r\n[A]\r\nk=2\r\n[ a ]\r\nk=3\r\n',
        'cr_only_lines': b'[a]\rk=1\r[b]\rk=2\r',
        'no_line_end': b'[a]\r\nk=last',
        'unterminated_category': b'[a\r\nk=1\r\n[b]]\r\n[]\r\n=v\r\n',
        'spaces_and_tabs': b' [ a ] \r\n\t k \t=\t v \r\n',
        'empty_values': b'[a]\r\nk=\r\n=\r\n==\r\n',
        'nul_bytes': b'[a\x00b]\r\nk\x00=1\r\n',
        # 0x01 n stands for 9 * n letters in the harness: lines at the window.
        'window_edge_value': b'[a]\r\nk=\x01\xe3vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\r\n',
        'window_edge_category': b'[\x01\xe3vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv]\r\nk=1\r\n',
        'over_the_window': b'[a]\r\nk=\x01\xe4\r\n[b]\r\nk=1\r\n',
        'last_line_at_window': b'[a]\r\nk=\x01\xe3vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv',
    })
    return seeds


def registry_seeds():
    def category(name, main=16777216, sub=2, priority=b'7', path=b''):
        s = b'[' + name + b']\r\nMAIN_TYPE=%d\r\nSUB_TYPE=%d\r\n' % (main, sub)
        if priority is not None:
            s += b'PRIORITY=' + priority + b'\r\n'
        if path:
            s += b'path=' + path + b'\r\n'
        return s
    return {
        'two_components': category(b'2164281344') + category(b'7', 33554432, 3, b'1'),
        'malformed_between': category(b'1') + category(b'abc') + category(b'4294967296')
                             + category(b'2', priority=None) + category(b'3'),
        'long_name_between': category(b'1') + b'[' + b'9' * 40 + b']\r\nPRIORITY=1\r\n' + category(b'3'),
        'leading_zeros': category(b'007') + category(b'7') + category(b'0'),
        'registered_id': category(b'2147483651') + category(b'10'),
        'text_values': category(b'5', priority=b'high') + b'[6]\r\nMAIN_TYPE=-1\r\nSUB_TYPE=0x10\r\nPRIORITY=\r\n',
        'empty': b'',
    }


def utf8_seeds():
    return {
        'ascii': b'plain ascii',
        'two_three_four': 'é中😀'.encode('utf-8'),
        'limits': b'\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf',
        'overlong': b'\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf',
        'surrogates': b'\xed\xa0\x80\xed\xbf\xbf\xed\xa0\xbd\xed\xb8\x80',
        'beyond_max': b'\xf4\x90\x80\x80\xf5\x80\x80\x80\xf8\x88\x80\x80\x80\xff\xfe',
        'truncated': b'a\xe4\xb8',
        'lone_continuation': b'\x80\xbf a',
        'bom': b'\xef\xbb\xbfx',
    }


def face_model_seeds():
    with open(os.path.join(ROOT, 'face', 'data', 'afFaceModelTable.bin'), 'rb') as f:
        table = f.read()
    word = lambda i: struct.unpack_from('<I', table, 4 * i)[0]
    # The first three stages, as the harness's base table (stage count 3).
    pos = 4
    for _ in range(3):
        counts = [word(pos + 1 + t) for t in range(6)]
        pos += 8 + sum(c * (53 if t == 2 else 52) for t, c in enumerate(counts))
    base = bytearray(table[:4 * pos])
    base[4] = 3
    words = len(base) // 4

    def edits(*pairs):
        out = b'\x00'
        for at, value in pairs:
            out += struct.pack('<HI', at % words, value & 0xFFFFFFFF)
        return out

    return {
        'base_unedited': b'\x00',
        'edit_stage_count': edits((1, 0xFFFF)),
        'edit_type_counts': edits((5, 1000), (6, 0xFFFFFFFF)),
        'edit_threshold': edits((11, 0x7FFFFFFF)),
        'edit_first_rect': edits((12, 0xFFFFFFFF)),
        'edit_scores': edits((13, 0x7FFFFFFF), (14, 0x80000000), (15, 0x7FFFFFFF)),
        'edit_window': edits((2, 200)),
        'raw_three_stages': b'\x01' + bytes(base),
        'raw_cut_in_a_record': b'\x01' + bytes(base[:4 * (words // 2) + 2]),
        'raw_header_only': b'\x01' + bytes(base[:16]),
        'raw_empty': b'\x01',
    }


def midec_view_seeds():
    # Small JPEGs of each sampling, progressive and with restarts, each with
    # the harness's four parameter bytes (sizes, turn and mirror, colour and
    # resampling, pan) chosen to reach a reduction, a turn and a pan.
    fixtures = os.path.join(ROOT, 'tests', 'codecs', 'fixtures', 'jpeg')
    picks = {
        's420_101x75.jpg': bytes([0x0b, 0x01, 0x00, 0x35]),
        's422h_101x75.jpg': bytes([0x3f, 0x06, 0x01, 0x12]),
        's422v_101x75.jpg': bytes([0x1b, 0x09, 0x04, 0x21]),
        'grey_101x75.jpg': bytes([0x3f, 0x03, 0x02, 0x44]),
        'prog_121x47.jpg': bytes([0x09, 0x02, 0x03, 0x13]),
        'restart_101x75.jpg': bytes([0x24, 0x07, 0x00, 0x52]),
        's444_101x75.jpg': bytes([0x3f, 0x00, 0x00, 0x0f]),
        'rgb_101x75.jpg': bytes([0x12, 0x05, 0x00, 0x31]),
    }
    # Found by the fuzzer: a 4:2:0 output region moved to an odd column and
    # row, turned and mirrored; a vertical mirror with nearest sampling at a
    # reduced size (the converter's pieces read below its aligned area).
    found = {
        'odd_origin_420': ('s420_101x75.jpg', bytes([0xb4, 0x16, 0xf5, 0xb3])),
        'mirror_nearest_420': ('s420_101x75.jpg', bytes([0x11, 0x08, 0x05, 0x56])),
        'turned_mirror_nearest_420': ('s420_121x47.jpg', bytes([0x05, 0x05, 0x05, 0x13])),
    }
    seeds = {}
    for name, params in picks.items():
        with open(os.path.join(fixtures, name), 'rb') as f:
            seeds[name[:-4]] = f.read() + params
    for seed, (name, params) in found.items():
        with open(os.path.join(fixtures, name), 'rb') as f:
            seeds[seed] = f.read() + params
    # Also found: a Cr of 1x2 blocks beside a Cb of 1x1 and a 2x2 luma, which
    # the decoder wrote past planes sized for 4:2:0.
    with open(os.path.join(fixtures, 's420_101x75.jpg'), 'rb') as f:
        data = bytearray(f.read())
    sof = data.index(b'\xff\xc0')
    data[sof + 2 + 8 + 3 * 2 + 1] = 0x12
    seeds['chroma_1x2_420'] = bytes(data) + bytes([0x3f, 0x03, 0x01, 0x44])
    return seeds


def fitted_load_seeds():
    # A 1 x 16256 PNG filling a 128 x 128 box (fit-mode road, fill mode -14):
    # it covers the box at 128 x 2080768, of which only the box is made. The
    # harness's four bytes: box sides 128, 24-bit, sized, mode -14; road 4.
    rows = b''.join(b'\x00' + bytes([y & 255, y >> 8, 0x40]) for y in range(16256))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 16256, 8, 2, 0, 0, 0)) +
           chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
    return {'thin_png_1x16256_fill128': png + bytes([0x7f, 0x7f, 0x0c, 0x04])}


def add(target, seeds):
    # Seeds joining a folder of others kept as they are.
    folder = os.path.join(OUT, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


def write(target, seeds):
    folder = os.path.join(OUT, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


def main():
    write('ini_fuzz', ini_seeds())
    write('registry_fuzz', registry_seeds())
    write('utf8_fuzz', utf8_seeds())
    write('face_model_fuzz', face_model_seeds())
    write('midec_view_fuzz', midec_view_seeds())
    add('fitted_load_fuzz', fitted_load_seeds())


if __name__ == '__main__':
    main()
