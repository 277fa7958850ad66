// jpeg_transform_rig.h - a component manager whose INI registry names the
// JPEG transform plug-in (with the library's JPEG components registered),
// and the folders of the host step's reference files and of the outputs.
#ifndef QM_TESTS_IMAGING_JPEG_TRANSFORM_RIG_H
#define QM_TESTS_IMAGING_JPEG_TRANSFORM_RIG_H

#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "codecs/exif/exif_info.h"
#include "imaging/jpeg_transform_abi.h"
#include "qmcm.h"
#include "qmcodec.h"
#include "qmcodeccomp.h"

namespace transformtest {

const std::string kRefs = std::string(QM_TEST_BINARY_DIR) + "/jpeg_transform_refs";
const std::string kOut = std::string(QM_TEST_BINARY_DIR) + "/jpeg_transform_out";

inline std::string Ref(const std::string &name) { return kRefs + "/" + name; }
inline std::string Out(const std::string &name) { return kOut + "/" + name; }

inline bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A 2-byte EXIF tag's value, -1 when it is missing.
inline MLong ExifWord(MeExifInfo *info, MDWord tag) {
  MWord v = 0;
  MDWord size = sizeof v;
  return MeGetExifFieldData(info, tag, &v, &size) == 0 ? v : -1;
}

// A manager whose registry names the plug-in; with codecs, the library's
// JPEG decoder and encoder are registered (a test may register its own
// under their ids instead).
struct PluginManager {
  hQMCM h = MNull;
  explicit PluginManager(bool decoder = true, bool encoder = true) {
    mkdir(kOut.c_str(), 0755);
    const std::string reg = kOut + "/registry.ini";
    FILE *f = fopen(reg.c_str(), "wb");
    if (f == MNull) return;
    fprintf(f, "[%u]\r\nMAIN_TYPE=%u\r\nSUB_TYPE=%u\r\nPRIORITY=1\r\npath=%s\r\n", QM_JPEG_TRANSFORM_ID,
            QM_JPEG_TRANSFORM_MAINTYPE, QM_JPEG_TRANSFORM_SUBTYPE, QM_JPEG_TRANSFORM_PLUGIN);
    fclose(f);
    if (QMCM_Create(MNull, &h) != QM_OK) return;
    // The library's JPEG components, for thumbnails and re-encoded turns.
    if (decoder)
      QMCM_RegisterEx(h, QMCM_COMPONENT_JPEG_DECODER, QMCM_MAINTYPE_DECODER, CODEC_SUBTYPE_JPEG, 3, MDecoder_QJL2Create);
    if (encoder)
      QMCM_RegisterEx(h, QMCM_COMPONENT_JPEG_ENCODER, QMCM_MAINTYPE_ENCODER, CODEC_SUBTYPE_JPEG, 3, MEncoder_QJL2Create);
    if (QMCM_SetDynComponentRegPath(h, reg.c_str()) != QM_OK) {
      QMCM_Destroy(h);
      h = MNull;
    }
  }
  ~PluginManager() {
    if (h != MNull) QMCM_Destroy(h);
  }
  PluginManager(const PluginManager &) = delete;
  PluginManager &operator=(const PluginManager &) = delete;
};

}  // namespace transformtest

#endif
