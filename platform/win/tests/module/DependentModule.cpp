// A module that brings a library of its own along (QelWinTestLibrary).
extern "C" int QelWinTestLibraryValue();

extern "C" __attribute__((visibility("default"))) int QelWinTestDependentValue() { return QelWinTestLibraryValue(); }
