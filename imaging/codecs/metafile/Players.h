#pragma once
#include "imaging/ByteIO.h"

#include <QImage>
#include <QString>

namespace imaging::metafile {

// The size a metafile asks for, in pixels at 96 DPI.
struct NaturalSize {
    double width = 0;
    double height = 0;
    QString detail;  // words for the type description
};

NaturalSize wmfSize(Span file);
NaturalSize emfSize(Span file);

// Replays the records onto the picture, which the drawing fills whatever its size.
void playWmf(Span file, QImage& picture);
void playEmf(Span file, QImage& picture);

// Records a metafile may hold before we call it damaged.
constexpr std::size_t kMaxRecords = 1000000;

} // namespace imaging::metafile
