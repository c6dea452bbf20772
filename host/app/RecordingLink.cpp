/*
 * Looks up the plug-in's recording functions in a library that is already loaded and stores them
 * for the inline wrappers.
 */
#include "app/RecordingLink.h"

#include <dlfcn.h>

bool RecordingLink::Bind(const std::string& libraryPath)
{
    // Cleared first, so a failed lookup leaves no pointers from an earlier library.
    set_ = nullptr;
    clear_ = nullptr;
    read_ = nullptr;
    shape_ = nullptr;
    wavesStart_ = nullptr;
    wavesStop_ = nullptr;
    // RTLD_NOLOAD yields a handle only if the library is resident, so no second load happens here.
    void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    auto set = reinterpret_cast<RecordingSetFn>(dlsym(library, kRecordingSetExport));
    auto clear = reinterpret_cast<RecordingClearFn>(dlsym(library, kRecordingClearExport));
    auto read = reinterpret_cast<RecordingReadFn>(dlsym(library, kRecordingReadExport));
    auto shape = reinterpret_cast<InstructionShapeFn>(dlsym(library, kInstructionShapeExport));
    wavesStart_ = reinterpret_cast<WavesStartFn>(dlsym(library, kWavesStartExport));
    wavesStop_ = reinterpret_cast<WavesStopFn>(dlsym(library, kWavesStopExport));
    // The session's binding keeps the library loaded.
    dlclose(library);
    // These four are required together; the waveform pair is optional and does not affect the
    // result.
    if (!set || !clear || !read || !shape)
        return false;
    set_ = set;
    clear_ = clear;
    read_ = read;
    shape_ = shape;
    return true;
}
