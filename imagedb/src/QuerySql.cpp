#include "QuerySql.h"

#include <utility>
#include <vector>

#include "com/variant.h"

namespace {

std::u16string TextOf(const VARIANT& arg)
{
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &arg, 0, VT_BSTR)) || !text.bstrVal) return {};
    return std::u16string(text.bstrVal, SysStringLen(text.bstrVal));
}

struct Rename {
    std::u16string_view from;
    std::u16string_view to;
};

// The table names of each filter type and the names of the aliases they take, in the
// order they are replaced; the last is the image alias every other "tblIR" becomes.
struct FilterType {
    std::vector<Rename> renames;
    std::u16string_view imageAlias;
    long flag;
    std::u16string_view join;
};

const FilterType& TypeOf(long type)
{
    static const FilterType kTypes[] = {
        {{{u"tblReport", u"Rep"}},
         u"IRRep",
         1,
         u" INNER JOIN (tblIR AS IRRep INNER JOIN tblReport AS Rep ON "
         u"IRRep.irRptID = Rep.rptID) ON IR.irID = IRRep.irID"},
        {{{u"tblReportParLabel", u"RPL"}, {u"tblReportPar", u"RP"}, {u"tblReport", u"RPRep"}},
         u"IRRepProp",
         2,
         u" INNER JOIN (((tblIR AS IRRepProp INNER JOIN tblReport AS RPRep ON "
         u"IRRepProp.irRptID = RPRep.rptID) INNER JOIN "
         u"tblReportPar AS RP ON RPRep.rptID = RP.rparRptID) INNER JOIN "
         u"tblReportParLabel AS RPL ON RP.rparLabelID = RPL.lblID) "
         u"ON IR.irID = IRRepProp.irID"},
        {{}, u"IR", 0, u""},
        {{{u"tblIRParLabel", u"IRPL"}, {u"tblIRPar", u"IRP"}},
         u"IRTC",
         4,
         u" INNER JOIN ((tblIR AS IRTC INNER JOIN tblIRPar AS IRP ON "
         u"IRTC.irID = IRP.iparIRID) INNER JOIN "
         u"tblIRParLabel As IRPL ON "
         u"IRP.iparLabelID = IRPL.lblID) "
         u"ON IR.irID = IRTC.irID"},
        {{{u"tblSpot", u"SP"}},
         u"IRS",
         8,
         u" INNER JOIN (tblIR AS IRS INNER JOIN tblSpot AS SP ON "
         u"IRS.irID = SP.spotIRID) "
         u"ON IR.irID = IRS.irID"},
        {{{u"tblArea", u"AR"}},
         u"IRA",
         16,
         u" INNER JOIN (tblIR AS IRA INNER JOIN tblArea AS AR ON "
         u"IRA.irID = AR.areaIRID) "
         u"ON IR.irID = IRA.irID"},
        {{{u"tblLine", u"LN"}},
         u"IRL",
         32,
         u" INNER JOIN (tblIR AS IRL INNER JOIN tblLine AS LN ON "
         u"IRL.irID = LN.lineIRID) "
         u"ON IR.irID = IRL.irID"},
        {{{u"tblIso", u"ISO"}},
         u"IRIso",
         64,
         u" INNER JOIN (tblIR AS IRIso INNER JOIN tblIso AS ISO ON "
         u"IRIso.irID = ISO.isoIRID) "
         u"ON IR.irID = IRIso.irID"},
    };
    return kTypes[type];
}

// Report columns a report condition may name without their table.
constexpr std::u16string_view kReportColumns[] = {
    u"rptID",   u"rptTitle", u"rptDate",  u"rptTime",  u"rptFileName", u"rptSecCnt", u"rptLint1",
    u"rptLint2", u"rptDbl1", u"rptDbl2", u"rptDbl3", u"rptDbl4",     u"rptDbl5",
};

// Replaces every occurrence, case-sensitive; the number replaced.
int ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to)
{
    int count = 0;
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        ++count;
    }
    return count;
}

bool IsWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// A condition cut into the words it names and everything else: texts in quotes stay
// whole, so that nothing inside one is taken for a name or a keyword.
struct Piece {
    std::u16string text;
    bool word;
    // A name in brackets or backticks, its quotes included.
    bool quoted = false;
};

// Where the quoted run that starts at i ends (the index of its closing character), the
// way the database reads it; npos when it does not end. A doubled closing character
// stands for one inside the run, except in brackets, which end at their first "]".
size_t QuotedEnd(std::u16string_view s, size_t i, char16_t close, bool doubles)
{
    for (size_t j = i + 1; j < s.size(); ++j) {
        if (s[j] != close) continue;
        if (doubles && j + 1 < s.size() && s[j + 1] == close) {
            ++j;
            continue;
        }
        return j;
    }
    return std::u16string_view::npos;
}

// The blanks the database skips between two words.
bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Whether every surrogate of the text stands in a pair. The database takes any surrogate
// as the first of a pair and the unit after it as the second, whatever that is: a lone
// one swallows the quote or parenthesis after it, and the database reads the rest
// otherwise than the guard does.
bool SurrogatesPaired(std::u16string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] < 0xD800 || s[i] > 0xDFFF) continue;
        if (s[i] > 0xDBFF || i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
        ++i;
    }
    return true;
}

bool Split(std::u16string_view s, std::vector<Piece>* pieces)
{
    if (!SurrogatesPaired(s)) return false;
    // VALUES makes rows of its own as a SELECT does.
    static constexpr std::u16string_view kRefused[] = {u"SELECT", u"UNION", u"WITH", u"ATTACH", u"PRAGMA", u"VALUES"};
    int depth = 0;
    // After IN (or NOT IN) only a list in parentheses may follow: the database reads
    // "x IN tbl" as a subquery over the whole table, and "x IN f(...)" as one over a
    // table function, neither of which a condition on the joined rows may reach.
    bool listExpected = false;
    for (size_t i = 0; i < s.size();) {
        const char16_t c = s[i];
        if (listExpected && !IsBlank(c) && c != u'(') return false;
        if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
            // Texts in quotes, and names in brackets (as stored conditions write them) or
            // in backticks: a quote or parenthesis inside one is part of it, never the
            // start of a text or the end of the condition's group. A quoted name is
            // still a name, renamed as a bare one is.
            const bool name = c == u'[' || c == u'`';
            const size_t j = QuotedEnd(s, i, c == u'[' ? u']' : c, c != u'[');
            if (j == std::u16string_view::npos) return false;
            pieces->push_back({std::u16string(s.substr(i, j + 1 - i)), name, name});
            i = j + 1;
            continue;
        }
        if (IsWordChar(c)) {
            size_t j = i;
            while (j < s.size() && IsWordChar(s[j])) ++j;
            const std::u16string_view word = s.substr(i, j - i);
            for (std::u16string_view k : kRefused)
                if (EqualNoCase(word, k)) return false;
            // The pragmas also come as table functions named "pragma_...".
            if (word.size() > 7 && EqualNoCase(word.substr(0, 7), u"pragma_")) return false;
            listExpected = EqualNoCase(word, u"IN");
            pieces->push_back({std::u16string(word), true});
            i = j;
            continue;
        }
        // One statement, no comment hiding the rest, and no parenthesis that closes the
        // condition's own group early.
        if (c == u';' || c == u'\0') return false;
        // A stored condition binds no parameter, and the database reads "$name(...)" (or
        // with @, : or #) as one parameter up to its closing parenthesis, quotes and all:
        // what the guard would take for a text inside it is code there.
        if (c == u'$' || c == u'@' || c == u':' || c == u'#' || c == u'?') return false;
        if (c == u'-' && i + 1 < s.size() && s[i + 1] == u'-') return false;
        if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'*') return false;
        if (c == u'(') {
            ++depth;
            listExpected = false;
        }
        if (c == u')' && --depth < 0) return false;
        pieces->push_back({std::u16string(1, c), false});
        ++i;
    }
    return depth == 0 && !listExpected;
}

// Whether the piece before index i, blanks skipped, is the dot of a qualified name.
bool AfterDot(const std::vector<Piece>& pieces, size_t i)
{
    while (i > 0) {
        const Piece& p = pieces[--i];
        if (!p.word && p.text.size() == 1 && IsBlank(p.text[0])) continue;
        return !p.word && p.text == u".";
    }
    return false;
}

}  // namespace

void CQuerySql::BuildSql(std::u16string& sql, const VARIANT& arg)
{
    sql = u"SELECT qryID, qryType, qryDesc FROM tblQueryDesc WHERE qryType = ";
    sql += TextOf(arg);
    sql += u";";
}

void CFilterSql::BuildSql(std::u16string& sql, const VARIANT& arg)
{
    sql = u"SELECT tblQueryFilter.fltType, tblQueryFilter.fltLabel, ";
    sql += u"tblQueryFilter.fltOp, tblQueryFilter.fltValue, tblQueryFilter.fltSQL, ";
    sql += u"tblQueryFilter.fltID, tblQueryFilter.fltQryID ";
    sql += u"FROM (tblQueryFilter INNER JOIN tblQueryDesc ON tblQueryFilter.fltQryID = tblQueryDesc.qryID) ";
    if (arg.vt == VT_I4) {
        sql += u"WHERE tblQueryFilter.fltQryID = ";
        sql += TextOf(arg);
    }
    sql += u";";
}

bool RewriteCondition(std::u16string_view condition, long type, std::u16string* out)
{
    out->clear();
    if (type < kFilterReport || type > kFilterIsotherm) return false;
    std::vector<Piece> pieces;
    if (!Split(condition, &pieces)) return false;
    const FilterType& t = TypeOf(type);
    // Table names are replaced inside the names a condition uses, never inside its texts.
    int replaced = 0;
    for (const Rename& r : t.renames)
        for (Piece& p : pieces)
            if (p.word) replaced += ReplaceAll(p.text, r.from, r.to);
    if (type == kFilterReport && replaced == 0) {
        // A report condition may name its columns bare; they get the report's alias. A
        // column in brackets or backticks gets it outside its quotes ("[Rep.rptTitle]"
        // would name no column), and only when the quotes hold just that column and no
        // table stands before it.
        for (size_t i = 0; i < pieces.size(); ++i) {
            Piece& p = pieces[i];
            if (!p.quoted) continue;
            const std::u16string_view inner = std::u16string_view(p.text).substr(1, p.text.size() - 2);
            for (std::u16string_view column : kReportColumns)
                if (inner == column && !AfterDot(pieces, i)) {
                    p.text.insert(0, u"Rep.");
                    break;
                }
        }
        for (std::u16string_view column : kReportColumns) {
            const std::u16string prefixed = u"Rep." + std::u16string(column);
            for (Piece& p : pieces)
                if (p.word && !p.quoted) ReplaceAll(p.text, column, prefixed);
        }
    }
    for (Piece& p : pieces)
        if (p.word) ReplaceAll(p.text, u"tblIR", t.imageAlias);
    for (const Piece& p : pieces) *out += p.text;
    return true;
}

bool CImageQuery::AddQueryFilter(std::u16string_view condition, long type)
{
    std::u16string rewritten;
    if (!RewriteCondition(condition, type, &rewritten)) return false;
    if (!m_strWhere.empty()) m_strWhere += u" AND ";
    m_strWhere += u"(";
    m_strWhere += rewritten;
    m_strWhere += u")";
    if (m_lJoins != 127) {
        if (m_strFrom.empty()) m_strFrom = u"(tblIR AS IR)";
        std::u16string from = u"(" + m_strFrom;
        const FilterType& t = TypeOf(type);
        if (t.flag != 0 && !(m_lJoins & t.flag)) {
            from += t.join;
            m_lJoins |= t.flag;
        }
        from += u")";
        m_strFrom = std::move(from);
    }
    return true;
}

void CImageQuery::BuildImageQuery(std::u16string& sql) const
{
    sql = u"SELECT DISTINCT IR.irID, IR.irRptID, IR.irPath, IR.irDate, IR.irTime, ";
    sql += u"IR.irTitle, IR.irMax, IR.irMin, IR.irCameraType, IR.irCameraSerial, ";
    sql += u"IR.irCameraLens, IR.irCameraFilter, ";
    sql += u"IR.irZoom, IR.irBarCode1, IR.irBarCode2, IR.irBarCode3, IR.irBarCode4, IR.irBarCode5, ";
    sql += u"IR.irEmis, IR.irDistance, IR.irAmb, IR.irAtm, IR.irTrans, IR.irRelHum, IR.irRef, ";
    sql += u"IR.irSecCnt, IR.irDesc, IR.irLint1, IR.irLint2, ";
    sql += u"IR.irDbl1, IR.irDbl2, IR.irDbl3, IR.irDbl4, IR.irDbl5 ";
    sql += u" FROM ";
    sql += m_strFrom;
    sql += u" WHERE ";
    sql += m_strWhere;
    sql += u";";
}
