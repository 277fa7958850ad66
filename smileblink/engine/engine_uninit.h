/*
 * engine_uninit.h - the uninit rule the smile and blink engines share: a
 * null address is refused, a null engine is already released, an engine is
 * only released with the memory handle it was made with, and the address is
 * cleared after.
 */
#ifndef SMILEBLINK_ENGINE_ENGINE_UNINIT_H
#define SMILEBLINK_ENGINE_ENGINE_UNINIT_H

#include "qmcomdef.h"

namespace qsb {

template <class Engine>
MRESULT UninitEngine(MHandle mem, Engine **address, MVoid (*destroy)(Engine *, MHandle)) {
  if (!address) return QM_ERR_BAD_ARG;
  Engine *e = *address;
  if (!e) return QM_OK;
  if (e->mem != mem) return QM_ERR_BAD_ARG;
  destroy(e, mem);
  *address = MNull;
  return QM_OK;
}

}  // namespace qsb

#endif
