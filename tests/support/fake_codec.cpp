// fake_codec.cpp - the recording fake codec components.
#include "support/fake_codec.h"

#include <algorithm>
#include <cstring>

#include "qmmem.h"

namespace qmtest {
namespace {

// RegisterFake stores a plan under this base plus its slot and Create reads it back under the same
// sum, so slot 3 uses 0x7E000003 in both places.
constexpr MDWord kSpecGlobalBase = 0x7E000000u;  // global data holding each slot's plan
constexpr int kSlots = 8;

// Lives in a block from MMemAlloc that is cleared with memset and freed without a destructor, so
// it may hold plain data only; containers belong in the plan. The ops word has to stay first, as
// the handle is the address of this struct.
struct FakeInstance {
  const QMCMCodecOps *ops;  // the component word
  QMCMCodecOpsEx table;
  FakeCodecPlan *plan;
  HMSTREAM stream;
  MLong scanCalls;
  size_t nextRow;
};

FakeInstance *Self(MHandle h) { return static_cast<FakeInstance *>(h); }

// The entry goes to the end of the list, and callers such as Init and SetProp complete it
// afterwards through calls.back().
void Log(FakeInstance *f, const char *op, MDWord id = 0, MDWord size = 0) {
  FakeCall c;
  c.op = op;
  c.id = id;
  c.size = size;
  f->plan->calls.push_back(c);
}

// The position is logged before the optional read moves the stream, so the test sees where the
// caller left it. The stream is kept and initReadBytes consumed even when initResult is a failure.
MRESULT BindStream(FakeInstance *f, HMSTREAM stream, const char *op, MDWord fileType) {
  FakeCall c;
  c.op = op;
  c.id = fileType;
  c.streamPos = stream != MNull ? MStreamTell(stream) : -1;
  f->plan->calls.push_back(c);
  if (f->plan->initReadBytes > 0 && stream != MNull) {
    std::vector<uint8_t> skip(static_cast<size_t>(f->plan->initReadBytes));
    MStreamRead(stream, skip.data(), f->plan->initReadBytes);
  }
  f->stream = stream;
  return f->plan->initResult;
}

// The meaning of arg depends on the plan's main type: encoder parameters for an encoder, otherwise
// the stream itself. For an encoder the logged id is the requested format.
MRESULT Init(MHandle h, MVoid *arg) {
  FakeInstance *f = Self(h);
  if (f->plan->mainType == QMCM_MAINTYPE_ENCODER) {
    Log(f, "Init");
    const MCodecEncParams *p = static_cast<const MCodecEncParams *>(arg);
    if (p != MNull) f->plan->calls.back().id = p->dwFormat;
    return f->plan->initResult;
  }
  return BindStream(f, static_cast<HMSTREAM>(arg), "Init", 0);
}

MRESULT InitEx(MHandle h, HMSTREAM stream, MDWord fileType) { return BindStream(Self(h), stream, "InitEx", fileType); }

MRESULT Destroy(MHandle h) {
  FakeInstance *f = Self(h);
  Log(f, "Destroy");
  f->plan->live--;
  MMemFree(MNull, f);
  return QM_OK;
}

MRESULT GetTypeID(MHandle h, MDWord *id) {
  FakeInstance *f = Self(h);
  Log(f, "GetTypeID");
  if (id == MNull) return QM_ERR_BAD_ARG;
  *id = f->plan->id;
  return QM_OK;
}

MRESULT GetVersionInfo(MHandle h, MDWord *major, MDWord *minor, MDWord *build, MChar *text, MDWord length) {
  Log(Self(h), "GetVersionInfo");
  if (major) *major = CODEC_VERSION_MAJOR;
  if (minor) *minor = CODEC_VERSION_MINOR;
  if (build) *build = CODEC_VERSION_BUILD;
  return QM_OK;
}

// The mask row is tried first and is cut to the caller's size. Other properties come from props,
// where a stored failure is returned before data and size are looked at. An 8-byte answer asked
// for with size 4 is refused, unless anySize is set, which copies the first 4 bytes.
MRESULT GetProp(MHandle h, MDWord id, MVoid *data, MDWord size) {
  FakeInstance *f = Self(h);
  Log(f, "GetProp", id, size);
  if (id == CODEC_PROP_ICO_MASK_ROW && !f->plan->maskRow.empty()) {
    if (data == MNull) return QM_ERR_BAD_ARG;
    std::memcpy(data, f->plan->maskRow.data(), std::min<size_t>(size, f->plan->maskRow.size()));
    return QM_OK;
  }
  auto it = f->plan->props.find(id);
  if (it == f->plan->props.end()) return QM_ERR_BAD_ARG;
  const FakeAnswer &a = it->second;
  if (a.result != QM_OK) return a.result;
  if (data == MNull) return QM_ERR_BAD_ARG;
  if (!a.anySize && size != a.bytes.size()) return QM_ERR_BAD_ARG;
  std::memcpy(data, a.bytes.data(), std::min<size_t>(size, a.bytes.size()));
  return QM_OK;
}

MRESULT SetProp(MHandle h, MDWord id, MVoid *data, MDWord size) {
  FakeInstance *f = Self(h);
  Log(f, "SetProp", id, size);
  if (data != MNull) {
    const uint8_t *b = static_cast<const uint8_t *>(data);
    f->plan->calls.back().data.assign(b, b + std::min<MDWord>(size, 64));
  }
  // Runs after the bytes were logged, so the call record keeps the caller's value while the
  // caller's variable receives the replacement. It happens even if setResults then refuses the
  // property.
  if (id == CODEC_PROP_ENC_FORMAT && f->plan->encFormatRewrite != 0 && data != MNull && size == 4) {
    std::memcpy(data, &f->plan->encFormatRewrite, 4);
  }
  auto it = f->plan->setResults.find(id);
  return it == f->plan->setResults.end() ? QM_OK : it->second;
}

// Counts per instance, including calls later turned down for bad arguments. With failScanAfter = 2
// the calls numbered 0 and 1 pass, and the third and all later ones return scanResult.
bool ScanFails(FakeInstance *f) {
  const bool fail = f->plan->failScanAfter >= 0 && f->scanCalls >= f->plan->failScanAfter;
  f->scanCalls++;
  return fail;
}

MRESULT DecScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *first, MLong *count) {
  FakeInstance *f = Self(h);
  Log(f, "Scanlines", 0, count ? static_cast<MDWord>(*count) : 0);
  if (ScanFails(f)) return f->plan->scanResult;
  if (planes == MNull || pitches == MNull || first == MNull || count == MNull) return QM_ERR_BAD_ARG;
  FakeCodecPlan &s = *f->plan;
  // Block mode does not advance any position, so each call delivers the same block again.
  if (s.blockRows > 0) {
    for (int k = 0; k < 3; ++k) {
      if (s.blockPlanes[k].empty() || planes[k] == MNull) continue;
      const MLong srcPitch = s.blockPitches[k];
      // The row count follows from the data: 32 bytes at a pitch of 8 are 4 rows. A filled plane
      // therefore needs a non-zero pitch in the plan.
      const size_t rows = s.blockPlanes[k].size() / static_cast<size_t>(srcPitch);
      // The smaller pitch bounds the copy, so neither a source row nor a destination row is
      // overrun when the two differ.
      const size_t bytes = static_cast<size_t>(std::min(srcPitch, pitches[k]));
      for (size_t y = 0; y < rows; ++y) {
        std::memcpy(planes[k] + y * static_cast<size_t>(pitches[k]), s.blockPlanes[k].data() + y * srcPitch, bytes);
      }
    }
    *first = 0;
    *count = s.blockRows;
    return QM_OK;
  }
  // Once rowOrder is used up, a further call is a state error. The order may jump, as in {0, 2,
  // 1}, and the caller learns the real row from *first.
  if (f->nextRow >= s.rowOrder.size()) return QM_ERR_STATE;
  const MLong index = s.rowOrder[f->nextRow++];
  const std::vector<uint8_t> &row = s.rows[static_cast<size_t>(index)];
  // The entire stored row is copied without consulting pitches[0], so the caller's plane 0 must
  // hold at least that many bytes.
  std::memcpy(planes[0], row.data(), row.size());
  *first = index;
  *count = 1;
  return QM_OK;
}

MRESULT EncScanlines(MHandle h, MByte *planes[3], MLong pitches[3], MLong *count) {
  FakeInstance *f = Self(h);
  Log(f, "Scanlines", 0, count ? static_cast<MDWord>(*count) : 0);
  if (ScanFails(f)) return f->plan->scanResult;
  if (planes == MNull || pitches == MNull || count == MNull) return QM_ERR_BAD_ARG;
  FakeCodecPlan &s = *f->plan;
  s.receivedPlanes.push_back(planes[0]);
  // The hook sees the caller's planes before any row is copied, and also runs when rowBytes is 0.
  if (s.onEncode) s.onEncode(planes, pitches, *count);
  for (MLong y = 0; y < *count && s.rowBytes > 0; ++y) {
    // The signed offset allows a negative pitch for bottom-up pictures: with a pitch of -16, row 2
    // starts 32 bytes before planes[0].
    const MByte *row = planes[0] + static_cast<ptrdiff_t>(y) * pitches[0];
    s.received.emplace_back(row, row + s.rowBytes);
  }
  return QM_OK;
}

// A creator receives only the manager and the output pointer, so the slot number is built into the
// function itself. Each instantiation finds its own plan through it.
template <int Slot>
MRESULT Create(hQMCM mgr, MVoid **out) {
  if (mgr == MNull || out == MNull) return QM_ERR_BAD_ARG;
  MVoid *specPtr = MNull;
  if (QMCM_GetGlobalDataPtr(mgr, kSpecGlobalBase + Slot, &specPtr, sizeof(FakeCodecPlan *)) != QM_OK) {
    return QM_ERR_FAILED;
  }
  FakeCodecPlan *plan = nullptr;
  // The global data holds the plan's address, not the plan, so only a pointer is copied out and
  // all components of a slot share one plan.
  std::memcpy(&plan, specPtr, sizeof plan);
  FakeInstance *f = static_cast<FakeInstance *>(MMemAlloc(MNull, sizeof(FakeInstance)));
  if (f == MNull) return QM_ERR_NO_MEMORY;
  std::memset(f, 0, sizeof *f);
  f->plan = plan;
  f->table.base.Init = Init;
  f->table.base.Destroy = Destroy;
  f->table.base.GetTypeID = GetTypeID;
  f->table.base.GetVersionInfo = GetVersionInfo;
  f->table.base.GetProp = GetProp;
  f->table.base.SetProp = SetProp;
  if (plan->mainType == QMCM_MAINTYPE_ENCODER) {
    f->table.base.Scanlines.Encode = EncScanlines;
  } else {
    f->table.base.Scanlines.Decode = DecScanlines;
  }
  f->table.InitEx = InitEx;
  // Points into this same block, so the instance must not be moved or copied to another address.
  f->ops = &f->table.base;
  plan->live++;
  plan->created++;
  *out = f;
  return QM_OK;
}

// The index is the slot, so entry n has to be Create<n>, and raising kSlots needs further entries
// here.
constexpr QMCMCreateFn kCreators[kSlots] = {Create<0>, Create<1>, Create<2>, Create<3>,
                                            Create<4>, Create<5>, Create<6>, Create<7>};

}  // namespace

void FakeCodecPlan::Answer(MDWord prop, const void *bytes, size_t size, MRESULT result) {
  const uint8_t *b = static_cast<const uint8_t *>(bytes);
  props[prop] = FakeAnswer{result, std::vector<uint8_t>(b, b + size), false};
}

void FakeCodecPlan::AnswerPair(MDWord prop, MLong a, MLong b) {
  const MLong v[2] = {a, b};
  Answer(prop, v, sizeof v);
}

int FakeCodecPlan::Count(const std::string &op) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const FakeCall &c) { return c.op == op; }));
}

int FakeCodecPlan::Count(const std::string &op, MDWord prop) const {
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [&](const FakeCall &c) { return c.op == op && c.id == prop; }));
}

// The plan's address is stored before the creator is registered, so Create can find it from the
// first use on. The plan's id, types and priority must be set before this call, because they are
// handed over here.
MRESULT RegisterFake(hQMCM mgr, int slot, FakeCodecPlan *plan) {
  if (slot < 0 || slot >= kSlots || plan == nullptr) return QM_ERR_BAD_ARG;
  MRESULT r = QMCM_SetGlobalData(mgr, kSpecGlobalBase + static_cast<MDWord>(slot), &plan, sizeof plan);
  if (r != QM_OK) return r;
  return QMCM_RegisterEx(mgr, plan->id, plan->mainType, plan->subType, plan->priority, kCreators[slot]);
}

}  // namespace qmtest
