// What differs between the program's two builds, and the version both carry.
#include "FormMain.h"

#ifndef KESTRUM_VERSION_MAJOR
#error "the build gives the program's version"
#endif

namespace kestrum {

ProgramVersion KestrumVersion() { return {KESTRUM_VERSION_MAJOR, KESTRUM_VERSION_MINOR, KESTRUM_VERSION_REVISION}; }

bool JapaneseDesign()
{
#ifdef KESTRUM_JAPANESE_DESIGN
    return true;
#else
    return false;
#endif
}

}  // namespace kestrum
