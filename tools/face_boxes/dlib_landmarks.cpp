// dlib_landmarks: the eye centres of the largest frontal face in each grey
// PGM named on stdin, by dlib's frontal face detector and its 68-point
// shape model (Debian libdlib-dev, libdlib-data). A host tool of
// make_boxes.sh only; nothing of the project links it.
//
//   dlib_landmarks SHAPE_MODEL < LIST > EYES
//
// Each image is enlarged 2x (replicated borders, 16 pixels) before the
// search; EYES gets "PATH lx ly rx ry" in the image's own pixels (pixel
// centres at +0.5; the eye on the image's left first), or "PATH -" when
// no face is found. Eye centre = mean of the six eye-contour points.
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

bool ReadPgm(const std::string &path, dlib::array2d<unsigned char> *img) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  in >> magic >> w >> h >> maxv;
  in.get();
  if (!in || magic != "P5" || maxv != 255 || w <= 0 || h <= 0) return false;
  img->set_size(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) (*img)[y][x] = (unsigned char)in.get();
  return (bool)in;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s SHAPE_MODEL < LIST\n", argv[0]);
    return 2;
  }
  dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  dlib::shape_predictor shapes;
  dlib::deserialize(argv[1]) >> shapes;
  const int pad = 16, zoom = 2;
  std::string path;
  while (std::getline(std::cin, path)) {
    dlib::array2d<unsigned char> img, big;
    if (!ReadPgm(path, &img)) {
      printf("%s -\n", path.c_str());
      continue;
    }
    const long w = img.nc(), h = img.nr();
    big.set_size(zoom * (h + 2 * pad), zoom * (w + 2 * pad));
    for (long y = 0; y < big.nr(); ++y)
      for (long x = 0; x < big.nc(); ++x) {
        long sx = x / zoom - pad, sy = y / zoom - pad;
        sx = sx < 0 ? 0 : sx >= w ? w - 1 : sx;
        sy = sy < 0 ? 0 : sy >= h ? h - 1 : sy;
        big[y][x] = img[sy][sx];
      }
    std::vector<dlib::rectangle> faces = detector(big);
    if (faces.empty()) {
      printf("%s -\n", path.c_str());
      continue;
    }
    dlib::rectangle best = faces[0];
    for (const dlib::rectangle &r : faces)
      if (r.area() > best.area()) best = r;
    dlib::full_object_detection s = shapes(big, best);
    double e[2][2] = {};
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < 6; ++i) {
        // Points 36-41 are the eye on the image's left, 42-47 the other.
        e[k][0] += s.part(36 + 6 * k + i).x();
        e[k][1] += s.part(36 + 6 * k + i).y();
      }
      // Enlarged pixel index to the image's continuous coordinates.
      e[k][0] = (e[k][0] / 6 + 0.5) / zoom - pad;
      e[k][1] = (e[k][1] / 6 + 0.5) / zoom - pad;
    }
    printf("%s %.2f %.2f %.2f %.2f\n", path.c_str(), e[0][0], e[0][1], e[1][0], e[1][1]);
  }
  return 0;
}
