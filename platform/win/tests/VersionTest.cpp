// The system answers as Windows XP, so the programs never take their NT 4.0 branches.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "testing/support.h"
#include "win/file.h"
#include "win/text.h"
#include "win/version.h"

namespace {

TEST(VersionTest, AnswersWindowsXP)
{
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    // dwOSVersionInfoSize must be set before the call, because the size selects which structure is
    // filled.
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(5u, info.dwMajorVersion);
    EXPECT_EQ(1u, info.dwMinorVersion);
    EXPECT_EQ(2600u, info.dwBuildNumber);
    EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), info.dwPlatformId);
    EXPECT_EQ(u"Service Pack 3", std::u16string(info.szCSDVersion));

    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof(ex);
    // wReserved is preset to 0xEE so the test can show the call overwrites it with zero.
    ex.wReserved = 0xEE;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex)));
    EXPECT_EQ(5u, ex.dwMajorVersion);
    EXPECT_EQ(1u, ex.dwMinorVersion);
    EXPECT_EQ(3, ex.wServicePackMajor);
    EXPECT_EQ(VER_NT_WORKSTATION, ex.wProductType);
    EXPECT_EQ(0, ex.wReserved);
}

TEST(VersionTest, AWrongSizeIsRefusedAndNothingWritten)
{
    // The sizes 275 and 277 lie on either side of the wide structure's 276 bytes, and 148 is the
    // size of the eight-bit structure. Each one is refused.
    for (DWORD size : {0u, 275u, 277u, 148u}) {
        OSVERSIONINFOEXW ex{};
        ex.dwOSVersionInfoSize = size;
        SetLastError(0);
        EXPECT_FALSE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex))) << size;
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
        // dwMajorVersion staying 0 shows that a refused size writes no field.
        EXPECT_EQ(0u, ex.dwMajorVersion);
    }
    // A null pointer is refused as well.
    EXPECT_FALSE(GetVersionExW(nullptr));
}

TEST(VersionTest, TheEightBitFormAnswersTheSame)
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(5u, info.dwMajorVersion);
    EXPECT_EQ(1u, info.dwMinorVersion);
    EXPECT_STREQ("Service Pack 3", info.szCSDVersion);

    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
    EXPECT_EQ(3, ex.wServicePackMajor);

    OSVERSIONINFOA wrong{};
    // The wide structure's size is not accepted by the eight-bit call, and dwMajorVersion is
    // checked to stay 0.
    wrong.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    EXPECT_FALSE(GetVersionExA(&wrong));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(0u, wrong.dwMajorVersion);
}

// A record written out field by field: root "VS_VERSION_INFO" with the fixed part of file
// version 2.0.3.4 and product version 7.0.5.6, then StringFileInfo, 040904B0, FileVersion
// "2.0.3.4", then VarFileInfo, Translation 0409 04B0.
std::vector<BYTE> hand_record()
{
    // Each node starts with its total length, its value length and its type. wValueLength counts
    // bytes for binary values and characters for text.
    std::vector<BYTE> b;
    // w appends 16 bits little-endian: 268 becomes 0x0C, 0x01.
    auto w = [&](unsigned v) {
        b.push_back(static_cast<BYTE>(v & 0xFF));
        b.push_back(static_cast<BYTE>(v >> 8));
    };
    // d appends a 32-bit value as two words, low word first, so the whole value is little-endian.
    auto d = [&](unsigned v) {
        w(v & 0xFFFF);
        w(v >> 16);
    };
    // key writes the name as UTF-16 with a terminator, then pads to a 4-byte boundary. Every node
    // here starts aligned, so padding by b.size() matches padding within the node.
    auto key = [&](const char* text) {
        for (const char* c = text; *c; ++c) w(static_cast<unsigned char>(*c));
        w(0);
        while (b.size() % 4) b.push_back(0);
    };
    // Root: 6 + 32 ("VS_VERSION_INFO" and its terminator) = 38, padded to 40; 52 bytes of
    // fixed part to 92; StringFileInfo 108 bytes to 200; VarFileInfo 68 bytes to 268.
    w(268), w(52), w(0), key("VS_VERSION_INFO");
    // The thirteen dwords, 52 bytes in all, follow VS_FIXEDFILEINFO order: signature, structure
    // version, file version MS/LS, product version MS/LS, flags mask, flags, OS, type, subtype and
    // two date words.
    d(0xFEEF04BD), d(0x00010000), d(0x00020000), d(0x00030004), d(0x00070000), d(0x00050006);
    d(0x3F), d(0), d(0x00040004), d(2), d(0), d(0), d(0);
    // StringFileInfo: 6 + 30 = 36 (no padding), then the table of 72 bytes: 108.
    w(108), w(0), w(1), key("StringFileInfo");
    // 040904B0: 6 + 18 = 24, then FileVersion of 48: 72.
    w(72), w(0), w(1), key("040904B0");
    // FileVersion: 6 + 24 = 30, padded to 32; "2.0.3.4" and terminator, 16 bytes: 48.
    w(48), w(8), w(1), key("FileVersion");
    // The text is written without padding after it. Its 16 bytes end exactly at offset 200, where
    // VarFileInfo begins.
    for (const char* c = "2.0.3.4"; *c; ++c) w(static_cast<unsigned char>(*c));
    w(0);
    // VarFileInfo: 6 + 24 = 30, padded to 32; Translation of 36: 68.
    w(68), w(0), w(1), key("VarFileInfo");
    // Translation: 6 + 24 = 30, padded to 32; 4 bytes of value: 36.
    w(36), w(4), w(0), key("Translation");
    // The two words are stored as bytes 09 04 B0 04, which is what the look-up test reads at
    // value[0] and value[2].
    w(0x0409), w(0x04B0);
    return b;
}

TEST(VerQueryValue, FindsTheFixedPartTextsAndTranslations)
{
    const std::vector<BYTE> record = hand_record();
    ASSERT_EQ(268u, record.size());
    LPVOID value = nullptr;
    UINT length = 0;

    // The single backslash selects the root's fixed part.
    ASSERT_TRUE(VerQueryValueW(record.data(), u"\\", &value, &length));
    EXPECT_EQ(sizeof(VS_FIXEDFILEINFO), length);
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(VS_FFI_SIGNATURE, fixed.dwSignature);
    EXPECT_EQ(0x00020000u, fixed.dwFileVersionMS);
    EXPECT_EQ(0x00030004u, fixed.dwFileVersionLS);
    EXPECT_EQ(0x00070000u, fixed.dwProductVersionMS);
    EXPECT_EQ(0x00050006u, fixed.dwProductVersionLS);
    // The fixed part starts right after the root's key, which is 38 bytes padded to 40.
    EXPECT_EQ(static_cast<const BYTE*>(value), record.data() + 40);

    // The key is matched without regard to case: "040904b0" and "fileversion" find nodes written
    // in upper case.
    ASSERT_TRUE(VerQueryValueW(record.data(), u"\\StringFileInfo\\040904b0\\fileversion", &value, &length));
    // For a text value the length counts characters: seven plus the terminator.
    EXPECT_EQ(8u, length);
    EXPECT_EQ(u"2.0.3.4", std::u16string(static_cast<const char16_t*>(value)));

    ASSERT_TRUE(VerQueryValueW(record.data(), u"\\VarFileInfo\\Translation", &value, &length));
    EXPECT_EQ(4u, length);
    EXPECT_EQ(0x09, static_cast<const BYTE*>(value)[0]);
    EXPECT_EQ(0xB0, static_cast<const BYTE*>(value)[2]);

    for (const char16_t* missing : {u"\\StringFileInfo\\040904B0\\ProductName", u"\\StringFileInfo\\040704B0",
                                    u"\\Nothing", u"\\StringFileInfo\\040904B0\\FileVersion\\deeper"}) {
        EXPECT_FALSE(VerQueryValueW(record.data(), missing, &value, &length)) << win::WideToUtf8(missing);
        // A failed look-up clears both outputs rather than leaving what an earlier call wrote.
        EXPECT_EQ(nullptr, value);
        EXPECT_EQ(0u, length);
    }
}

TEST(VerQueryValue, NeverReadsOutsideTheRecord)
{
    LPVOID value = nullptr;
    UINT length = 0;
    // A child claiming more than its parent holds.
    std::vector<BYTE> record = hand_record();
    // Offset 92 is the low byte of StringFileInfo's length. The value 255 exceeds the 176 bytes
    // left in the 268-byte root.
    record[92] = 0xFF;
    EXPECT_FALSE(VerQueryValueW(record.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
    // A text value longer than its node.
    record = hand_record();
    // The FileVersion node starts at 152, and its value length is at +2. 40 characters would need
    // 80 bytes, but the node has only 16 after its key.
    record[152 + 2] = 40;
    EXPECT_FALSE(VerQueryValueW(record.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
    // A text without its terminator is no text.
    record = hand_record();
    // The text starts at 184, and bytes 14 and 15 are its terminator, so the string loses its end.
    record[184 + 14] = 'x';
    EXPECT_FALSE(VerQueryValueW(record.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
    // A string entry that is not text: its length counts bytes, and a caller would read
    // twice as many as characters.
    record = hand_record();
    // The type word at +4 set to 0 marks the node as binary while it is looked up as a string
    // entry.
    record[152 + 4] = 0;
    EXPECT_FALSE(VerQueryValueW(record.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
    record = hand_record();
    // The 040904B0 table node is at offset 128.
    record[128 + 2] = 8;  // the string table itself with a value of 8 bytes
    record[128 + 4] = 0;
    EXPECT_FALSE(VerQueryValueW(record.data(), u"\\StringFileInfo\\040904B0", &value, &length));
    // A root cut short: the fixed part is no longer whole, and the children are gone.
    for (const unsigned cut : {6u, 40u, 91u, 150u}) {
        record = hand_record();
        record.resize(cut);
        // The root's length is rewritten to the cut size so the header does not claim bytes that
        // are gone. Below 92 the fixed part, which ends at 40+52 = 92, is incomplete.
        record[0] = static_cast<BYTE>(cut);
        record[1] = 0;
        EXPECT_FALSE(VerQueryValueW(record.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
        if (cut < 92) {
            EXPECT_FALSE(VerQueryValueW(record.data(), u"\\", &value, &length));
        }
    }
    // A null record is refused.
    EXPECT_FALSE(VerQueryValueW(nullptr, u"\\", &value, &length));
}

TEST(VersionRecord, IsFoundInTheModulesSection)
{
    const std::vector<BYTE> record = hand_record();
    // qeltest::ElfImage wraps the record in a module image, and VersionRecordOfImage must return
    // exactly those bytes.
    const std::vector<BYTE> image = qeltest::ElfImage(record);
    const auto found = win::VersionRecordOfImage(image.data(), image.size());
    ASSERT_TRUE(found);
    EXPECT_BYTES(record, *found);

    const std::vector<BYTE> otherName = qeltest::ElfImage(record, ".qel_versio");
    // A section with a different name is not taken as the record.
    EXPECT_FALSE(win::VersionRecordOfImage(otherName.data(), otherName.size()));
    // Every cut of the image is refused or read within it.
    for (size_t cut = 0; cut < image.size(); ++cut) {
        const std::vector<BYTE> part(image.begin(), image.begin() + static_cast<long>(cut));
        // Every strict prefix of the image is refused, so no length or offset read from the image
        // is trusted past its end.
        EXPECT_FALSE(win::VersionRecordOfImage(part.data(), part.size())) << cut;
    }
    // A record longer than its section, a 32-bit image, a section table beyond the file.
    std::vector<BYTE> broken = image;
    broken[64 + 24] = 0xFF;  // the record's length: past the section's end
    EXPECT_FALSE(win::VersionRecordOfImage(broken.data(), broken.size()));
    broken = image;
    // Byte 4 is the ELF class, and 1 marks a 32-bit image.
    broken[4] = 1;
    EXPECT_FALSE(win::VersionRecordOfImage(broken.data(), broken.size()));
    broken = image;
    // Offset 0x2F is the high byte of the 64-bit section table offset. 0x40 there moves the table
    // far beyond the file.
    broken[0x2F] = 0x40;
    EXPECT_FALSE(win::VersionRecordOfImage(broken.data(), broken.size()));
}

TEST(VersionRecord, IsReadFromTheFileWithoutLoadingIt)
{
    qeltest::TempDir dir;
    const std::vector<BYTE> record = hand_record();
    const std::vector<BYTE> image = qeltest::ElfImage(record);
    std::ofstream(dir / "Server.so", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // A ".dll" name reads the ".so".
    const std::u16string path = dir.wide("Server.dll");

    DWORD handle = 7;
    // The ".so" is found through the ".dll" name. The size reported is the record's own 268 bytes,
    // and the handle is set to 0.
    ASSERT_EQ(268u, GetFileVersionInfoSizeW(path.c_str(), &handle));
    EXPECT_EQ(0u, handle);
    std::vector<BYTE> block(512, 0xCC);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    // Only the first 268 bytes are compared. The rest of the 512-byte block keeps its 0xCC filler.
    EXPECT_BYTES(record, std::span<const BYTE>(block.data(), record.size()));

    // A block too small for the record holds its beginning, and look-ups stay inside it.
    std::vector<BYTE> small(100);
    // 100 bytes hold the fixed part, which ends at 92, but not StringFileInfo, which runs to 200.
    // So the root look-up succeeds and the text look-up fails.
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(small.size()), small.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    EXPECT_TRUE(VerQueryValueW(small.data(), u"\\", &value, &length));
    EXPECT_FALSE(VerQueryValueW(small.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));

    // A missing file, a file that is not a module, and a module without a record each give a
    // different error.
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(dir.wide("Missing.dll").c_str(), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    std::ofstream(dir / "text.so") << "no module";
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(dir.wide("text.so").c_str(), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_FORMAT), GetLastError());
    EXPECT_FALSE(GetFileVersionInfoW(dir.wide("text.so").c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    // A program of the build carries no record.
    const std::u16string self = win::Utf8ToWide((qeltest::BinDir() / "win_tests").string());
    EXPECT_EQ(0u, GetFileVersionInfoSizeW(self.c_str(), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND), GetLastError());
}

TEST(VersionRecord, EveryModuleOfTheBuildCarriesOne)
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / "QelWinTestModule.dll").string());
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(VS_FFI_SIGNATURE, fixed.dwSignature);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed.dwFileType);
    const std::string version = win::FormatA("%u.%u.%u.%u", fixed.dwFileVersionMS >> 16, fixed.dwFileVersionMS & 0xFFFF,
                                             fixed.dwFileVersionLS >> 16, fixed.dwFileVersionLS & 0xFFFF);
    EXPECT_EQ(QEL_TEST_PRODUCT_VERSION, version);
    EXPECT_EQ(fixed.dwFileVersionMS, fixed.dwProductVersionMS);

    const struct {
        const char16_t* name;
        std::u16string text;
    } strings[] = {
        {u"FileVersion", win::Utf8ToWide(QEL_TEST_PRODUCT_VERSION)},
        {u"ProductVersion", win::Utf8ToWide(QEL_TEST_PRODUCT_VERSION)},
        {u"OriginalFilename", u"QelWinTestModule.dll"},
        {u"InternalName", u"QelWinTestModule"},
        {u"ProductName", u"Zeltrava Dovrant 7.0"},
    };
    for (const auto& row : strings) {
        const std::u16string query = std::u16string(u"\\StringFileInfo\\040904B0\\") + row.name;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), &value, &length)) << win::WideToUtf8(row.name);
        EXPECT_EQ(row.text, std::u16string(static_cast<const char16_t*>(value)));
        // A text's length counts its characters plus the terminator.
        EXPECT_EQ(row.text.size() + 1, length);
    }
}

TEST(GetVersionEx, AnswersTheSystemATestNames)
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    {
        // ScopedSystemVersion changes the answer only while it lives. After its scope
        // GetVersionExA reports NT 5.x again.
        win::ScopedSystemVersion nine(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
        ASSERT_TRUE(GetVersionExA(&info));
        EXPECT_EQ(DWORD(VER_PLATFORM_WIN32_WINDOWS), info.dwPlatformId);
        EXPECT_EQ(4u, info.dwMajorVersion);
        EXPECT_EQ(10u, info.dwMinorVersion);
    }
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(DWORD(VER_PLATFORM_WIN32_NT), info.dwPlatformId);
    EXPECT_EQ(5u, info.dwMajorVersion);
}

TEST(GetFileVersionInfoA, ReadsTheFixedPartButNoText)
{
    qeltest::TempDir dir;
    const std::vector<BYTE> image = qeltest::ElfImage(hand_record());
    std::ofstream(dir / "Server.so", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    const std::string path = (dir / "Server.so").string();
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_EQ(268u, size);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    // The eight-bit form of the look-up reads the fixed part and the translation table.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(0x00030004u, fixed.dwFileVersionLS);
    EXPECT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    // A text entry is refused through the eight-bit form.
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
    // A null file name is refused.
    EXPECT_FALSE(GetFileVersionInfoA(nullptr, 0, size, block.data()));
}

}  // namespace
