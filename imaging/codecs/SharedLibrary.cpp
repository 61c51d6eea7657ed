#include "SharedLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace imaging {

namespace {

// The system's side: open a library by file name, find a function in it.
// On failure both return null and say why.
#ifdef _WIN32
QString lastError()
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString why = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("unknown error");
    LocalFree(text);
    return why;
}

void* openLibrary(const char* fileName, QString& why)
{
    void* handle = LoadLibraryW(reinterpret_cast<const wchar_t*>(QString::fromUtf8(fileName).utf16()));
    if (!handle)
        why = lastError();
    return handle;
}

void* librarySymbol(void* handle, const char* name, QString& why)
{
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
    if (!address)
        why = QStringLiteral("%1: %2").arg(QLatin1String(name), lastError());
    return address;
}
#else
QString loaderError()
{
    const char* text = dlerror();
    return QString::fromLocal8Bit(text ? text : "unknown error");
}

void* openLibrary(const char* fileName, QString& why)
{
    // Every function bound now, so that a library too old for us is refused
    // here rather than failing in the middle of a picture; its symbols stay
    // its own.
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        why = loaderError();
    return handle;
}

void* librarySymbol(void* handle, const char* name, QString& why)
{
    dlerror();
    void* address = dlsym(handle, name);
    if (!address)
        why = loaderError();
    return address;
}
#endif

} // namespace

bool SharedLibrary::open()
{
    // Kept open for the life of the process: pictures of its formats may
    // come at any time, and libraries with threads of their own are not
    // safe to unload.
    m_handle = openLibrary(m_fileName, m_problem);
    return m_handle != nullptr;
}

void* SharedLibrary::address(const char* name)
{
    QString why;
    void* found = m_handle ? librarySymbol(m_handle, name, why) : nullptr;
    if (!found && m_problem.isEmpty())
        m_problem = why.isEmpty() ? QStringLiteral("it has no function %1").arg(QLatin1String(name)) : why;
    return found;
}

void SharedLibrary::raise(const char* formats) const
{
    throw ImagingError(QStringLiteral("%1 need %2 (%3), which cannot be loaded: %4")
                           .arg(QLatin1String(formats), QLatin1String(m_title), QLatin1String(m_fileName), m_problem));
}

} // namespace imaging
