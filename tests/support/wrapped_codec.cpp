/*
 * Places a recording shell between the component manager and a real codec component.
 * RegisterWrapped stores the plan's address as global data of the manager and registers the slot's
 * creator; that creator reads the address back, builds the real component and returns a Shell
 * whose function table leads to the wrappers here. A wrapper recovers the Shell from its handle,
 * notes what it needs in the plan and calls the same entry of the inner component. Components
 * created from one plan share it, so it must outlive them and its Scanlines numbers run on from
 * one to the next.
 */
#include "support/wrapped_codec.h"

#include "qmmem.h"

namespace qmtest {

namespace {

constexpr MDWord kPlanGlobalBase = 0x7E100000u;
constexpr int kSlots = 4;

// ops has to stay the first member, because a component handle is read as a pointer to its table.
// It points at table inside the same allocation, so a Shell must not be copied or moved.
struct Shell {
  const QMCMCodecOps *ops;  // the shell's table (first word of a component)
  MHandle inner;
  WrapPlan *plan;
  HMSTREAM target;          // encoders: their stream
  QMCMCodecOps table;
};

Shell *Of(MHandle h) { return static_cast<Shell *>(h); }
const QMCMCodecOps &Inner(Shell *s) { return *static_cast<QMCMCodecComponent *>(s->inner)->pOps; }

MRESULT Init(MHandle h, MVoid *arg) {
  Shell *s = Of(h);
  // An encoder's argument is its parameter record, a decoder's its stream.
  if (s->plan->encoder && arg != nullptr) s->target = static_cast<MCodecEncParams *>(arg)->hStream;
  return Inner(s).Init(s->inner, arg);
}

MRESULT Destroy(MHandle h) {
  Shell *s = Of(h);
  const MRESULT r = Inner(s).Destroy(s->inner);
  // Measured after the inner Destroy, so bytes the component writes while closing are counted; the
  // stream must still be open at this point.
  if (s->target != nullptr) s->plan->outSizes.push_back(MStreamGetSize(s->target));
  MMemFree(nullptr, s);
  return r;
}

MRESULT TypeID(MHandle h, MDWord *id) { return Inner(Of(h)).GetTypeID(Of(h)->inner, id); }
MRESULT Version(MHandle h, MDWord *a, MDWord *b, MDWord *c, MChar *t, MDWord n) {
  return Inner(Of(h)).GetVersionInfo(Of(h)->inner, a, b, c, t, n);
}
MRESULT GetProp(MHandle h, MDWord id, MVoid *d, MDWord n) { return Inner(Of(h)).GetProp(Of(h)->inner, id, d, n); }
MRESULT SetProp(MHandle h, MDWord id, MVoid *d, MDWord n) {
  Shell *s = Of(h);
  if (id == CODEC_PROP_JPEG_QUALITY && d != nullptr && n == 4) s->plan->qualities.push_back(*static_cast<MLong *>(d));
  return Inner(s).SetProp(s->inner, id, d, n);
}

// The number of this Scanlines call, and whether it is to fail.
long Count(Shell *s, MLong rows) {
  s->plan->scanRows.push_back(rows);
  // Index of the entry just pushed: the first call gives 0, so a failScanAt or shortScanAt of -1
  // matches no call.
  return static_cast<long>(s->plan->scanRows.size()) - 1;
}

MRESULT Decode(MHandle h, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
  Shell *s = Of(h);
  const long k = Count(s, count != nullptr ? *count : 0);
  if (k == s->plan->failScanAt) return s->plan->failResult;
  const MRESULT r = Inner(s).Scanlines.Decode(s->inner, planes, pitches, first, count);
  // The component has already done the whole band; only the reported count drops, for example from
  // 8 to 7.
  if (r == QM_OK && k == s->plan->shortScanAt && count != nullptr && *count > 0) --*count;
  return r;
}

MRESULT Encode(MHandle h, MByte *planes[3], MLong pitches[3], MLong *count) {
  Shell *s = Of(h);
  const long k = Count(s, count != nullptr ? *count : 0);
  if (k == s->plan->failScanAt) return s->plan->failResult;
  return Inner(s).Scanlines.Encode(s->inner, planes, pitches, count);
}

// A creator is handed no slot number, so the slot is compiled into the function and each slot has
// its own instance.
template <int Slot>
MRESULT Create(hQMCM mgr, MVoid **out) {
  MVoid *p = nullptr;
  if (out == nullptr || QMCM_GetGlobalDataPtr(mgr, kPlanGlobalBase + Slot, &p, sizeof(WrapPlan *)) != QM_OK)
    return QM_ERR_BAD_ARG;
  WrapPlan *plan = *static_cast<WrapPlan **>(p);
  MHandle inner = nullptr;
  MRESULT r = plan->create(mgr, &inner);
  if (r != QM_OK) return r;
  Shell *s = static_cast<Shell *>(MMemAlloc(nullptr, sizeof(Shell)));
  if (s == nullptr) {
    // No shell owns the inner component yet, so it is destroyed here or it would leak.
    static_cast<QMCMCodecComponent *>(inner)->pOps->Destroy(inner);
    return QM_ERR_NO_MEMORY;
  }
  s->inner = inner;
  s->plan = plan;
  s->target = nullptr;
  s->table = {Init, Destroy, TypeID, Version, GetProp, SetProp, {nullptr}};
  if (plan->encoder) s->table.Scanlines.Encode = Encode;
  else s->table.Scanlines.Decode = Decode;
  s->ops = &s->table;
  ++plan->created;
  *out = s;
  return QM_OK;
}

constexpr QMCMCreateFn kCreators[kSlots] = {Create<0>, Create<1>, Create<2>, Create<3>};

}  // namespace

MRESULT RegisterWrapped(hQMCM mgr, int slot, MDWord id, MDWord mainType, MDWord subType, MDWord priority,
                        WrapPlan *plan) {
  if (slot < 0 || slot >= kSlots || plan == nullptr || plan->create == nullptr) return QM_ERR_BAD_ARG;
  const MRESULT r = QMCM_SetGlobalData(mgr, kPlanGlobalBase + static_cast<MDWord>(slot), &plan, sizeof plan);
  if (r != QM_OK) return r;
  plan->encoder = mainType == QMCM_MAINTYPE_ENCODER;
  return QMCM_RegisterEx(mgr, id, mainType, subType, priority, kCreators[slot]);
}

}  // namespace qmtest
