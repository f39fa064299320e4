// The builders of the query's three statements: the stored queries of one type, the
// filters of one stored query, and the image query assembled from the filters.
#pragma once

#include <string>
#include <string_view>

#include "com/oleauto.h"

class CSqlBuilder {
public:
    virtual ~CSqlBuilder() = default;
    virtual void BuildSql(std::u16string& sql, const VARIANT& arg) = 0;
};

// The stored queries whose type is the argument's text.
class CQuerySql : public CSqlBuilder {
public:
    void BuildSql(std::u16string& sql, const VARIANT& arg) override;
};

// The filters of the stored query whose id is the argument (a long); all filters when it
// is anything else.
class CFilterSql : public CSqlBuilder {
public:
    void BuildSql(std::u16string& sql, const VARIANT& arg) override;
};

// The filter types of the stored filters (fltType).
enum : long {
    kFilterReport = 0,
    kFilterReportProperty = 1,
    kFilterImage = 2,
    kFilterTextComment = 3,
    kFilterSpot = 4,
    kFilterArea = 5,
    kFilterLine = 6,
    kFilterIsotherm = 7,
};

// One SELECT DISTINCT over the images, with one joined block per filter type and every
// filter's condition on the block's aliases, all joined with AND.
class CImageQuery : public CSqlBuilder {
public:
    // Adds a stored filter. False, leaving the query as it was, for a type above 7 or a
    // condition that could do more than narrow the images found: parentheses that close
    // below zero or stay open, an unterminated text, ";", "--", "/*", SELECT, UNION,
    // WITH, ATTACH, PRAGMA or VALUES outside a text, IN followed by anything but a list
    // in parentheses, or a UTF-16 surrogate outside a pair.
    bool AddQueryFilter(std::u16string_view condition, long type);
    void BuildImageQuery(std::u16string& sql) const;
    // The argument is not used.
    void BuildSql(std::u16string& sql, const VARIANT&) override { BuildImageQuery(sql); }

    const std::u16string& Where() const { return m_strWhere; }
    const std::u16string& From() const { return m_strFrom; }
    long JoinFlags() const { return m_lJoins; }

private:
    std::u16string m_strWhere;
    std::u16string m_strFrom;
    long m_lJoins = 0;
};

// The condition with its table names replaced as the filter type asks, in identifiers
// only; nothing when it is refused (the rules of AddQueryFilter).
bool RewriteCondition(std::u16string_view condition, long type, std::u16string* out);
