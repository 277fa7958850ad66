// jpg_tables.h - constant tables shared by the JPEG encoder and decoder.
#ifndef QM_CODECS_JPEG_JPG_TABLES_H
#define QM_CODECS_JPEG_JPG_TABLES_H

#include <stdint.h>

#include "qmcomdef.h"

// Declares constant tables with their exact bounds, which the definitions must match. The natural
// order table has 80 entries for the 64 coefficients of a block, so an index up to 16 past the
// last coefficient still falls inside it.
extern const MByte jpg_natural_order[80];
extern const MByte jpg_zigzag_tbl[64];
extern const MByte jpg_std_luminance_quant_tbl[64];
extern const MByte jpg_std_chrominance_quant_tbl[64];
// JPEG Huffman codes are 1 to 16 bits long, so 17 entries let the length itself be the index.
extern const MByte jpg_bits_dc_luminance[17];
extern const MByte jpg_val_dc_luminance[12];
extern const MByte jpg_bits_dc_chrominance[17];
extern const MByte jpg_val_dc_chrominance[12];
extern const MByte jpg_bits_ac_luminance[17];
extern const MByte jpg_val_ac_luminance[162];
extern const MByte jpg_bits_ac_chrominance[17];
extern const MByte jpg_val_ac_chrominance[162];
extern const MByte jpg_bits_ac_luminance_clip[17];
extern const MByte jpg_val_ac_luminance_clip[41];
extern const MByte jpg_bits_ac_chrominance_clip[17];
extern const MByte jpg_val_ac_chrominance_clip[41];
extern const MWord jpg_aanscale_tbl[64];
extern const MWord jpg_invquant_tbl[256];
extern const int16_t jpg_idct_scale_tbl[4][64];
extern const MByte jpg_layer_tbl[23];
extern const MByte jpg_yuv_tbl[23];
extern const MByte jpg_yccrun_tbl[69];
extern const MByte jpg_mcumode_tbl[9];
extern const MByte jpg_yccsubsample_tbl[5];
extern const MByte jpg_valbits_tbl[32];
// A reference to an array, indexed like the array itself: 8 rows of 256.
extern const int32_t (&jpg_rgb2ycc_tbl)[8][256];
extern const MByte jpg_yuvsample_tbl[9];
extern const int32_t jpg_extend_tbl[16];
extern const int32_t jpg_scalese_tbl[4];

#endif
