#pragma once

namespace imaging {

// File type codes. The numbers are what pictures are compared by (same format
// as the output or not) and what the fact texts show, so they never change.
enum class FileType : int {
    Unknown = 0,
    TIFF = 1,
    GIF = 2,
    JPEG = 3,
    PCX = 4,
    BMP = 5,
    ICO = 6,
    CUR = 7,
    PNG = 8,
    WMF = 9,
    EMF = 10,
    TGA = 11,
    PXM = 12,
    JP2 = 13,
    J2K = 14,
    AVI = 15,
    WBMP = 16,
    PS = 17,
    PDF = 18,
    DCX = 19,
    PSD = 24,
    // Formats of today, after every code the older table gives a meaning.
    HEIF = 25,
    AVIF = 26,
    WEBP = 27,
    JXL = 28,
    RAW = 29,
    // Formats only the editor reads; they have no code in Orvane's table.
    DDS = 100,
    XPM = 101,
    MNG = 102,
    JNG = 103,
};

} // namespace imaging
