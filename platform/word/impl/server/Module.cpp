// QelWord.so: the word processor as an in-process server. Every object made through its
// class factory is a new, independent Application, as a new word processor process
// would be: made visible, it stays until it quits.
#include "com/server.h"
#include "om/Objects.h"

namespace {

HRESULT CreateApplication(REFIID riid, void** ppv) { return word::CreateProgramApplication(riid, ppv); }

constexpr com::ServerClass kClasses[] = {
    {&Word::CLSID_Application, u"Word Application", u"Word.Application.9", u"Word.Application", u"Apartment",
     nullptr, &CreateApplication},
};

com::ServerModule g_module({kClasses, nullptr, {}, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
