// An empty EXIF record for a test, freed with the object.
#ifndef TESTS_CODECS_EXIF_RECORD_H
#define TESTS_CODECS_EXIF_RECORD_H

#include <gtest/gtest.h>

#include "codecs/exif/exif_info.h"

namespace exiffixture {

struct Record {
  MeExifInfo *info = nullptr;
  Record() {
    MVoid *p = nullptr;
    EXPECT_EQ(MeCreateExifInfo(&p, 1), 0);
    info = static_cast<MeExifInfo *>(p);
  }
  ~Record() { MeFreeExifInfo(info); }
  Record(const Record &) = delete;
  Record &operator=(const Record &) = delete;
};

}  // namespace exiffixture

#endif  // TESTS_CODECS_EXIF_RECORD_H
