#include "FuzzReader.h"

// The player draws text, which needs Qt's font database: bring up a
// windowless application once.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

ORVANE_FUZZ_READER(imaging::FileType::WMF)
