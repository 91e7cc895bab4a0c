// A card-reader plug-in for the tests: it appends one line per call to the file named by
// CRS_TEST_LOG. CRS_TEST_FAIL_INIT lists workstation numbers (",") whose Init fails,
// CRS_TEST_FAIL_STATUS=1 makes ChangeReaderStatus fail, CRS_TEST_FUNCTIONS replaces the
// capability text. Built without CRS_TEST_HAS_INIT it lacks Init.
#include "UCRSPlugin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define CRS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
void Record(const std::string &line)
{
    const char *path = std::getenv("CRS_TEST_LOG");
    if (!path || !*path)
        return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

[[maybe_unused]] bool Listed(const char *list, int n)
{
    if (!list)
        return false;
    const std::string s = std::string(",") + list + ",";
    return s.find("," + std::to_string(n) + ",") != std::string::npos;
}
} // namespace

#ifdef CRS_TEST_HAS_INIT
CRS_EXPORT int Init(int workstation)
{
    Record("Init " + std::to_string(workstation));
    return Listed(std::getenv("CRS_TEST_FAIL_INIT"), workstation) ? -1 : 0;
}
#endif

CRS_EXPORT int DeInit(void)
{
    Record("DeInit");
    return 0;
}

CRS_EXPORT int ChangeReaderStatus(int status)
{
    Record("ChangeReaderStatus " + std::to_string(status));
    const char *fail = std::getenv("CRS_TEST_FAIL_STATUS");
    return fail && std::strcmp(fail, "1") == 0 ? -1 : 0;
}

CRS_EXPORT const char *GetFunctions(void)
{
    Record("GetFunctions");
    const char *f = std::getenv("CRS_TEST_FUNCTIONS");
    return f ? f : "1010000000000000";
}

CRS_EXPORT int ReadPIN(void)
{
    Record("ReadPIN");
    return 0;
}
