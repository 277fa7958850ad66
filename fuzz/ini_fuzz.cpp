// Fuzzes the INI parser and rewriter with arbitrary file contents. Beyond
// memory safety it checks that a file the context parses still parses after
// a rewrite and holds what was written, and that single-shot reads agree
// with the context on the written key.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "qmini.h"

static void Check(bool ok) {
  if (!ok) abort();
}

static char g_path[64];

// Writes the input as the file. A byte 0x01 followed by n stands for 9 * n
// letters, so that short inputs reach lines around the 2048-byte window.
static void WriteFile(const uint8_t *data, size_t size) {
  FILE *f = fopen(g_path, "wb");
  Check(f != nullptr);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x01 && i + 1 < size) {
      for (int k = 0; k < 9 * data[i + 1]; ++k) fputc('v', f);
      ++i;
    } else {
      fputc(data[i], f);
    }
  }
  Check(fclose(f) == 0);
}

// A name a request can spell back exactly: printable ASCII, no blank at its ends.
static bool Spellable(const char *name) {
  size_t n = strlen(name);
  if (n == 0 || n >= 64 || name[0] == ' ' || name[n - 1] == ' ') return false;
  for (size_t i = 0; i < n; ++i)
    if (name[i] < 0x20 || name[i] > 0x7E) return false;
  return true;
}

static bool ReadValue(MHandle h, const char *cat, const char *key, char *buf, MDWord size) {
  MIniParam p = {cat, key, buf, MINI_TYPE_STRING, size};
  return (h ? MIniReadS(h, &p) : MIniReadSingleS(g_path, &p)) == 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  if (!g_path[0]) snprintf(g_path, sizeof(g_path), "qm_ini_fuzz_%d.ini", static_cast<int>(getpid()));
  WriteFile(data, size);
  char buf[4096];
  // Arbitrary requests on the raw file: the single-shot scan must end cleanly.
  ReadValue(nullptr, "a", "k", buf, sizeof(buf));
  MLong v = 0;
  MIniParam iv = {nullptr, "path", &v, MINI_TYPE_INT, 4};
  MIniReadSingleS(g_path, &iv);

  MHandle h = MIniStartS(g_path);
  if (!h) {
    remove(g_path);
    return 0;
  }
  MLong nameSize = sizeof(buf);
  int categories = 0;
  for (MBool ok = MIniFindFirstCategoryS(h, buf, &nameSize); ok && categories < 1000;
       ok = MIniFindNextCategoryS(h, buf, &nameSize), ++categories)
    nameSize = sizeof(buf);
  // Change the first category, if any, and add one.
  nameSize = sizeof(buf);
  char first[4096] = "a";
  if (MIniFindFirstCategoryS(h, buf, &nameSize) && Spellable(buf)) strcpy(first, buf);
  MIniParam w1 = {first, "fuzz_key", const_cast<char *>("value one"), MINI_TYPE_STRING, 10};
  MIniParam w2 = {"fuzz category", "k2", const_cast<char *>("2"), MINI_TYPE_STRING, 2};
  Check(MIniWriteS(h, &w1) == 1);
  Check(MIniWriteS(h, &w2) == 1);
  MIniEndS(h);

  // What the context wrote parses again and reads back, both ways.
  h = MIniStartS(g_path);
  Check(h != nullptr);
  Check(ReadValue(h, "fuzz category", "k2", buf, sizeof(buf)) && strcmp(buf, "2") == 0);
  Check(ReadValue(h, first, "fuzz_key", buf, sizeof(buf)) && strcmp(buf, "value one") == 0);
  MIniEndS(h);
  Check(ReadValue(nullptr, "fuzz category", "k2", buf, sizeof(buf)) && strcmp(buf, "2") == 0);

  // A single-shot write keeps the file parseable as well.
  MIniParam w3 = {first, "fuzz_key", const_cast<char *>("v3"), MINI_TYPE_STRING, 3};
  Check(MIniWriteSingleS(g_path, &w3) == 1);
  h = MIniStartS(g_path);
  Check(h != nullptr);
  Check(ReadValue(h, first, "fuzz_key", buf, sizeof(buf)));
  MIniEndS(h);
  remove(g_path);
  return 0;
}
