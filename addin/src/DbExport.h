// Writing a report into the image database.
#pragma once

#include <string>

#include "win/types.h"
#include "word/word.h"

class CTavWordAddinObject;

// The image-database exporter.
class CDbExport {
public:
    CDbExport() = default;
    CDbExport(const CDbExport&) = delete;
    CDbExport& operator=(const CDbExport&) = delete;

    void SetResModule(HMODULE resModule) { m_resModule = resModule; }
    // 1 written to the database, 0 failed, -1 the user declined to save the document first.
    int Run(Word::_Application* app, const std::string& imageFolder, const std::string& databasePath);

private:
    HMODULE m_resModule = nullptr;
};
