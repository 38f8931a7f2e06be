#pragma once

#include "devhttpservice.h"

class DevServer;
struct DevOrganisation;

// The directory pages of the organisation HTTP service: "getorgdept" (departments) and
// "getorguser" (employees). The query names the asking account (EKID) and organisation (ORGID);
// that account must be logged in to that organisation on a live connection. TYPE 1 lists the
// directory, TYPE 2 and 3 the changes since DATETIME ("yyyy-MM-dd hh:mm:ss"; without it,
// everything); DEPTNO narrows to one department (its subdepartments, its employees); PAGE (from
// 1) and PAGELIMIT cut one page, without PAGE the whole list comes.
class DevDirectoryHttp
{
public:
    // "status" of the answers.
    enum Status { Served = 100, BadQuery = 101, NotLoggedIn = 102 };
    static constexpr int kDefaultPageLimit = 200;
    static constexpr int kMaxPageLimit = 1000;
    static const char *const kDateFormat;

    static void addTo(DevHttpService &service, DevServer &server);

    static DevHttpReply departments(DevServer &server, const DevHttpRequest &request);
    static DevHttpReply employees(DevServer &server, const DevHttpRequest &request);
};
