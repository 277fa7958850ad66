/* Includes every installed public header from C and makes a few calls. */
#include <stdio.h>

#include "qmbitmap.h"
#include "qmcm.h"
#include "qmcomdef.h"
#include "qmdisplay.h"
#include "qmexif.h"
#include "qdkarray.h"
#include "qdkkit.h"
#include "qmfpaf.h"
#include "qjljpeg.h"
#include "qmgif.h"
#include "qmimgutils.h"
#include "qmini.h"
#include "qmmem.h"
#include "qmmgr.h"
#include "qmpng.h"
#include "qmpp.h"
#include "qmsmileblink.h"
#include "qmsmilescan.h"
#include "qmstream.h"
#include "qmstring.h"
#include "qmvmm.h"

/* The exit status is the result: any failed check returns 1 at once, and 0 is reached only after
   the last one. */
int main(void) {
  static MByte block[4096];
  MHandle heap = MMemMgrCreate(block, (MLong)sizeof block);
  void *p = MMemAlloc(heap, 100);
  if (heap == MNull || p == MNull) return 1;
  MMemFree(heap, p);
  if (MSCsLen("camera") != 6) return 1;
  if (Quorvel_Smile_Detection_GetVersion()->major != 2) return 1;
  if (MeWriteExifApp2(block, 0, 1, MNull, 0, 0) != 0) return 1;
  {
    MDWord major = 0, minor = 0, build = 0;
    MChar date[9];
    if (qjlJpgGetVersionInfo(&major, &minor, &build, date, sizeof date) != QJL_JPG_OK || major != 3)
      return 1;
  }
  {
    MDWord major = 0, minor = 0, build = 0;
    /* The text buffer may be null with size 0 when only the numbers are wanted. */
    if (PostProcessGetVersionInfo(&major, &minor, &build, MNull, 0) != 0 || major != 1) return 1;
  }
  {
    MBITMAP bm = {0x16000777u, 5, 2, {0, 0, 0}, {MNull, MNull, MNull}};
    MLong w = 4000, h = 3000;
    /* Five pixels of 24 bits take 15 bytes, and the pitch is rounded up to 16. */
    if (MdBitmapAlloc(&bm) != 0 || bm.lPitch[0] != 16 || MdBitmapFree(&bm) != 0) return 1;
    /* Width and height go in as the picture's size and come back fitted. 4000x3000 has the same
       4:3 shape as 640x480, so it fills the box exactly. */
    MdUtilsCalcFitinSize(640, 480, &w, &h, MNull);
    if (w != 640 || h != 480) return 1;
  }
  puts("consumer ok");
  return 0;
}
