// Records of an INI context, shared by its parse, its requests and its end.
#ifndef PLATFORM_INI_CONTEXT_H
#define PLATFORM_INI_CONTEXT_H

#include "platform/ini_internal.h"

namespace qm {
namespace ini {

enum : MDWord {
  kStateFile = 0,           // from the file (unchanged)
  kStateChanged = 1,        // key from the file, value changed
  kStateAdded = 2,          // added through the context
  kStateRemoved = 3,        // from the file, removed
  kStateAddedRemoved = 4,   // added, then removed
};

inline bool IsRemoved(MDWord state) { return state == kStateRemoved || state == kStateAddedRemoved; }

struct MIniKey {
  MChar *pszName;   // one allocation: the key, a zero byte, the value, a zero byte
  MChar *pszValue;  // points into that allocation
  MLong lStart;     // offsets of its line (an added key: the next category's line, or 0 and 0)
  MLong lEnd;
  MDWord dwState;
  MIniKey *pNext;
};

struct MIniCategory {
  MChar *pszName;
  MLong lStart;     // offsets of its category line; 0 and 0 when added
  MLong lEnd;
  MDWord dwState;
  MIniKey *pFirstKey;
  MIniKey *pLastKey;
  MIniCategory *pNext;
};

const int kCategoriesPerBlock = 8;
const int kKeysPerBlock = 128;

struct CategoryBlock {
  MIniCategory records[kCategoriesPerBlock];
  CategoryBlock *pNext;
};

struct KeyBlock {
  MIniKey records[kKeysPerBlock];
  KeyBlock *pNext;
};

struct MIniContext {
  HMSTREAM hFile;
  MChar *pWindow;        // kWindow bytes: the parse window and formatting scratch
  MChar *pszPath;        // the INI path (its rewrite goes through "<path>_tmp")
  MIniCategory *pFirstCategory;
  MIniCategory *pLastCategory;
  MIniCategory *pEnumCursor;
  CategoryBlock firstCategoryBlock;
  KeyBlock firstKeyBlock;
  CategoryBlock *pCurrentCategoryBlock;
  KeyBlock *pCurrentKeyBlock;
  MLong lCategoryUsed;
  MLong lKeyUsed;
  MBool bModified;
};

// Writes the context's changes to its file through the temporary file.
void RewriteFile(MIniContext *ctx);

}  // namespace ini
}  // namespace qm

#endif  // PLATFORM_INI_CONTEXT_H
