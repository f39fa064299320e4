// The FFF text-comment record as the FFF reader hands it over: the record's bytes read
// into the image's comment list, which is then written back as a record.
#include "FuzzSupport.h"
#include "comments/TextCmtList.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    CTextCmtList list;
    (void)list.Add(u"Site", u"Hall 3", true);
    (void)list.Add(u"Note", u"warm joint \"north\" \\ 20\u00B0C", true);
    (void)list.Add(u"\u0417\u043E\u043D\u0430", u"\u4E2D\u6587", false);
    seeds.Add("three.cmt", qelsdk::BuildFffCmtRecord(list));
    CTextCmtList one;
    (void)one.Add(u"L", u"", true);
    seeds.Add("one.cmt", qelsdk::BuildFffCmtRecord(one));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    CTextCmtList list;
    (void)list.Add(u"Kept", u"from the file", true);
    if (qelsdk::ReadFffCmtRecord(list, data) != 0) return;
    std::u16string label;
    std::u16string value;
    for (LONG k = 0; k < list.GetCount(); ++k) (void)list.GetAt(k, label, value);
    (void)qelsdk::BuildFffCmtRecord(list);
}

}  // namespace qelfuzz
