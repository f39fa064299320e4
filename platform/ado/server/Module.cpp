// QelAdo.so: the data-access objects as an in-process server for "ADODB.Connection",
// "ADODB.Recordset" and "ADODB.Command".
#include "Objects.h"
#include "com/server.h"

namespace {

constexpr com::ServerClass kClasses[] = {
    {&ADODB::CLSID_Connection, u"ADODB.Connection", nullptr, u"ADODB.Connection", u"Apartment", nullptr,
     &ado::CreateConnection},
    {&ADODB::CLSID_Recordset, u"ADODB.Recordset", nullptr, u"ADODB.Recordset", u"Apartment", nullptr,
     &ado::CreateRecordset},
    {&ADODB::CLSID_Command, u"ADODB.Command", nullptr, u"ADODB.Command", u"Apartment", nullptr, &ado::CreateCommand},
};

com::ServerModule g_module({kClasses, nullptr, {}, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
