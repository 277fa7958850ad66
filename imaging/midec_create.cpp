// midec_create.cpp - creation and release of the decoder interface's record,
// and the entry points that send each call to the record's mode.
#include <cstring>

#include "imaging/codec_context.h"
#include "imaging/midec.h"
#include "imaging/pixel_format.h"
#include "qmcodeccomp.h"

namespace {

// Builds a decoder record, picks the mode that will serve it, and routes later calls by that
// choice. CreateRecord allocates the record from its own memory context, settles the file type,
// then either wraps an older decoder or binds a component and reads its image description. The
// bWrapper flag set there decides where SetProp, GetProp and Scanlines go and what Destroy
// releases. A failed creation is undone through the same MIDec_Destroy that callers use, so each
// step must leave the record in a state Destroy can handle.
MIDecRecord *Rec(MHandle h) { return static_cast<MIDecRecord *>(h); }

bool Excluded(MDWord id, const MDWord *excluded, MLong count) {
  // A null list excludes nothing, whatever count comes with it.
  for (MLong k = 0; excluded != MNull && k < count; ++k)
    if (excluded[k] == id) return true;
  return false;
}

// The option bits that the extended decoder receives as properties of their
// own value, before its InitEx.
const MDWord kOptionBits[] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80};

// Creates candidate id and binds it to the source; a refused Init destroys
// it again. *created tells whether the manager made it.
MRESULT BindCandidate(MIDecRecord *r, MDWord id, MVoid *source, MDWord fileType, MDWord option, bool *created) {
  MVoid *obj = MNull;
  MRESULT res = QMCM_CreateComponent(r->hMgr, id, &obj);
  *created = res == QM_OK && obj != MNull;
  // A manager that reports success but gives no object counts as a failure too, so comp is never
  // null below.
  if (!*created) return res != QM_OK ? res : QM_ERR_FAILED;
  QMCMCodecComponent *comp = static_cast<QMCMCodecComponent *>(obj);
  if (id == QMCM_COMPONENT_EXT_DECODER) {
    for (MDWord bit : kOptionBits) {
      // An option of 0x6 sets properties 0x2 and 0x4 to 1; bit 0x1 is not in the list and is not
      // forwarded.
      if ((option & bit) == 0) continue;
      MDWord one = 1;
      comp->pOps->SetProp(comp, bit, &one, 4);
    }
    // Only this component id has its operations table read as the larger QMCMCodecOpsEx, so the
    // cast must stay inside this branch.
    res = reinterpret_cast<const QMCMCodecOpsEx *>(comp->pOps)->InitEx(comp, static_cast<HMSTREAM>(source), fileType);
  } else {
    res = comp->pOps->Init(comp, source);
  }
  if (res != QM_OK) {
    // r->pComp is still unset here, so MIDec_Destroy won't destroy the component a second time.
    comp->pOps->Destroy(comp);
    return res;
  }
  r->pComp = comp;
  r->bOwned = 1;
  return QM_OK;
}

// The decoders of the file's sub type, best first, until one binds. The
// raw-bitmap decoder, which takes any sub type, reads an MBITMAP and is
// tried only for raw bitmaps; a stream is rewound for every candidate.
MRESULT BindDecoder(MIDecRecord *r, MVoid *source, MDWord fileType, MDWord option, const MDWord *excluded,
                    MLong excludedCount) {
  // Zero filled, because a zero id marks the end of the list when fewer than ten are found.
  MDWord ids[10] = {};
  const MDWord sub = GetCodecSubType(fileType);
  MRESULT res = MdUtilsFindCodecComponents(r->hMgr, QMCM_MAINTYPE_DECODER | sub, ids, 10);
  if (res != QM_OK || ids[0] == 0) return QM_ERR_UNSUPPORTED;
  const bool stream = fileType != FILETYPE_MBITMAP;
  // The source of a raw bitmap is not a stream, so -1 stands for no position and turns off the
  // rewind below.
  const MLong start = stream ? MStreamTell(static_cast<HMSTREAM>(source)) : -1;
  // This is the answer when every candidate is skipped.
  res = QM_ERR_UNSUPPORTED;
  for (MDWord id : ids) {
    if (id == 0) break;
    if (Excluded(id, excluded, excludedCount)) continue;
    if (id == QMCM_COMPONENT_RAW_DECODER && fileType != FILETYPE_MBITMAP) continue;
    if (start >= 0) MStreamSeek(static_cast<HMSTREAM>(source), STREAM_BEGIN, start);
    bool created = false;
    res = BindCandidate(r, id, source, fileType, option, &created);
    // Only a refused Init moves on to the next candidate; one the manager could not create ends
    // the search with its error.
    if (res == QM_OK || !created) return res;
  }
  return res;
}

// What the bound component says about its image.
MRESULT DescribeImage(MIDecRecord *r) {
  const QMCMCodecOps &ops = *r->pComp->pOps;
  ops.GetTypeID(r->pComp, &r->dwCompID);
  MDWord native = 0;
  MRESULT res = ops.GetProp(r->pComp, CODEC_PROP_NATIVE_FORMAT, &native, 4);
  if (res != QM_OK) return res;
  // The extended decoder's format id is used as it is, while other components' ids are translated
  // from the old numbering.
  r->dwNativeColor = r->dwCompID == QMCM_COMPONENT_EXT_DECODER ? native : MdUtilsOldColorID2New(native);
  r->dwOutputColor = r->dwNativeColor;
  MIDecFormat &n = r->native;
  res = MdUtilsFormatColorID(r->dwNativeColor, &n.hf, &n.vf, &n.bpp, &n.planes);
  if (res != QM_OK) return res;
  r->output = n;
  MLong wh[2] = {0, 0};
  if ((res = ops.GetProp(r->pComp, CODEC_PROP_IMAGE_SIZE, wh, 8)) != QM_OK) return res;
  if (wh[0] < 1 || wh[1] < 1) return QM_ERR_UNSUPPORTED;
  r->lImageWidth = wh[0];
  r->lImageHeight = wh[1];
  MDWord mode = 0;
  // A component that doesn't answer this property leaves bBlock at 0, and decoding then avoids
  // partial reuse of buffers.
  if (ops.GetProp(r->pComp, CODEC_PROP_TRANSFER_MODE, &mode, 4) == QM_OK && mode == CODEC_TRANSFER_BLOCK) r->bBlock = 1;
  // The defaults describe the full picture unscaled: a 640 x 480 image gets crop, zoom and decoded
  // {0, 0, 640, 480} and the same output size.
  r->crop = MRECT{0, 0, wh[0], wh[1]};
  r->zoom = r->crop;
  r->decoded = r->crop;
  r->lOutWidth = wh[0];
  r->lOutHeight = wh[1];
  return QM_OK;
}

struct CreateArgs {
  MVoid *source;  // a stream, or an MBITMAP* for raw bitmaps
  MDWord fileType;
  MDWord option;
  const MDWord *excluded;
  MLong excludedCount;
  QMCMCodecComponent *component;  // the caller's, or null
};

MRESULT CreateRecord(hQMCM mgr, const CreateArgs &a, MHandle *out) {
  // A source may be missing only when the caller brings a component.
  if (mgr == MNull || out == MNull || (a.source == MNull && a.component == MNull)) return QM_ERR_BAD_ARG;
  *out = MNull;
  // This has to precede BindDecoder, which asks the manager for its registered decoders.
  QMCM_RegisterEx(mgr, QMCM_COMPONENT_RAW_DECODER, QMCM_MAINTYPE_DECODER, QMCM_SUBTYPE_ANY, 3,
                  MDecoder_MBitmapCreate);
  MMgr *mem = MNull;
  MRESULT res = MMgrInit(CodecMemoryHandle(mgr), &mem);
  if (res != QM_OK) return res;
  MIDecRecord *r = static_cast<MIDecRecord *>(MMgrAlloc(mem, static_cast<MLong>(sizeof(MIDecRecord))));
  if (r == MNull) {
    MMgrUninit(mem);
    return QM_ERR_NO_MEMORY;
  }
  // The zeroes let MIDec_Destroy run on a half-built record, since it tests the handles and flags
  // for what was really acquired.
  std::memset(r, 0, sizeof *r);
  r->hMgr = mgr;
  r->pMem = mem;
  r->bReady = 1;
  MDWord fileType = a.fileType;
  // A zero type means detect it from the stream.
  if (fileType == 0 && a.component == MNull) {
    res = MdUtilsGetImgInfo(static_cast<HMSTREAM>(a.source), &fileType, MNull, MNull);
  }
  r->dwFileType = fileType;
  if (res == QM_OK && fileType != FILETYPE_JPEG && fileType != FILETYPE_MBITMAP) {
    r->bWrapper = 1;
    res = a.component != MNull ? QM_ERR_UNSUPPORTED
                               : MCodec_CreateDecoderEx(mgr, static_cast<HMSTREAM>(a.source), fileType, a.option,
                                                        a.excluded, a.excludedCount, &r->hWrapped);
  } else if (res == QM_OK) {
    r->byTransIndex = 255;
    r->dwColorSpace = 0x1000;
    r->dwResampleMode = 2;
    // lCurrent stays 0, so the two indices name different buffers; decoding swaps them after a
    // band.
    r->lPrevious = 1;
    if (a.component != MNull) {
      // bOwned stays 0, so the component remains the caller's, even if creation fails later.
      r->pComp = a.component;
    } else {
      res = BindDecoder(r, a.source, fileType, a.option, a.excluded, a.excludedCount);
    }
    if (res == QM_OK) res = DescribeImage(r);
  }
  if (res != QM_OK) {
    MIDec_Destroy(r);
    return res;
  }
  *out = r;
  return QM_OK;
}

}  // namespace

QM_API MRESULT MIDec_CreateEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MDWord dwOption,
                              const MDWord *pExcluded, MLong lExcludedCount, MHandle *phDec) {
  const CreateArgs a = {hStream, dwFileType, dwOption, pExcluded, lExcludedCount, MNull};
  return CreateRecord(hMgr, a, phDec);
}

QM_API MRESULT MIDec_Create(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MHandle *phDec) {
  return MIDec_CreateEx(hMgr, hStream, dwFileType, 0, MNull, 0, phDec);
}

QM_API MRESULT MIDec_CreateWithCodec(hQMCM hMgr, MDWord dwFileType, QMCMCodecComponent *pComponent,
                                     MHandle *phDec) {
  if (pComponent == MNull) return QM_ERR_BAD_ARG;
  // Type 0 is refused as well, as there is no stream to detect it from.
  if (dwFileType != FILETYPE_JPEG && dwFileType != FILETYPE_MBITMAP) return QM_ERR_UNSUPPORTED;
  const CreateArgs a = {MNull, dwFileType, 0, MNull, 0, pComponent};
  return CreateRecord(hMgr, a, phDec);
}

QM_API MRESULT MIDec_SetProp(MHandle hDec, MDWord dwID, MVoid *pData, MLong lSize) {
  MIDecRecord *r = Rec(hDec);
  if (r == MNull) return QM_ERR_BAD_ARG;
  // Wrapped mode is chosen before the null test, so a null pData reaches the wrapper.
  if (r->bWrapper != 0) return MIDecWrapperSetProp(r, dwID, pData, lSize);
  if (pData == MNull) return QM_ERR_BAD_ARG;
  if (r->bReady == 0) return kMIDecNotReady;
  return MIDecDirectSetProp(r, dwID, pData, lSize);
}

QM_API MRESULT MIDec_GetProp(MHandle hDec, MDWord dwID, MVoid *pData, MLong lSize) {
  MIDecRecord *r = Rec(hDec);
  if (r == MNull || pData == MNull) return QM_ERR_BAD_ARG;
  if (r->bReady == 0) return kMIDecNotReady;
  if (r->bWrapper != 0) return MIDecWrapperGetProp(r, dwID, pData, lSize);
  return MIDecDirectGetProp(r, dwID, pData, lSize);
}

QM_API MRESULT MIDec_Scanlines(MHandle hDec, MByte *planes[3], MLong pitches[3], MLong *plFirstLine,
                               MLong *plLineCount) {
  MIDecRecord *r = Rec(hDec);
  if (r == MNull) return QM_ERR_BAD_ARG;
  if (r->bWrapper != 0) return MIDecWrapperScanlines(r, planes, pitches, plFirstLine, plLineCount);
  if (r->bReady == 0) return kMIDecNotReady;
  return MIDecDirectScanlines(r, planes, pitches, plFirstLine, plLineCount);
}

QM_API MRESULT MIDec_Destroy(MHandle hDec) {
  MIDecRecord *r = Rec(hDec);
  if (r == MNull) return QM_OK;
  if (r->bWrapper != 0) {
    if (r->hWrapped != MNull) MCodec_Destroy(r->hWrapped);
  } else {
    // A component supplied by the caller is left alone.
    if (r->pComp != MNull && r->bOwned != 0 && r->bReady != 0) r->pComp->pOps->Destroy(r->pComp);
    MIDecFreeBuffers(r);
  }
  // The context pointer is saved first because the record holding it is freed from that same
  // context, which must close last.
  MMgr *mem = r->pMem;
  MMgrFree(mem, r);
  MMgrUninit(mem);
  return QM_OK;
}
