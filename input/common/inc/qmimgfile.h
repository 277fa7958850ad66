/*
 * qmimgfile.h - bitmaps saved into and loaded from image files through the
 * codec components registered in a component manager (qmcodec.h), and the
 * questions about a file answered without decoding it.
 */
#ifndef QMIMGFILE_H
#define QMIMGFILE_H

#include "qmcm.h"
#include "qmdisplay.h"
#include "qmstream.h"

QM_EXTERN_C_BEGIN

/*
 * Saves every row of the bitmap as a file of the type (FileTypeFlag) through
 * the best encoder registered for it, written from the stream's position.
 * quality: JPEG quality 3 to 100 (0 to 2 are raised to 3; above 100 or
 * negative gives 2). encoderColorID: the colour ID the encoder is asked to
 * work in (for JPEG the chroma sampling). 0; 2 for a null argument, type 0
 * or no encoder; 3 for GIF and WBMP (nothing written); 4; 0x1004; 0x1007.
 */
QM_API MRESULT MdBitmapSaveEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap, MLong lQuality,
                              MDWord dwEncoderColorID);
/* Quality 90 in the bitmap's own format. */
QM_API MRESULT MdBitmapSave(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap);
/*
 * The path forms: arguments and type are checked before the file is touched;
 * the new file replaces an existing one only once it is complete (keeping its
 * permission bits), so a failure leaves it byte for byte and no temporary
 * behind. 0x1007 when the file cannot be created or written.
 */
QM_API MRESULT MdBitmapSave2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap);
QM_API MRESULT MdBitmapSaveEx2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap,
                               MLong lQuality, MDWord dwEncoderColorID);
/* The PixelArrayFormat id of a colour ID (unknown codes come back unchanged). */
QM_API MDWord MdUtilPixelFormatNew2Old(MDWord dwColorID);

/*
 * Loads the file (type 0: found from the content) into the bitmap. The
 * caller sets dwPixelArrayFormat; a width or height below 1 takes the image's
 * size (both written); a null pPlane[0] makes the load allocate the planes,
 * else the caller's planes receive the pixels (resampled when the size
 * differs). Pixels of a GIF outside its frame are 0xFF bytes. The stream is
 * left where it was. 0; 2 for a null argument, format 0, a type that is not
 * loadable or no decoder; 3 for a YUV target from anything but JPEG; 4;
 * 0x1005; 0x1006; 0x1008 (path forms: the file cannot be opened). On failure
 * planes allocated here are freed and the record zeroed.
 */
QM_API MRESULT MdBitmapLoad(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap);
QM_API MRESULT MdBitmapLoad2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap);
/*
 * As MdBitmapLoad; with a non-zero option a JPEG into 16-bit 5-6-5
 * (0x15000454, 0x15001454) is decoded stepwise with dithered bands and the
 * status comes back unfiltered.
 */
QM_API MRESULT MdBitmapLoadEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap, MDWord dwOption);
QM_API MRESULT MdBitmapLoadEx2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap,
                               MDWord dwOption);

/*
 * As MdBitmapLoad, honouring transparency: a GIF frame with a transparent
 * index (or an ICO picture) is decoded as B,G,R,A and blended by its alpha
 * onto the pixels already in a 24-bit or 5-6-5 bitmap (another format
 * without alpha gives 2); a 32-bit target with alpha receives the alpha as
 * decoded, 0x37005777 as bytes R, G, B, A. PNGs are loaded as by
 * MdBitmapLoad.
 */
QM_API MRESULT MdBitmapLoadWithTransColor(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap);
QM_API MRESULT MdBitmapLoadWithTransColor2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap);
/* 1 for 32-bit images, ICO and GIFs whose first frame has a transparent
 * index; PNGs answer through their decoder (the library's does not: its
 * status comes back). Unfiltered. */
QM_API MRESULT MdUtilsImgIsTransparent(hQMCM hMgr, HMSTREAM hStream, MDWord *pdwTransparent);
/* MImgGetFileInfo (qmcodec.h). */
QM_API MRESULT MdUtilsImgGetFileInfo(hQMCM hMgr, HMSTREAM hStream, MDWord *pdwType, MDWord *pdwSize, MDWord *pdwKind,
                                     MDWord *pdwDepth);
/* 0 for the formats the transparent load merges onto, 3 for others, 2 for null. */
QM_API MRESULT MdUtilAddLogoEx(MBITMAP *pBitmap);

/*
 * The stepwise load of a JPEG into an allocated target, 16 rows a step.
 * maxScale 1, 2, 4 or 8 bounds the decoder's reduction; resample 0, 1 or 2
 * (bilinear). MdBitmapLoadStart decodes through a half-way bitmap (large
 * reductions) or a copy of the target's size, which reaches the target only
 * when every row was decoded; the Ex forms decode into the target, with
 * band (non-zero) into 5-6-5 targets through dithered YUV bands, the chroma
 * optionally adjusted by two tables of 256 entries indexed by luma.
 * *steps: the steps to run. 0; 2 bad arguments (a target without area or
 * planes among them); 3 a type other than JPEG; 4. A failing step releases
 * the handle. Unfiltered.
 */
QM_API MRESULT MdBitmapLoadStart(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pTarget, MLong lMaxScale,
                                 MDWord dwResample, MHandle *phLoad, MLong *plSteps);
QM_API MRESULT MdBitmapLoadStartEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pTarget, MLong lMaxScale,
                                   MDWord dwResample, MHandle *phLoad, MLong *plSteps, MDWord dwBand);
QM_API MRESULT MdBitmapLoadStartExWithUVOffsetTable(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pTarget,
                                                    MLong lMaxScale, MDWord dwResample, MHandle *phLoad,
                                                    MLong *plSteps, MDWord dwBand, const MLong *pFirstTable,
                                                    const MLong *pSecondTable);
QM_API MRESULT MdBitmapLoadDoStep(MHandle hLoad);
/* Finishes (the copy reaches the target when complete) and releases; null accepted. 0. */
QM_API MRESULT MdBitmapLoadEnd(MHandle hLoad);

/* The file type found from the content. 0; 2; 4; 0x1005; 0x1006. */
QM_API MRESULT MdGetImgFileFormat(hQMCM hMgr, HMSTREAM hStream, MDWord *pdwFileType);
/*
 * info: file type, kind (GIF: 2 one frame, 3 several), width, height, bits
 * per pixel. The stream is left where it was. 0; 2; 3; 4; 0x1005; 0x1006.
 */
QM_API MRESULT MdGetImgFileInfo(hQMCM hMgr, HMSTREAM hStream, MDWord info[5]);
/* 1 for BMP, JPEG, GIF, PNG, WBMP, TIFF and ICO, else 0. */
QM_API MBool MdUtils_bSupportedFileFormat(MDWord dwFileType);

/*
 * Cropped load: the rectangle of the picture scaled to W x H (right and
 * bottom exclusive, inside W x H) decoded into an RGB bitmap without alpha
 * (the 16-, 24- and 32-bit RGB codes). A bitmap without a size takes the
 * rectangle's; planes are allocated when absent (freed again on failure).
 * JPEG: the decoder delivers the rectangle (a rectangle of four odd edges
 * first gets even left and right, in *pRect). Other types are decoded whole
 * at W x H, then the rectangle is cut out and resampled, and *pRect reads
 * {0, 0, bitmap width, bitmap height}. 0; 2 for a bad argument, another
 * bitmap format or a type that is not loadable; 3; 4; 0x1005; 0x1006;
 * 0x1008 (path form: the file cannot be opened).
 */
QM_API MRESULT MdBitmapLoadFilewithCropEx(hQMCM hMgr, HMSTREAM hStream, MLong lWidth, MLong lHeight, MRECT *pRect,
                                          MBITMAP *pBitmap);
QM_API MRESULT MdBitmapLoadFilewithCrop(hQMCM hMgr, HMSTREAM hStream, MLong lWidth, MLong lHeight, MRECT *pRect,
                                        MBITMAP *pBitmap);
QM_API MRESULT MdBitmapLoadFilewithCrop2(hQMCM hMgr, const MChar *pszPath, MLong lWidth, MLong lHeight,
                                         MRECT *pRect, MBITMAP *pBitmap);
/*
 * JPEG crop: the rectangle of the JPEG scaled to W x H written as a new
 * file of the type (1 BMP, 2 JPEG in the source's sampling at quality 90,
 * 8 PNG from 5-6-5 rows), decoded and encoded 16 rows at a time (at the
 * picture's own size the decoded bands keep to the 16-row grid). A
 * rectangle of four odd edges first gets even right and bottom, in *pRect.
 * 0; 2 for a bad argument or a source that is not a JPEG; the decoder's or
 * encoder's failure (a partial target stays).
 */
QM_API MRESULT MdBitmapJpgFileCrop(hQMCM hMgr, HMSTREAM hSource, MLong lWidth, MLong lHeight, MRECT *pRect,
                                   MDWord dwFileType, HMSTREAM hTarget);
/* By path; the target may be the source: it is replaced only once the new
 * file is complete, so any failure leaves it as it was. 0x1006 when the
 * source cannot be opened, 0x1007 when the target cannot be written. */
QM_API MRESULT MdBitmapJpgFileCrop2(hQMCM hMgr, const MChar *pszSource, MLong lWidth, MLong lHeight, MRECT *pRect,
                                    MDWord dwFileType, const MChar *pszTarget);

/*
 * The EXIF thumbnail of a JPEG decoded into the bitmap as by MdBitmapLoadEx.
 * The stream is left where it was. The EXIF layer's failure without
 * thumbnail (3; 2 for a thumbnail of no bytes); else as MdBitmapLoadEx.
 */
QM_API MRESULT MdBitmapLoadJPEGThumbEx(hQMCM hMgr, HMSTREAM hStream, MBITMAP *pBitmap, MDWord dwOption);
QM_API MRESULT MdBitmapLoadJPEGThumb(hQMCM hMgr, HMSTREAM hStream, MBITMAP *pBitmap);
QM_API MRESULT MdBitmapLoadJPEGThumbEx2(hQMCM hMgr, const MChar *pszPath, MBITMAP *pBitmap, MDWord dwOption);
QM_API MRESULT MdBitmapLoadJPEGThumb2(hQMCM hMgr, const MChar *pszPath, MBITMAP *pBitmap);
/*
 * The thumbnail when it is at least the bitmap's size (any thumbnail for a
 * bitmap without a size), else, or when its decode fails, the file itself,
 * as by MdBitmapLoadEx. The stream is left where it was.
 */
QM_API MRESULT MdBitmapLoadFastEx(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap,
                                  MDWord dwOption);
QM_API MRESULT MdBitmapLoadFast(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap);
QM_API MRESULT MdBitmapLoadFastEx2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap,
                                   MDWord dwOption);
QM_API MRESULT MdBitmapLoadFast2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap);
/* The thumbnail's width and height (0 and 0 on failure); either may be null. */
QM_API MRESULT MdImgGetJPEGThumbSize(hQMCM hMgr, HMSTREAM hStream, MDWord *pdwWidth, MDWord *pdwHeight);
/*
 * The thumbnail decoded into the box of the bitmap's lWidth x lHeight by a
 * fit mode: -15 fit inside, -14 fill (cover and keep the centre), -13 fill
 * for pictures at least as wide as tall, else fit; -12 fit for pictures
 * wider than tall, else fill (MdUtilsCalcFitin_OutSize). The bitmap's size
 * becomes the kept rectangle's and its planes are allocated anew. On any
 * failure (another mode or a box side below 1: 2) the bitmap's planes are
 * freed and the record cleared. Unfiltered.
 */
QM_API MRESULT MdImgGetJPEGThumb(hQMCM hMgr, HMSTREAM hStream, MBITMAP *pBitmap, MLong lFitMode, MDWord dwFitFlag);

/*
 * Loads into a box: the RGB bitmap's (no alpha) lWidth x lHeight is the box
 * and the picture is fitted inside it (centred, the bitmap's other pixels
 * kept) or fills it with its centre, by the fit modes of MdImgGetJPEGThumb
 * and -11 (fit; in the enlarging thumbnail road it does not enlarge).
 * source 0: a JPEG's EXIF thumbnail when it covers the box, else the photo;
 * 1 the photo; 2 the thumbnail, enlarged unless the photo itself is smaller
 * than the box. A failed thumbnail decode loads the photo. Other types are
 * laid over the bitmap's pixels by MdBitmapLoadWithTransColor. Planes are
 * allocated when absent (freed again on failure). 2 for a bad argument, a
 * box side below 1, another format, mode or source; as MdBitmapLoad.
 */
QM_API MRESULT MdBitmapLoadWithFitMode(hQMCM hMgr, HMSTREAM hStream, MDWord dwFileType, MBITMAP *pBitmap,
                                       MLong lFitMode, MDWord dwSource);
QM_API MRESULT MdBitmapLoadWithFitMode2(hQMCM hMgr, const MChar *pszPath, MDWord dwFileType, MBITMAP *pBitmap,
                                        MLong lFitMode, MDWord dwSource);
/* The JPEG and the general roads of the photo (the bitmap's planes given);
 * fitFlag as in MdUtilsCalcFitin_OutSize. Unfiltered. */
QM_API MRESULT MdImgGetJPGBitmapWithFitMode(hQMCM hMgr, HMSTREAM hStream, MBITMAP *pBitmap, MLong lFitMode,
                                            MDWord dwFitFlag);
QM_API MRESULT MdImgGetBitmapWithFitMode(hQMCM hMgr, HMSTREAM hStream, MBITMAP *pBitmap, MLong lFitMode,
                                         MDWord dwFitFlag);

/*
 * A turned or mirrored copy of a JPEG (rotation 0, 90, 180 or 270 clockwise;
 * flip 1 left-right, 2 top-bottom, mirrored after the turn) with its EXIF
 * block kept: pixel dimensions updated, the thumbnail turned the same way,
 * the orientation tag untouched. Needs the JPEG transform component
 * 0x81001802 (a plug-in, see README; 2 without it), which turns pictures
 * whose size is a multiple of their MCU size on the compressed blocks;
 * others are decoded, turned and encoded again (quality 85) band by band
 * through the JPEG decoder and encoder components. Sets the manager's
 * global data 0x92000005 to 1 and leaves it set. Both streams are written
 * from the start and put back where they were. Statuses unfiltered: 2 for a
 * null stream, another rotation, rotation 0 with flip 0 or a source that is
 * not a JPEG; 3 for an R,G,B-coded JPEG off the MCU grid; 4.
 */
QM_API MRESULT MdFileRotateFlip(hQMCM hMgr, HMSTREAM hSource, HMSTREAM hTarget, MLong lRotation, MLong lFlip);
/* By path; the target may be the source: it is replaced only once the new
 * file is complete, so any failure leaves it as it was. 2 for a null path or
 * rotation 0 with flip 0, or when either file cannot be opened. */
QM_API MRESULT MdFileRotateFlip2(hQMCM hMgr, const MChar *pszSource, const MChar *pszTarget, MLong lRotation,
                                 MLong lFlip);

/*
 * A JPEG re-encoded at width x height (4:2:0, or grey from grey) within a
 * byte budget: the highest quality of 90, 80, ... 40 whose output fits
 * (large pictures: estimated on a half-size version, then tried from the
 * estimate + 10 down in steps of 5); a budget of 0 or less: one encode at
 * quality 90. The source is decoded band by band; only a complete fitting
 * encode reaches the target, written from its start. 0; 2 for a null
 * argument, a side below 1, a source that is not a JPEG or no quality of 40
 * or more fitting; 4; 3; 0x1001; 0x1005; 0x1006; 0x1007 (0x1008: the path
 * form cannot open the source).
 */
QM_API MRESULT MdFileResizeStream(hQMCM hMgr, HMSTREAM hSource, MLong lWidth, MLong lHeight, MLong lBudget,
                                  HMSTREAM hTarget);
/* By path; the target may be the source: it is replaced only once the new
 * file is complete, so any failure leaves it as it was and a source that is
 * not a JPEG creates nothing. */
QM_API MRESULT MdFileResize(hQMCM hMgr, const MChar *pszSource, MLong lWidth, MLong lHeight, MLong lBudget,
                            const MChar *pszTarget);
/*
 * Appends the whole source (from its start) to the target at its position.
 * 0 (also for a null target or an empty source: nothing copied); 2 for a
 * null source; 4; 0x1005; 0x1006 when a read moves nothing before the end,
 * 0x1007 when a write does.
 */
QM_API MRESULT MdUtilCopyStream(HMSTREAM hSource, HMSTREAM hTarget);

QM_EXTERN_C_END

#endif /* QMIMGFILE_H */
