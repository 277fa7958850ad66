/*
 * tool_files.h - the files the face model tools read and write: whole
 * files as bytes, files replaced whole (written beside, then renamed), and
 * binary PGM / PPM pictures.
 */
#ifndef TOOLS_CASCADE_TRAINER_TOOL_FILES_H
#define TOOLS_CASCADE_TRAINER_TOOL_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trainer {

/* The file's bytes (empty when it cannot be read). */
std::vector<uint8_t> ReadFileBytes(const std::string &path);
/* Writes PATH.tmp and renames it over PATH (a device or FIFO at PATH is
   written directly); false on any failure. */
bool ReplaceFile(const std::string &path, const void *data, size_t n);
bool ReplaceFile(const std::string &path, const std::vector<uint8_t> &bytes);

struct Picture {
  int width = 0, height = 0, channels = 0; /* 1 (P5) or 3 (P6) */
  std::vector<uint8_t> px;
};
/* Reads a binary PGM or PPM of 8-bit samples; false when it is not one. */
bool ReadPnm(const std::string &path, Picture *out);

}  // namespace trainer

#endif
