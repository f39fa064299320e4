// Dates as automation holds them (DATE: days since 30 December 1899, the fraction the
// time of day) turned into the user's regional text and into MS-DOS form.
#include <cmath>
#include <cstdint>
#include <string>

#include "com/oleauto.h"
#include "win/registry.h"

namespace {

// The parts of a date of the proleptic Gregorian calendar.
struct Civil {
    int64_t year;
    unsigned month, day, hour, minute, second, weekday;  // weekday 0 = Sunday
};

// The date that lies z days after 1 January 1970.
void civil_from_days(int64_t z, Civil* c)
{
    // Day 0 is a Thursday (4). Adding 7 before the last % keeps the result in 0..6 for a negative
    // z, whose remainder is negative: z = -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    c->weekday = static_cast<unsigned>(((z % 7) + 7 + 4) % 7);
    // The count is shifted to start on a 1 March and cut into 400-year eras of 146097 days.
    // Counting years from March puts the leap day at the end of each year, so month lengths follow
    // the fixed (153 * mp + 2) / 5 rule.
    z += 719468;
    // This is floor division, so a negative day count falls into the era before instead of
    // rounding toward zero.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    c->day = doy - (153 * mp + 2) / 5 + 1;
    c->month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year that began in the calendar year before, so
    // they add one.
    c->year = static_cast<int64_t>(yoe) + era * 400 + (c->month <= 2);
}

constexpr int64_t kDaysFrom1899To1970 = 25569;

// The parts of a DATE, to the nearest second; false outside the years 100 to 9999.
bool split(DATE date, Civil* c, bool* hasTime, bool* hasDate)
{
    // The test is written as a negation so that a NaN, which fails every comparison, is refused
    // too.
    if (!(date > -657435.0 && date < 2958466.0)) return false;
    double whole = std::trunc(date);
    // For a negative DATE the fraction still counts forward from midnight: -1.25 truncates to day
    // -1 (29 December 1899), and 0.25 of a day is 06:00:00.
    const double fraction = std::fabs(date - whole);
    int64_t seconds = std::llround(fraction * 86400.0);
    // Rounding can reach a full day: 0.9999999 gives 86400 seconds. The time then becomes midnight
    // and the day moves one further from zero.
    if (seconds >= 86400) {
        seconds = 0;
        whole += date >= 0 ? 1 : -1;
    }
    civil_from_days(static_cast<int64_t>(whole) - kDaysFrom1899To1970, c);
    c->hour = static_cast<unsigned>(seconds / 3600);
    c->minute = static_cast<unsigned>(seconds / 60 % 60);
    c->second = static_cast<unsigned>(seconds % 60);
    *hasTime = seconds != 0;
    *hasDate = whole != 0;
    return true;
}

// Reads one value of the current user's International settings. The fallback is kept when the key
// or value is missing, the value is not REG_SZ, or it does not fit the buffer.
std::u16string intl(const char16_t* name, const char16_t* fallback)
{
    HKEY key = nullptr;
    std::u16string text = fallback;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return text;
    char16_t buffer[128] = {};
    // The size is one character short of the buffer, so the last character stays zero and a value
    // longer than 127 characters fails, leaving the fallback.
    DWORD type = 0, size = sizeof(buffer) - sizeof(char16_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // size counts bytes, including any stored terminator, which the loop below trims.
        text.assign(buffer, size / sizeof(char16_t));
        while (!text.empty() && text.back() == u'\0') text.pop_back();
    }
    RegCloseKey(key);
    return text;
}

// Returns the decimal text of value, zero-padded to at least digits characters; longer numbers are
// never cut. number(7, 2) is 07, number(2024, 1) is 2024, and number(-5, 2) is -05 because the
// sign goes on after the padding.
std::u16string number(int64_t value, size_t digits)
{
    std::u16string s;
    const bool negative = value < 0;
    uint64_t v = negative ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v);
    while (s.size() < digits) s.insert(s.begin(), u'0');
    if (negative) s.insert(s.begin(), u'-');
    return s;
}

constexpr const char16_t* kMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                       u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr const char16_t* kDays[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

// A date or time picture of the regional settings ("M/d/yyyy", "h:mm:ss tt") filled in.
std::u16string picture(const std::u16string& pic, const Civil& c, const std::u16string& am, const std::u16string& pm)
{
    std::u16string out;
    // Each pass consumes either one quoted literal or one run of a repeated character. For
    // M/d/yyyy on 5 March 2024, the runs M, /, d, / and yyyy give 3/5/2024.
    for (size_t i = 0; i < pic.size();) {
        const char16_t ch = pic[i];
        if (ch == u'\'') {
            // An unclosed quote takes the rest of the picture as literal text.
            const size_t end = pic.find(u'\'', i + 1);
            out += pic.substr(i + 1, end == std::u16string::npos ? std::u16string::npos : end - i - 1);
            i = end == std::u16string::npos ? pic.size() : end + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < pic.size() && pic[i + run] == ch) ++run;
        // Maps hour 0 to 12 and hour 13 to 1 for the 12-hour fields.
        const unsigned hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
        switch (ch) {
        case u'd':
            // Four or more d give the weekday name and three give its first three letters. One or
            // two give the day number with that minimum width.
            if (run >= 4)
                out += kDays[c.weekday];
            else if (run == 3)
                out += std::u16string(kDays[c.weekday]).substr(0, 3);
            else
                out += number(c.day, run);
            break;
        case u'M':
            if (run >= 4)
                out += kMonths[c.month - 1];
            else if (run == 3)
                out += std::u16string(kMonths[c.month - 1]).substr(0, 3);
            else
                out += number(c.month, run);
            break;
        case u'y':
            // y gives the year's last two digits unpadded, yy pads them to two (2005 gives 05),
            // and three or more give the whole year with at least four digits.
            if (run >= 3)
                out += number(c.year, 4);
            else if (run == 2)
                out += number(c.year % 100, 2);
            else
                out += number(c.year % 100, 1);
            break;
        case u'h': out += number(hour12, run >= 2 ? 2 : 1); break;
        case u'H': out += number(c.hour, run >= 2 ? 2 : 1); break;
        case u'm': out += number(c.minute, run >= 2 ? 2 : 1); break;
        case u's': out += number(c.second, run >= 2 ? 2 : 1); break;
        case u't': {
            const std::u16string& mark = c.hour < 12 ? am : pm;
            // tt gives the whole AM or PM string from the settings; a single t gives only its
            // first character.
            out += run >= 2 ? mark : mark.substr(0, 1);
            break;
        }
        case u'g': break;  // no era in this calendar
        // Any other character, separators and spaces included, is copied as many times as it
        // repeats.
        default: out.append(run, ch); break;
        }
        i += run;
    }
    return out;
}

// Returns the sTimeFormat picture when one is set. Otherwise it builds one from iTime (1 means
// 24-hour), iTLZero (1 means a leading zero) and the sTime separator; with all fallbacks this
// gives h':'mm':'ss tt.
std::u16string time_picture()
{
    std::u16string pic = intl(u"sTimeFormat", u"");
    if (!pic.empty()) return pic;
    const bool h24 = intl(u"iTime", u"0") == u"1";
    const bool lead = intl(u"iTLZero", u"0") == u"1";
    const std::u16string sep = intl(u"sTime", u":");
    pic = h24 ? (lead ? u"HH" : u"H") : (lead ? u"hh" : u"h");
    // The separator is quoted so that a letter in it is not read as a field.
    pic += u"'" + sep + u"'mm'" + sep + u"'ss";
    if (!h24) pic += u" tt";
    return pic;
}

}  // namespace

// The LCID is ignored; the pictures always come from the current user's settings.
HRESULT VarBstrFromDate(DATE dateIn, LCID, ULONG dwFlags, BSTR* pbstrOut)
{
    if (!pbstrOut) return E_INVALIDARG;
    *pbstrOut = nullptr;
    Civil c{};
    bool hasTime = false, hasDate = false;
    if (!split(dateIn, &c, &hasTime, &hasDate)) return DISP_E_OVERFLOW;
    bool showDate = true, showTime = true;
    // VAR_DATEVALUEONLY wins when both flags are set.
    if (dwFlags & VAR_DATEVALUEONLY) {
        showTime = false;
    } else if (dwFlags & VAR_TIMEVALUEONLY) {
        showDate = false;
    } else {
        // Without flags, midnight drops the time and day 0 drops the date, but 0.0 still shows a
        // date. With the fallback pictures, 0.5 gives only 12:00:00 PM and 0.0 gives 12/30/1899.
        showTime = hasTime;
        showDate = hasDate || !hasTime;
    }
    const std::u16string am = intl(u"s1159", u"AM"), pm = intl(u"s2359", u"PM");
    std::u16string text;
    if (showDate) text = picture(intl(u"sShortDate", u"M/d/yyyy"), c, am, pm);
    if (showTime) {
        if (!text.empty()) text += u' ';
        text += picture(time_picture(), c, am, pm);
    }
    *pbstrOut = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *pbstrOut ? S_OK : E_OUTOFMEMORY;
}

// Packs year - 1980, month and day into bits 9-15, 5-8 and 0-4, and hour, minute and halved
// seconds into bits 11-15, 5-10 and 0-4, so odd seconds are lost. For example, 5 March 2024
// 13:45:31 gives (44 << 9) | (3 << 5) | 5 = 22629 and (13 << 11) | (45 << 5) | 15 = 28079.
INT VariantTimeToDosDateTime(DOUBLE vtime, USHORT* pwDosDate, USHORT* pwDosTime)
{
    if (!pwDosDate || !pwDosTime) return FALSE;
    Civil c{};
    bool hasTime = false, hasDate = false;
    if (!split(vtime, &c, &hasTime, &hasDate)) return FALSE;
    // The MS-DOS form counts years from 1980 in seven bits.
    if (c.year < 1980 || c.year > 2107) return FALSE;
    *pwDosDate = static_cast<USHORT>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
    *pwDosTime = static_cast<USHORT>((c.hour << 11) | (c.minute << 5) | (c.second / 2));
    return TRUE;
}
