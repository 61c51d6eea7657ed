#pragma once
#include "imaging/ByteIO.h"
#include "imaging/Metadata.h"

#include <QByteArray>

namespace imaging::jpeg2000 {

// What a JP2 file carries beside the code stream that OpenJPEG does not hand
// out: the resolution box and the metadata kept in uuid boxes.
struct Jp2Extras {
    int dpiX = 0;
    int dpiY = 0;
    QByteArray exif;
    QByteArray xmp;
    QByteArray iptc;
    QByteArray icc;
};

// Walks the top-level boxes (and the header box) of a JP2 file. Damaged or
// missing boxes are ignored here: the code stream decoder judges the file.
Jp2Extras readJp2Boxes(Span file);

// Adds a resolution box to the header box and the metadata uuid boxes before
// the code stream of a JP2 file as OpenJPEG wrote it. With withIcc and a
// profile in the metadata, the colour box names the profile instead of the
// enumerated colour space (the OpenJPEG at hand cannot write one itself).
QByteArray addJp2Boxes(const QByteArray& jp2, int dpiX, int dpiY, const Metadata& metadata, bool withIcc);

} // namespace imaging::jpeg2000
