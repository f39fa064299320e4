// The word processor the add-in's demos drive: started in-process, with the stand-in's test
// interface the demos draw and script through.
#pragma once

#include <cstdio>

#include "DemoControls.h"
#include "com/atl.h"
#include "word/wrappers.h"

namespace qeldemo {

struct DemoWord {
    Word::_ApplicationPtr app;
    CComQIPtr<Word::IWordStandInTest> test;
};

inline DemoWord StartWord()
{
    CLSID clsid{};
    Check(CLSIDFromProgID(u"Word.Application", &clsid), "finding the word processor");
    DemoWord word;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, Word::IID__Application,
                           reinterpret_cast<void**>(&word.app)),
          "starting the word processor");
    word.test = static_cast<IUnknown*>(word.app.GetInterfacePtr());
    if (!word.test) throw Failed("the word processor has no test interface");
    return word;
}

// Runs a demo's part in the word processor and quits it without saving, whatever happened:
// a failed check or a failed call of the word processor is printed under the program's name
// and gives 2, otherwise the part's own result.
template <class Part>
int RunInWord(const char* name, DemoWord& word, Part part)
{
    int result = 0;
    try {
        result = part();
    } catch (const Failed& failed) {
        std::fprintf(stderr, "%s: %s\n", name, failed.what().c_str());
        result = 2;
    } catch (const _com_error& error) {
        std::fprintf(stderr, "%s: a call of the word processor failed (0x%08X)\n", name,
                     static_cast<unsigned>(error.Error()));
        result = 2;
    }
    word.app.Quit(CComVariant(static_cast<int>(Word::wdDoNotSaveChanges)));
    Pump();
    return result;
}

}  // namespace qeldemo
