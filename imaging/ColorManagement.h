#pragma once
#include "FileType.h"

#include <QByteArray>
#include <QImage>

namespace imaging {

// Colour profiles and the conversion of pixels to sRGB, on Little CMS.
//
// Pictures carry their ICC profile unchanged in Metadata::icc; their pixels are
// in the colours that profile describes. A picture without a profile is sRGB.
// Conversions use the relative colorimetric intent with black point
// compensation: every colour that sRGB can show stays exactly as the profile
// describes it, only colours beyond sRGB's gamut are clipped to its edge, and
// a profile whose black is not zero keeps its shadows apart. The profiles of
// photos (Adobe RGB, Display P3, the ones made from a colour description) are
// matrix-shaper profiles without perceptual tables, for which the perceptual
// intent would give the same result; for profiles with tables, the outcome
// then does not depend on how a vendor built its perceptual mapping.

// The profile as it may be written into a file: one that Little CMS opens,
// whose header states a size the data hold (bytes after that size are cut
// off), and that describes RGB or grey colours of a device or colour space.
// Empty for anything else, such as a 1-byte block, a truncated profile, a
// CMYK or Lab profile (which the RGB pixels in memory never are in).
QByteArray usableIccProfile(const QByteArray& icc);

// True when the profile is usable and describes other colours than sRGB, so
// that pixels read with it look wrong without it.
bool describesOtherThanSrgb(const QByteArray& icc);

// Converts the pixels from the colours the profile describes to sRGB, 8 bits
// per channel; alpha stays as it is. RGB888, ARGB32, RGB32 pictures are
// converted pixel by pixel, palette pictures (Indexed8, Mono) by their colour
// table, Grayscale8 by its grey levels. Returns false, leaving the picture
// untouched, when the profile is not usable, is sRGB, or the picture has
// another format.
bool convertToSrgb(QImage& picture, const QByteArray& icc);

// The picture as a screen (taken to be sRGB) should show it: a converted copy
// when the profile describes other colours, else the picture itself.
QImage inSrgb(const QImage& picture, const QByteArray& icc);

// An ICC profile for the colour description of an HEIF/AVIF file (the nclx
// box, values as in ITU-T H.273): its colour primaries and transfer
// characteristics. Empty when the description means sRGB (or says nothing),
// or when it names primaries or a transfer no ICC curve expresses here (such
// as the PQ and HLG curves of HDR pictures, left as sRGB).
QByteArray iccProfileFromNclx(int colourPrimaries, int transferCharacteristics);

// True when files of this type keep an ICC profile when we write them.
bool formatHoldsColourProfile(FileType type);

} // namespace imaging
