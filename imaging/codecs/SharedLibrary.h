#pragma once
// Codec libraries that are costly to load (libheif with its HEVC and AV1
// codecs, libjxl, LibRaw with OpenMP) are not linked to the programs: each is
// opened the first time a picture of its formats is read or written, so a
// process that never meets one does not pay for loading it at start-up.
#include "imaging/ImagingError.h"

#include <QString>
#include <mutex>

namespace imaging {

// One library, opened by file name, its functions looked up by name.
class SharedLibrary {
public:
    // title: how users know the library ("libheif"); fileName: what the
    // system's loader is asked for (on Linux the library's SONAME).
    SharedLibrary(const char* title, const char* fileName) : m_title(title), m_fileName(fileName) {}
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library and runs setUp (which looks its functions up with
    // resolve and may initialise it) once, however many threads ask at the
    // same time. Afterwards, when the library could not be loaded or lacks a
    // function, raises an ImagingError saying that `formats` ("HEIF files")
    // need it and why it cannot be loaded.
    template <class SetUp>
    void load(const char* formats, SetUp&& setUp)
    {
        std::call_once(m_once, [&] {
            if (open())
                setUp();
        });
        if (!m_problem.isEmpty())
            raise(formats);
    }

    // For setUp: the function of that name. A missing one leaves the target
    // null and makes the library count as not loadable.
    template <class Fn>
    void resolve(Fn& target, const char* name)
    {
        target = reinterpret_cast<Fn>(address(name));
    }

private:
    bool open();
    void* address(const char* name);
    [[noreturn]] void raise(const char* formats) const;

    const char* m_title;
    const char* m_fileName;
    std::once_flag m_once;
    void* m_handle = nullptr;
    QString m_problem;  // empty once loaded and set up
};

// The functions a codec calls of one library, as a table of typed pointers
// (Table) that setUp fills through SharedLibrary::resolve. A codec lists its
// functions once, F(name) for each, in a macro; ORVANE_LIBRARY_MEMBER makes
// the members of the table from it and ORVANE_LIBRARY_RESOLVE the look-ups
// (in a setUp whose parameters are named library and table).
template <class Table>
class LibraryFunctions {
public:
    using SetUp = void (*)(SharedLibrary& library, Table& table);
    LibraryFunctions(const char* title, const char* fileName, SetUp setUp) : m_library(title, fileName), m_setUp(setUp)
    {
    }

    // The table, the library opened on the first call; raises the error of
    // SharedLibrary::load when it cannot be.
    const Table& get(const char* formats)
    {
        m_library.load(formats, [this] { m_setUp(m_library, m_table); });
        return m_table;
    }
    // The table without the check, for releasing what the library made: it
    // is loaded, since the object exists.
    const Table& loaded() const { return m_table; }

private:
    SharedLibrary m_library;
    SetUp m_setUp;
    Table m_table{};
};

} // namespace imaging

#define ORVANE_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
#define ORVANE_LIBRARY_RESOLVE(name) library.resolve(table.name, #name);
