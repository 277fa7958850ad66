// Codec sub types, candidate lookup and its sort order, and the fake
// components the front-end tests stand on.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/codec_lookup.h"
#include "qmcodec.h"
#include "support/fake_codec.h"

namespace {

// Always fails, which is enough here: the lookup tests need registrations to enumerate, not
// working components.
MRESULT CreateNothing(hQMCM, MVoid **) { return QM_ERR_FAILED; }

struct Manager {
  hQMCM h = MNull;
  Manager() { EXPECT_EQ(QMCM_Create(MNull, &h), QM_OK); }
  ~Manager() { QMCM_Destroy(h); }
  // A failed ASSERT leaves only this helper, not the calling test, which would go on with a
  // component missing.
  void Add(MDWord id, MDWord type, MDWord sub, MDWord priority) {
    ASSERT_EQ(QMCM_RegisterEx(h, id, type, sub, priority, CreateNothing), QM_OK);
  }
};

// Collects ids up to the first zero, so the array is cleared beforehand and zero cannot serve as a
// component id. The array holds ten entries; a larger capacity would let the lookup write past it.
std::vector<MDWord> Lookup(hQMCM h, MDWord wanted, MRESULT *res, MLong capacity = 10) {
  MDWord ids[10] = {};
  *res = MdUtilsFindCodecComponents(h, wanted, ids, capacity);
  std::vector<MDWord> out;
  for (MDWord id : ids) {
    if (id == 0) break;
    out.push_back(id);
  }
  return out;
}

TEST(CodecSubType, EachFlagAndNothingElse) {
  // Ten single bits map to sub types 1 to 10, not in bit order: 1024 gives 6 but 128 gives 7.
  // Unassigned bits such as 16, and combinations such as 3, give 0.
  const struct { MDWord flag, sub; } cases[] = {
      {1, 1}, {2, 2}, {4, 3}, {8, 4}, {32, 5}, {1024, 6}, {128, 7}, {256, 8}, {2048, 9}, {4096, 10},
      {0, 0}, {16, 0}, {64, 0}, {512, 0}, {3, 0}, {0xFFFFFFFFu, 0}, {8192, 0}};
  for (const auto &c : cases) EXPECT_EQ(GetCodecSubType(c.flag), c.sub) << c.flag;
}

// Priorities given in enumeration order (ids 0x100, 0x200, 0x300 = P, Q, R).
TEST(CodecLookup, EqualPrioritiesFollowTheSort) {
  // Higher priorities come first, but ties follow the sort's own element moves, not registration
  // order: 3,3,1 keeps P before Q, while 2,2,2 comes out fully reversed. Replacing the sort
  // algorithm could change these results.
  const struct {
    MDWord prio[3];
    MDWord order[3];
  } cases[] = {
      {{3, 3, 1}, {0x100, 0x200, 0x300}},
      {{3, 1, 3}, {0x300, 0x100, 0x200}},
      {{2, 2, 2}, {0x300, 0x200, 0x100}},
      {{1, 2, 3}, {0x300, 0x200, 0x100}},
      {{3, 2, 1}, {0x100, 0x200, 0x300}},
  };
  for (const auto &c : cases) {
    Manager m;
    for (int k = 0; k < 3; ++k) m.Add(0x100u * (k + 1), QMCM_MAINTYPE_DECODER, 2, c.prio[k]);
    MRESULT res;
    const std::vector<MDWord> got = Lookup(m.h, QMCM_MAINTYPE_DECODER | 2, &res);
    EXPECT_EQ(res, QM_OK);
    EXPECT_EQ(got, std::vector<MDWord>(c.order, c.order + 3)) << c.prio[0] << c.prio[1] << c.prio[2];
  }
}

TEST(CodecLookup, MatchesMainTypeAndSubTypeOrAny) {
  Manager m;
  m.Add(0x81001202u, QMCM_MAINTYPE_DECODER, 2, 3);
  m.Add(0x81002202u, QMCM_MAINTYPE_ENCODER, 2, 3);
  m.Add(0x81001003u, QMCM_MAINTYPE_DECODER, 3, 3);
  MRESULT res;
  EXPECT_EQ(Lookup(m.h, QMCM_MAINTYPE_DECODER | 3, &res), std::vector<MDWord>{0x81001003u});
  EXPECT_EQ(res, QM_OK);
  EXPECT_TRUE(Lookup(m.h, QMCM_MAINTYPE_DECODER | 1, &res).empty());
  EXPECT_EQ(res, QM_ERR_NO_CODEC);
  // Only the top byte of the main type is compared.
  EXPECT_EQ(Lookup(m.h, 0x01AB0000u | 2, &res), std::vector<MDWord>{0x81001202u});
  // A component registered for any sub type now answers the request for sub type 1 that failed
  // above. It also answers sub type 0, which the components with a concrete sub type do not match.
  m.Add(0x81001008u, QMCM_MAINTYPE_DECODER, QMCM_SUBTYPE_ANY, 3);
  EXPECT_EQ(Lookup(m.h, QMCM_MAINTYPE_DECODER | 1, &res), std::vector<MDWord>{0x81001008u});
  // Equal priorities: the JPEG decoder comes before the raw decoder.
  EXPECT_EQ(Lookup(m.h, QMCM_MAINTYPE_DECODER | 2, &res), (std::vector<MDWord>{0x81001202u, 0x81001008u}));
  EXPECT_EQ(Lookup(m.h, QMCM_MAINTYPE_DECODER | 0, &res), std::vector<MDWord>{0x81001008u});
}

TEST(CodecLookup, TenFirstEnumeratedAndCapacity) {
  Manager m;
  // Ids 1 to 11 have their own number as priority and id 12 has 9. Id 11 would lead the list if it
  // were considered, yet the result starts at 10: the first ten are collected, and only then
  // sorted.
  for (MDWord k = 1; k <= 12; ++k) m.Add(k, QMCM_MAINTYPE_ENCODER, 4, k == 12 ? 9 : k);
  MRESULT res;
  // Id 12 has the highest priority but is enumerated eleventh-plus: not collected.
  EXPECT_EQ(Lookup(m.h, QMCM_MAINTYPE_ENCODER | 4, &res), (std::vector<MDWord>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  // A capacity of 3 limits what is written, not what is collected, so the best three of ten
  // arrive. No terminating zero follows them, as the marker in the fourth slot shows.
  MDWord ids[10] = {0, 0, 0, 0xAAAA, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(MdUtilsFindCodecComponents(m.h, QMCM_MAINTYPE_ENCODER | 4, ids, 3), QM_OK);
  EXPECT_EQ(ids[0], 10u);
  EXPECT_EQ(ids[2], 8u);
  EXPECT_EQ(ids[3], 0xAAAAu);  // not cleared
}

TEST(CodecLookup, BadArguments) {
  MDWord ids[10] = {};
  // A null manager is a bad argument; a valid but empty one simply has no codec.
  EXPECT_EQ(MdUtilsFindCodecComponents(MNull, QMCM_MAINTYPE_DECODER | 2, ids, 10), QM_ERR_BAD_ARG);
  Manager m;
  EXPECT_EQ(MdUtilsFindCodecComponents(m.h, QMCM_MAINTYPE_DECODER | 2, ids, 10), QM_ERR_NO_CODEC);
}

TEST(CodecSort, AscendingOverMixedTables) {
  // The last table needs an unsigned comparison: read as signed, 0xFFFFFFFF would be -1 and sort
  // before 0.
  const std::vector<std::vector<MDWord>> tables = {
      {5}, {2, 1}, {1, 2}, {4, 4, 4, 4}, {9, 1, 8, 2, 7, 3, 6, 4, 5, 0}, {3, 3, 1, 1, 2, 2, 0xFFFFFFFFu, 0}};
  for (const auto &t : tables) {
    std::vector<_tagComponentInfo> r;
    // The id records the starting index, which later reveals whether equal elements moved.
    for (size_t k = 0; k < t.size(); ++k) r.push_back({static_cast<MDWord>(k), 0, 0, t[k]});
    // Both bounds are inclusive, hence the size minus one.
    DoQuickSort(r.data(), 0, static_cast<MLong>(r.size()) - 1);
    for (size_t k = 1; k < r.size(); ++k) EXPECT_LE(r[k - 1].dwPriority, r[k].dwPriority);
    // Only the all-equal table has four entries, so the size picks it out.
    if (t.size() == 4) {
      for (size_t k = 0; k < 4; ++k) EXPECT_EQ(r[k].dwID, k);  // all equal keep their order
    }
  }
}

TEST(FakeCodec, AnswersRecordsAndFailsOnDemand) {
  Manager m;
  qmtest::FakeCodecPlan plan;
  // The plan is both script and log: it is read again after the component is destroyed, so it must
  // outlive it.
  plan.id = 0x81001111u;
  plan.AnswerU32(CODEC_PROP_TRANSFER_MODE, 1);
  plan.initResult = 0x1006;
  plan.initReadBytes = 2;
  ASSERT_EQ(qmtest::RegisterFake(m.h, 0, &plan), QM_OK);
  MVoid *obj = MNull;
  ASSERT_EQ(QMCM_CreateComponent(m.h, plan.id, &obj), QM_OK);
  QMCMCodecComponent *c = static_cast<QMCMCodecComponent *>(obj);
  MByte bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  HMSTREAM s = MStreamOpenFromMemoryBlock(bytes, 8);
  // The planned failure comes back unchanged and the two bytes are consumed even so. Properties
  // still answer afterwards.
  EXPECT_EQ(c->pOps->Init(c, s), 0x1006);
  EXPECT_EQ(MStreamTell(s), 2);
  MDWord v = 0;
  EXPECT_EQ(c->pOps->GetProp(c, CODEC_PROP_TRANSFER_MODE, &v, 4), QM_OK);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(c->pOps->GetProp(c, CODEC_PROP_TRANSFER_MODE, &v, 3), QM_ERR_BAD_ARG);
  EXPECT_EQ(c->pOps->GetProp(c, CODEC_PROP_PALETTE_SIZE, &v, 4), QM_ERR_BAD_ARG);
  MDWord id = 0;
  EXPECT_EQ(c->pOps->GetTypeID(c, &id), QM_OK);
  EXPECT_EQ(id, plan.id);
  EXPECT_EQ(plan.live, 1);
  EXPECT_EQ(c->pOps->Destroy(c), QM_OK);
  EXPECT_EQ(plan.live, 0);
  // The query refused for its size of 3 is logged too, so the count is 2.
  EXPECT_EQ(plan.Count("GetProp", CODEC_PROP_TRANSFER_MODE), 2);
  EXPECT_EQ(plan.calls.front().op, "Init");
  // The position is noted before Init reads, so it is 0 and not 2.
  EXPECT_EQ(plan.calls.front().streamPos, 0);
  MStreamClose(s);
}

}  // namespace
