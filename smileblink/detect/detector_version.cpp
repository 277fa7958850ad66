/*
 * detector_version.cpp - the smile and blink engines' version records.
 */
#include "qmsmileblink.h"

extern "C" {

const DetectorVersion QSSD_Version = {
    2, 0, 1230, 9, "2.0.1230.9", "12/02/2008", "qmimaging smile detection"};
const DetectorVersion QSBD_Version = {
    1, 5, 1230, 97, "1.5.1230.97", "12/02/2008", "qmimaging blink detection"};

QM_API const DetectorVersion *Quorvel_Smile_Detection_GetVersion(MVoid) { return &QSSD_Version; }
QM_API const DetectorVersion *Quorvel_Blink_Detection_GetVersion(MVoid) { return &QSBD_Version; }

}  // extern "C"
