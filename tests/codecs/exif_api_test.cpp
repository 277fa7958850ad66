// The MExif_ handle: its special items, the lock calls and the lifecycle
// cases, then the saved-photo road end to end: our encoder writes a photo,
// the host sequence adds EXIF with a thumbnail and GPS, a QRKM block goes
// after one copy and an extended block after another; our readers and the
// host's exiftool and djpeg find every value.
#include <gtest/gtest.h>

#include <string>

#include "codecs/exif/exif_segments.h"
#include "exif_surgery_support.h"
#include "qjljpeg.h"
#include "qmexif.h"

namespace {

using surgery::Bytes;

// A width x height RGB picture coded by our encoder into the stream.
void EncodePhoto(HMSTREAM stream, MLong width, MLong height) {
  // The ASSERT checks below need a void function, and a failure ends only this helper: the caller
  // goes on with whatever the stream then holds.
  Bytes rgb(static_cast<size_t>(width * height * 3));
  for (MLong y = 0; y < height; ++y)
    for (MLong x = 0; x < width; ++x) {
      MByte *p = &rgb[static_cast<size_t>((y * width + x) * 3)];
      // Red and green are ramps that stay under 255: at width 320 the last column gives 319 * 255
      // / 320 = 254. Blue is the exclusive or of the coordinates cut to 8 bits, which changes from
      // pixel to pixel and gives the coder fine detail.
      p[0] = static_cast<MByte>(x * 255 / width);
      p[1] = static_cast<MByte>(y * 255 / height);
      p[2] = static_cast<MByte>((x ^ y) & 255);
    }
  JpgEncCreateParams params = {};
  params.hStream = stream;
  params.lWidth = width;
  params.lHeight = height;
  params.byLayout = QJL_JPGENC_RGB;
  QJLJPGENC enc = nullptr;
  ASSERT_EQ(qjlJpgEncoderCreate(&enc, &params), 0);
  // Interleaved RGB uses the first plane only, with a pitch of three bytes per pixel and no
  // padding; the other two entries stay empty.
  MByte *planes[3] = {rgb.data(), nullptr, nullptr};
  MLong pitches[3] = {width * 3, 0, 0};
  // Both go in by address; the whole picture is handed over in one call.
  MLong start = 0, lines = height;
  ASSERT_EQ(qjlJpgEncoderScanlines(enc, planes, pitches, &start, &lines), 0);
  ASSERT_EQ(qjlJpgEncoderDestroy(enc), 0);
}

// Codes into a memory stream and copies it out. The size sets the buffer first, then the seek
// returns to the start, because writing has left the position at the end of the data.
Bytes EncodedBytes(MLong width, MLong height) {
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
  EncodePhoto(s, width, height);
  Bytes out(static_cast<size_t>(MStreamGetSize(s)));
  MStreamSeek(s, STREAM_BEGIN, 0);
  MStreamRead(s, out.data(), static_cast<MLong>(out.size()));
  MStreamClose(s);
  return out;
}

// Ties a handle to a scope, so a test that stops at a failed ASSERT still destroys it along with
// any blocks left locked. The checks are EXPECT because a constructor or destructor cannot use the
// returning ASSERT form.
struct Handle {
  MExifHandle h = nullptr;
  Handle() { EXPECT_EQ(MExif_Create(nullptr, &h), 0); }
  ~Handle() { EXPECT_EQ(MExif_Destroy(h), 0); }
};

// The size argument works both ways: it carries the buffer's capacity in and the item's size out.
// That is why the calls below reset it inside the argument, as in &(n = 16), before using it
// again.
TEST(MExifItems, SpecialItemsAndArguments) {
  Handle e;
  MDWord word = 7, size = 4;
  MByte buf[16];
  MDWord n = 0;
  // A fresh handle: no record.
  EXPECT_EQ(MExif_GetFieldData(e.h, 0x010F, buf, &(n = 16)), 5);
  EXPECT_EQ(MExif_GetFieldData(e.h, MEXIF_ITEM_HAS_INFO, &word, &size), 0);
  EXPECT_EQ(word, 0u);
  ASSERT_EQ(MExif_InitBlank(e.h), 0);
  EXPECT_EQ(MExif_GetFieldData(e.h, MEXIF_ITEM_HAS_INFO, &word, &size), 0);
  EXPECT_EQ(word, 1u);
  // One get per row. With a null buffer the call succeeds and writes the item's size whatever came
  // in, so an absent thumbnail turns 9 into 0. With a buffer of the wrong size it answers 2 and
  // leaves the size alone: the flag takes 4 bytes, not 8, and the thumbnail dimensions take 8, not
  // 4.
  struct {
    MDWord id;
    bool buffer;
    MDWord size;
    MRESULT status;
    MDWord sizeAfter;
  } const gets[] = {
      {MEXIF_ITEM_HAS_INFO, false, 0, 0, 4},  {MEXIF_ITEM_HAS_INFO, true, 8, 2, 8},
      {MEXIF_ITEM_THUMB_SIZE, false, 0, 0, 8}, {MEXIF_ITEM_THUMB_SIZE, true, 4, 2, 4},
      {MEXIF_ITEM_THUMBNAIL, false, 9, 0, 0},  {MEXIF_ITEM_THUMBNAIL, true, 16, 2, 16},  // absent
      {MEXIF_ITEM_APP2_DATA, false, 9, 0, 0},  {0xFFFF00F5u, true, 16, 3, 16},         // the tag lookup's answer
  };
  for (const auto &g : gets) {
    // A copy, since the call may write to it and the table is const.
    MDWord s = g.size;
    EXPECT_EQ(MExif_GetFieldData(e.h, g.id, g.buffer ? buf : nullptr, &s), g.status) << std::hex << g.id;
    EXPECT_EQ(s, g.sizeAfter) << std::hex << g.id;
  }
  // Sets: refused items, a thumbnail too long or not JPEG, APP2 data.
  Bytes big(65536, 0xFF), notJpeg(100, 0x11);
  EXPECT_EQ(MExif_SetFieldData(e.h, MEXIF_ITEM_HAS_INFO, &word, 4), 3);
  EXPECT_EQ(MExif_SetFieldData(e.h, MEXIF_ITEM_THUMB_SIZE, buf, 8), 3);
  EXPECT_EQ(MExif_SetFieldData(e.h, MEXIF_ITEM_APP2_DATA, buf, 8), 3);
  EXPECT_EQ(MExif_SetFieldData(e.h, MEXIF_ITEM_THUMBNAIL, big.data(), 65536), 2);
  EXPECT_NE(MExif_SetFieldData(e.h, MEXIF_ITEM_THUMBNAIL, notJpeg.data(), 100), 0);
  // Starts at 9 and 9 so that a zero sum shows the call wrote both values, and that neither
  // refused thumbnail above left its dimensions behind.
  MDWord dims[2] = {9, 9};
  EXPECT_EQ(MExif_GetFieldData(e.h, MEXIF_ITEM_THUMB_SIZE, dims, &(size = 8)), 0);
  EXPECT_EQ(dims[0] + dims[1], 0u);
  // APP2 data is set under one item and read under another; the reading item was refused as a
  // target above.
  EXPECT_EQ(MExif_SetFieldData(e.h, MEXIF_ITEM_SET_APP2_DATA, "abc", 3), 0);
  // Two bytes cannot hold the three stored, so this is refused rather than cut short.
  EXPECT_EQ(MExif_GetFieldData(e.h, MEXIF_ITEM_APP2_DATA, buf, &(n = 2)), 2);
  EXPECT_EQ(MExif_GetFieldData(e.h, MEXIF_ITEM_APP2_DATA, buf, &(n = 16)), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(MExif_SetFieldData(e.h, 0x010F, nullptr, 3), 2);
  EXPECT_EQ(MExif_SetFieldData(nullptr, 0x010F, "x", 2), 2);
  EXPECT_EQ(MExif_GetFieldData(e.h, 0x010F, buf, nullptr), 2);
  // The two calls differ on a null handle: UnInit reports 2, while Destroy accepts it and returns
  // 0.
  EXPECT_EQ(MExif_UnInit(nullptr), 2);
  EXPECT_EQ(MExif_Destroy(nullptr), 0);
  EXPECT_EQ(MExif_AddExifToJpegFile(nullptr, buf, 4), 2);
  // The buffer is not a stream at all, so the zero size has to be refused before the stream
  // argument is used.
  EXPECT_EQ(MExif_AddExtExifToJpegFile(reinterpret_cast<HMSTREAM>(buf), buf, 0), 2);
}

TEST(MExifLock, BlocksOutliveUnInitAndRelockReleasesTheEarlier) {
  Handle e;
  MByte *block = nullptr;
  // Starts at a non-zero value so that the 0 expected below must have been written by the lock
  // call.
  MLong size = 5;
  ASSERT_EQ(MExif_LockExifData(e.h, &block, &size), 0);  // no record: no block
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, 0);
  // No InitBlank comes first: setting a tag on a handle without a record is enough for the next
  // lock to give a block. The 7 bytes are the six letters and the terminator.
  ASSERT_EQ(MExif_SetFieldData(e.h, 0x010F, "QMTest", 7), 0);
  ASSERT_EQ(MExif_LockExifData(e.h, &block, &size), 0);
  ASSERT_EQ(MExif_LockExifData(e.h, &block, &size), 0);  // the first block is released (ASan: no leak)
  // Guards the read of bytes 4 to 7 below. The segment's marker and length take the first four
  // bytes, then the "Exif" name starts.
  ASSERT_GT(size, 10);
  ASSERT_EQ(MExif_UnInit(e.h), 0);
  // The locked block is still the handle's: readable until unlocked.
  EXPECT_EQ(Bytes(block + 4, block + 8), (Bytes{'E', 'x', 'i', 'f'}));
  MByte *ext = nullptr;
  MLong extSize = 0;
  ASSERT_EQ(MExif_SetFieldData(e.h, MEXIF_ITEM_EXT_DATA, "ext", 3), 0);
  ASSERT_EQ(MExif_LockExtExifData(e.h, &ext, &extSize), 0);
  // The block adds 12 bytes to the 3 of the payload.
  EXPECT_EQ(extSize, 15);
  // Destroy releases both blocks still locked.
}

TEST(MExifInit, StreamThatIsNotJpegLeavesAnEmptyHandle) {
  Handle e;
  // Gives the handle a record first, so the zero flag after the junk stream shows that a failed
  // search for EXIF also drops what was there, even though the call returns 0.
  ASSERT_EQ(MExif_InitBlank(e.h), 0);
  exiffixture::MemStream junk(Bytes(64, 0x42));
  EXPECT_EQ(MExif_InitFromStream(e.h, junk.get()), 0);
  MDWord word = 9, size = 4;
  EXPECT_EQ(MExif_GetFieldData(e.h, MEXIF_ITEM_HAS_INFO, &word, &size), 0);
  EXPECT_EQ(word, 0u);
  // EXIF, thumbnail and APP2 data of a file; the extended init clears them.
  exiffixture::MemStream tagged(exiffixture::Read("jfif_fpxr.jpg"));
  ASSERT_EQ(MExif_InitFromStream(e.h, tagged.get()), 0);
  EXPECT_EQ(MExif_GetFieldData(e.h, MEXIF_ITEM_HAS_INFO, &word, &size), 0);
  EXPECT_EQ(word, 1u);
  MDWord dims[2] = {0, 0};
  EXPECT_EQ(MExif_GetFieldData(e.h, MEXIF_ITEM_THUMB_SIZE, dims, &(size = 8)), 0);
  EXPECT_EQ(dims[0], 16u);
  EXPECT_EQ(dims[1], 12u);
  MDWord n = 0;
  // A null buffer asks for the size alone.
  EXPECT_EQ(MExif_GetFieldData(e.h, MEXIF_ITEM_APP2_DATA, nullptr, &n), 0);
  EXPECT_EQ(n, 300u);
  // Its block carries the APP2 data in FPXR segments into another file.
  MByte *block = nullptr;
  MLong blockSize = 0;
  ASSERT_EQ(MExif_LockExifData(e.h, &block, &blockSize), 0);
  surgery::Photo photo(exiffixture::Read("frame_baseline.jpg"), static_cast<size_t>(blockSize));
  ASSERT_EQ(MExif_AddExifToJpegFile(photo.get(), block, blockSize), 0);
  MByte *app2 = nullptr;
  MLong app2Size = 0;
  // Hands back a buffer that the caller releases with MeFreeExifData.
  ASSERT_EQ(MeGetExternStreamData(photo.get(), &app2, &app2Size), 0);
  EXPECT_EQ(Bytes(app2, app2 + app2Size), exiffixture::Read("jfif_fpxr.fpxr"));
  MeFreeExifData(app2);
  // This file has no extended block, so the call fails with a read error, yet the handle's earlier
  // record is gone afterwards, as the flag below shows.
  EXPECT_EQ(MExif_InitExtExifFromStream(e.h, tagged.get()), QM_ERR_READ);
  EXPECT_EQ(MExif_GetFieldData(e.h, MEXIF_ITEM_HAS_INFO, &word, &(size = 4)), 0);
  EXPECT_EQ(word, 0u);
}

std::string PhotoPath(const std::string &name) {
  return surgery::Save(name, Bytes());  // an empty file in the test's folder
}

// A file that cannot be opened gives an empty result, so it shows up as a mismatch in the caller's
// comparison.
Bytes FileBytes(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  Bytes out;
  if (f == nullptr) return out;
  MByte buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

// Opens an existing file for reading and writing, runs the edit on the stream and returns the
// edit's status. The stream is closed before the return, so callers can read the file by path
// straight away. MStreamClose answers 1 for success, unlike the calls that return 0.
template <typename Edit>
MRESULT EditFile(const std::string &path, Edit edit) {
  HMSTREAM s = MStreamOpenFromFileS(path.c_str(), STREAM_R_PLUS);
  EXPECT_NE(s, nullptr);
  MRESULT st = edit(s);
  EXPECT_EQ(MStreamClose(s), 1);
  return st;
}

TEST(SavedPhoto, HostSequenceThenTrailingBlocks) {
  const std::string photo = PhotoPath("road.jpg");
  {
    HMSTREAM s = MStreamOpenFromFileS(photo.c_str(), STREAM_W_PLUS);
    ASSERT_NE(s, nullptr);
    EncodePhoto(s, 320, 240);
    MStreamClose(s);
  }
  // Kept as the reference from before any metadata: its scan and its decoded pixels must match
  // those of the tagged files.
  const Bytes encoded = FileBytes(photo);
  const Bytes thumb = EncodedBytes(80, 60);

  // The host's sequence after saving a photo.
  MExifHandle h = nullptr;
  ASSERT_EQ(MExif_Create(nullptr, &h), 0);
  ASSERT_EQ(MExif_InitBlank(h), 0);
  // Degrees, minutes and seconds as numerator and denominator pairs: 41 + 30/60 = 41.5 and 2 +
  // 15/60 = 2.25. The west reference makes the second one negative in exiftool's numeric output.
  const MDWord lat[6] = {41, 1, 30, 1, 0, 1}, lon[6] = {2, 1, 15, 1, 0, 1};
  const MByte version[4] = {2, 2, 0, 0};
  ASSERT_EQ(MExif_SetFieldData(h, 0x010F, "QMTest", 7), 0);
  ASSERT_EQ(MExif_SetFieldData(h, 0x0110, "Road 1", 7), 0);
  ASSERT_EQ(MExif_SetFieldData(h, 0x9003, "2026:12:27 23:30:00", 20), 0);
  ASSERT_EQ(MExif_SetFieldData(h, 0x0000, version, 4), 0);
  ASSERT_EQ(MExif_SetFieldData(h, 0x0001, "N", 1), 0);
  ASSERT_EQ(MExif_SetFieldData(h, 0x0002, lat, sizeof lat), 0);
  ASSERT_EQ(MExif_SetFieldData(h, 0x0003, "W", 1), 0);
  ASSERT_EQ(MExif_SetFieldData(h, 0x0004, lon, sizeof lon), 0);
  // A placeholder for the image width and height tags. The handle is never given the photo's size,
  // yet the file later reads 320 and 240, so the real values go in when the block is added to the
  // JPEG.
  const MWord one = 1;
  ASSERT_EQ(MExif_SetFieldData(h, 0xA002, &one, 2), 0);
  ASSERT_EQ(MExif_SetFieldData(h, 0xA003, &one, 2), 0);
  ASSERT_EQ(MExif_SetFieldData(h, MEXIF_ITEM_THUMBNAIL, thumb.data(), static_cast<MLong>(thumb.size())), 0);
  MByte *block = nullptr;
  MLong size = 0;
  ASSERT_EQ(MExif_LockExifData(h, &block, &size), 0);
  // The block belongs to the handle, so it must be written to the file before the unlock and the
  // destroy that follow.
  ASSERT_EQ(EditFile(photo, [&](HMSTREAM s) { return MExif_AddExifToJpegFile(s, block, size); }), 0);
  MExif_UnLockExifData(h);
  ASSERT_EQ(MExif_Destroy(h), 0);
  const Bytes tagged = FileBytes(photo);
  // Adding the metadata must leave the coded picture data as it was.
  EXPECT_EQ(surgery::Parse(tagged).scan, surgery::Parse(encoded).scan);

  // A QRKM block after one copy, an extended block after another.
  const std::string withQrkm = surgery::Save("road_qrkm.jpg", tagged), withExt = surgery::Save("road_ext.jpg", tagged);
  MeQRKMInfo *q = nullptr;
  ASSERT_EQ(MeCreateQRKMInfo(&q, nullptr, 0), 0);
  ASSERT_EQ(MeSetQRKMFieldData(q, 0x1001, reinterpret_cast<const MByte *>("maker data one"), 14), 0);
  MByte *qb = nullptr;
  MLong qn = 0;
  // The made block is separate from the info object, which is destroyed before the block is
  // written; the block is freed on its own afterwards.
  ASSERT_EQ(MeMakeQRKMData(q, &qb, &qn), 0);
  MeDestoryQRKMInfo(q);
  ASSERT_EQ(EditFile(withQrkm, [&](HMSTREAM s) { return MeAddedQRKMTOStream(s, qb, qn); }), 0);
  MeFreeExifData(qb);

  ASSERT_EQ(MExif_Create(nullptr, &h), 0);
  // Sixteen bytes, so the payload is stored without a terminator.
  ASSERT_EQ(MExif_SetFieldData(h, MEXIF_ITEM_EXT_DATA, "extended payload", 16), 0);
  ASSERT_EQ(MExif_LockExtExifData(h, &block, &size), 0);
  ASSERT_EQ(EditFile(withExt, [&](HMSTREAM s) { return MExif_AddExtExifToJpegFile(s, block, size); }), 0);
  // There is no unlock here: destroying the handle releases the block, which is why it waits until
  // the edit is done.
  ASSERT_EQ(MExif_Destroy(h), 0);

  // Our readers: the EXIF values and thumbnail, each block only where it was put.
  ASSERT_EQ(MExif_Create(nullptr, &h), 0);
  ASSERT_EQ(EditFile(photo, [&](HMSTREAM s) { return MExif_InitFromStream(h, s); }), 0);
  char make[16] = {0};
  MDWord n = sizeof make, dims[2] = {0, 0}, eight = 8;
  MWord width = 0;
  MDWord two = 2;
  EXPECT_EQ(MExif_GetFieldData(h, 0x010F, make, &n), 0);
  EXPECT_STREQ(make, "QMTest");
  EXPECT_EQ(MExif_GetFieldData(h, 0xA002, &width, &two), 0);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(MExif_GetFieldData(h, MEXIF_ITEM_THUMB_SIZE, dims, &eight), 0);
  EXPECT_EQ(dims[0], 80u);
  EXPECT_EQ(dims[1], 60u);
  // Uses the same handle again, so the EXIF values had to be checked before this point: the
  // extended init clears them.
  ASSERT_EQ(EditFile(withExt, [&](HMSTREAM s) { return MExif_InitExtExifFromStream(h, s); }), 0);
  // Zeroed because the stored payload has no terminator; the zeros left after its 16 bytes end the
  // string for the comparison.
  char ext[32] = {0};
  n = sizeof ext;
  EXPECT_EQ(MExif_GetFieldData(h, MEXIF_ITEM_EXT_DATA, ext, &n), 0);
  EXPECT_STREQ(ext, "extended payload");
  EXPECT_EQ(EditFile(withQrkm, [&](HMSTREAM s) { return MExif_InitExtExifFromStream(h, s); }), QM_ERR_READ);
  ASSERT_EQ(MExif_Destroy(h), 0);
  // The status of the read is kept and returned only after the block has been parsed and both
  // objects released. The parsed info is asked for the field's length with a null buffer, and 14
  // is the length of the text set earlier.
  ASSERT_EQ(EditFile(withQrkm, [&](HMSTREAM s) {
              MByte *got = nullptr;
              MLong gotSize = 0;
              MRESULT st = MeReadQRKMFormStream(s, &got, &gotSize);
              MeQRKMInfo *info = nullptr;
              EXPECT_EQ(MeCreateQRKMInfo(&info, got, gotSize), 0);
              MDWord len = 0;
              EXPECT_EQ(MeGetQRKMFieldData(info, 0x1001, nullptr, &len), 0);
              EXPECT_EQ(len, 14u);
              MeDestoryQRKMInfo(info);
              MeFreeExifData(got);
              return st;
            }),
            0);
  // The copy with only an extended block must report 3, so that block is not taken for a QRKM one.
  EXPECT_EQ(EditFile(withExt,
                     [&](HMSTREAM s) {
                       MByte *got = nullptr;
                       MLong gotSize = 0;
                       return MeReadQRKMFormStream(s, &got, &gotSize);
                     }),
            3);

  // Without the outside tools the test ends here, with the checks by our own readers already made.
  if (!surgery::ToolsRun()) return;
  for (const std::string &path : {photo, withQrkm, withExt}) {
    // All three files must print the same lines, so neither trailing block disturbs the EXIF. The
    // -s3 option prints bare values and -n keeps them numeric.
    EXPECT_EQ(surgery::Run("exiftool -s3 -n -Make -Model -DateTimeOriginal -ExifImageWidth -ExifImageHeight "
                           "-GPSLatitude -GPSLatitudeRef -GPSLongitude -GPSLongitudeRef '" + path + "'"),
              "QMTest\nRoad 1\n2026:12:27 23:30:00\n320\n240\n41.5\nN\n-2.25\nW\n")
        << path;
    // With -strict a decoder warning is fatal, and its text joins the hashed output, so even a
    // warning breaks the match with the untagged picture.
    EXPECT_EQ(surgery::Run("djpeg -strict '" + path + "' 2>&1 | md5sum"),
              surgery::Run("djpeg '" + surgery::Save("road_encoded.jpg", encoded) + "' | md5sum"))
        << path;
  }
  const std::string thumbPath = surgery::Save("road_thumb.jpg", thumb);
  // Compares the embedded thumbnail with the encoder's output byte for byte, taken from the copy
  // that also carries the extended block.
  EXPECT_EQ(surgery::Run("exiftool -b -ThumbnailImage '" + withExt + "' | md5sum"),
            surgery::Run("md5sum < '" + thumbPath + "'"));
}

}  // namespace
