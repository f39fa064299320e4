// The palettes the image-settings pages preview before they hand a palette file to the SDK:
// the colours, the per-user palette folder, and the path helpers the pages use. The colours
// come from the same default palette and the same palette-file reader as the SDK's, so a
// preview shows what the image will show.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "palette/PaletteColors.h"
#include "palette/PaletteFile.h"
#include "settings/SettingsKey.h"

// The palette folder (the per-user setting of its kind) and the current palette file name.
class CPalettePath : public CSettingsKeyA {
public:
    // Empty texts; nothing is loaded or written back.
    CPalettePath() = default;
    // Loads the folder (the setting, else the default folder below the user's Personal
    // folder) and writes it back when the object goes.
    explicit CPalettePath(QelSettingsKind kind) : CSettingsKeyA(kind) {}

    std::string GetFolder() const { return GetValue(); }
    const std::string& GetFileName() const { return fileName_; }
    void SetFileName(std::string name) { fileName_ = std::move(name); }

private:
    std::string fileName_;
};

// A palette's colours (3 bytes each, blue, green, red) with its flags. Made with the
// 224-colour default palette.
class CPaletteColors : public CPalettePath {
public:
    CPaletteColors() { SetDefault(); }
    explicit CPaletteColors(QelSettingsKind kind) : CPalettePath(kind) { SetDefault(); }

    // The default palette: 224 colours, kind 2, kind flag set, not inverted.
    void SetDefault();
    // A copy of n colours (3n bytes); false (nothing changed) for null colours or n < 1.
    bool SetColors(const BYTE* colors, LONG n);
    // Copies count × 3 bytes; false (nothing copied) without colours, without a buffer or
    // when the buffer is smaller than that.
    bool CopyTo(BYTE* buffer, std::size_t size) const;
    // The first and the last colour; false without colours.
    bool FirstColor(BYTE bgr[3]) const;
    bool LastColor(BYTE bgr[3]) const;
    // Reverses the colour order and toggles the inverted flag; false without colours.
    bool Invert();

    // Reads a palette file (a path in the ANSI code page) and, when it gives colours,
    // takes them, with the special colours into `special` (when not null), and makes the
    // file's folder the palette folder and its file name the palette's name. False (the
    // palette and the special colours as they were) when the file gives no colours.
    bool LoadFile(const std::string& path, CSpecialColors* special);

    LONG GetCount() const { return static_cast<LONG>(colors_.size() / 3); }
    std::span<const BYTE> GetColors() const { return colors_; }
    bool IsInverted() const { return inverted_; }
    void SetInverted(bool inverted) { inverted_ = inverted; }
    bool KindFlag() const { return kindFlag_; }
    BYTE Kind() const { return kind_; }

private:
    std::vector<BYTE> colors_;
    bool inverted_ = false;
    bool kindFlag_ = false;
    BYTE kind_ = 0;
};

// The part of a path after its last separator ('\' or '/'); the whole path without one.
std::string GetPathFileName(const std::string& path);
// The part of a name before its last "."; the whole name without one.
std::string GetPathTitle(const std::string& name);
