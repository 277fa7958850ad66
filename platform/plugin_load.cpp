// Loading plug-in libraries with the dynamic loader. A library is taken only
// from the absolute path that the registry names, opened once per plug-in
// manager, and kept open until the plug-in manager is destroyed.
#include <dlfcn.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "platform/plugin_mgr.h"
#include "platform/stream_file.h"
#include "qmmem.h"

namespace {

const MDWord kPathBufferSize = 256;

MLong LibraryCount(MPlugInMgr *m) {
  MLong n = 0;
  if (m->pLibraries != MNull) QDK_DArrayGetCount(m->pLibraries, &n);
  return n;
}

MVoid *LibraryAt(MPlugInMgr *m, MLong i) {
  MVoid *p = MNull;
  QDK_DArrayGetAt(m->pLibraries, i, &p);
  MVoid *handle = MNull;
  if (p != MNull) memcpy(&handle, p, sizeof(handle));
  return handle;
}

bool IsKept(MPlugInMgr *m, MVoid *handle) {
  for (MLong i = LibraryCount(m) - 1; i >= 0; --i) {
    if (LibraryAt(m, i) == handle) return true;
  }
  return false;
}

MRESULT OpenAndRegister(MPlugInMgr *m, const MChar *path) {
  // Relative names would be searched in the loader's paths and the working
  // folder; only a library at the named place is taken.
  if (path[0] != '/') return QM_ERR_FAILED;
  // The loader's own open blocks on a FIFO: only a regular file is handed to it.
  const int fd = qm::OpenRegularFile(path, O_RDONLY, 0);
  if (fd < 0) return QM_ERR_FAILED;
  close(fd);
  MVoid *lib = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  if (lib == MNull) return QM_ERR_FAILED;
  if (IsKept(m, lib)) {
    // Already open and registered: opening it again only raised the loader's
    // count, and registering again could not add what it lacked.
    dlclose(lib);
    return QM_ERR_FAILED;
  }
  MVoid *sym = dlsym(lib, QPL_REGISTER_COMPONENTS_NAME);
  if (sym == MNull) {
    dlclose(lib);
    return QM_ERR_FAILED;
  }
  const MRESULT rc = QDK_DArrayAdd(m->pLibraries, &lib, MNull);
  if (rc != QM_OK) {
    dlclose(lib);
    return rc;
  }
  QPLRegisterComponentsFn entry;
  memcpy(&entry, &sym, sizeof(entry));
  return entry(m->hQMCM);
}

}  // namespace

namespace qmplugin {

MRESULT LoadPlugIn(MPlugInMgr *m, MDWord id) {
  if (m == MNull) return QM_ERR_BAD_ARG;
  if (m->hRegistry == MNull || m->pLibraries == MNull) return QM_ERR_FAILED;
  MChar *path = static_cast<MChar *>(MMemAlloc(m->hMemoryMgr, kPathBufferSize));
  if (path == MNull) return QM_ERR_NO_MEMORY;
  memset(path, 0, kPathBufferSize);
  MRESULT rc = QM_ERR_FAILED;
  if (ReadRegistryString(m, id, "path", path, kPathBufferSize)) rc = OpenAndRegister(m, path);
  MMemFree(m->hMemoryMgr, path);
  return rc;
}

MVoid CloseLibraries(MPlugInMgr *m) {
  for (MLong i = LibraryCount(m) - 1; i >= 0; --i) {
    MVoid *lib = LibraryAt(m, i);
    if (lib != MNull) dlclose(lib);
  }
  if (m->pLibraries != MNull) QDK_DArrayRemoveAll(m->pLibraries);
}

}  // namespace qmplugin
