/*
 * af_partition.cpp - partition of a sequence into equivalence classes by a
 * caller's equality function: union by rank with path compression over a
 * node sequence in a child storage, labels numbered in order of first
 * appearance.
 */
#include "face/core/af_storage.h"

#include <string.h>

namespace {

// Gives the elements of a sequence class numbers, so that elements linked by a chain of equal
// pairs share one. The work happens on a parallel sequence of tree nodes: each starts as its own
// root, matching pairs merge their trees, and a last pass reads the labels off the roots. The
// nodes sit in a temporary child storage released at the end, while the labels go to the storage
// that outlives it.
afPartitionNode *FindRoot(afPartitionNode *node) {
  while (node->parent) node = node->parent;
  return node;
}

/* Hangs every node on the path from `node` directly under `root`. */
void Compress(afPartitionNode *node, afPartitionNode *root) {
  // The parent is read before it is overwritten, or the rest of the path would be lost.
  while (node != root && node->parent) {
    afPartitionNode *up = node->parent;
    if (up != root) node->parent = root;
    node = up;
  }
}

}  // namespace

MLong fpaf_afPartitionSeq(MHandle mem, afSeq *seq, afMemStorage *storage, afSeq **labels,
                          afSeqEqualFunc isEqual, MVoid *user, MBool isSet) {
  if (!seq || !labels || !isEqual) return 0;
  if (!storage) storage = seq->storage;
  if (!storage) return 0;

  afMemStorage *temp = fpaf_afCreateChildMemStorage(storage, mem);
  afSeq *nodes = temp ? fpaf_afCreateSeq(0, (MLong)sizeof(afSeq), (MLong)sizeof(afPartitionNode),
                                         temp, mem)
                      : MNull;
  afSeq *result = MNull;
  MLong classes = 0;
  bool ok = nodes != MNull;

  afSeqReader reader;
  if (ok) {
    fpaf_afStartReadSeq(seq, &reader, MFalse);
    for (MLong i = 0; i < seq->total && ok; ++i) {
      afPartitionNode node;
      node.parent = MNull;
      node.rank = 0;
      node.element = reader.ptr;
      if (isSet) {
        MLong first_word;
        memcpy(&first_word, reader.ptr, sizeof(first_word));
        if (first_word < 0) node.element = MNull; /* a free set entry */
      }
      ok = fpaf_afSeqPush(nodes, &node, mem) != MNull;
      fpaf_afNextSeqElem(&reader);
    }
  }

  if (ok) {
    afSeqReader ri, rj;
    fpaf_afStartReadSeq(nodes, &ri, MFalse);
    for (MLong i = 0; i < nodes->total; ++i, fpaf_afNextSeqElem(&ri)) {
      afPartitionNode *ni = (afPartitionNode *)ri.ptr;
      if (!ni->element) continue;
      afPartitionNode *root = FindRoot(ni);
      fpaf_afStartReadSeq(nodes, &rj, MFalse);
      // Each pair is offered to isEqual in both orders, so a true answer either way joins the two;
      // the cost grows with the square of the length.
      for (MLong j = 0; j < nodes->total; ++j, fpaf_afNextSeqElem(&rj)) {
        afPartitionNode *nj = (afPartitionNode *)rj.ptr;
        if (!nj->element || nj == ni || !isEqual(ni->element, nj->element, user)) continue;
        afPartitionNode *root2 = FindRoot(nj);
        if (root2 != root) {
          if (root->rank > root2->rank) {
            root2->parent = root;
          } else {
            root->parent = root2;
            // Two single nodes both have rank 0: one goes under the other, whose rank becomes 1.
            if (root->rank == root2->rank) root2->rank++;
            root = root2;
          }
        }
        Compress(nj, root);
        Compress(ni, root);
      }
    }

    result = fpaf_afCreateSeq(0, (MLong)sizeof(afSeq), (MLong)sizeof(MLong), storage, mem);
    ok = result != MNull;
    fpaf_afStartReadSeq(nodes, &ri, MFalse);
    for (MLong i = 0; i < nodes->total && ok; ++i, fpaf_afNextSeqElem(&ri)) {
      afPartitionNode *node = (afPartitionNode *)ri.ptr;
      MLong label = -1;
      if (node->element) {
        afPartitionNode *root = FindRoot(node);
        // Merging is over, so the root's rank is reused for its label, complemented so that a
        // negative value marks a numbered root: the first class stores -1 and reads back 0, the
        // second stores -2 and reads back 1.
        if (root->rank >= 0) root->rank = ~classes++;
        label = ~root->rank;
      }
      ok = fpaf_afSeqPush(result, &label, mem) != MNull;
    }
  }

  fpaf_afReleaseMemStorage(&temp, mem);
  if (!ok) {
    *labels = MNull;
    return 0;
  }
  *labels = result;
  return classes;
}
