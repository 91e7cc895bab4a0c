#pragma once

// Entry points of a card-reader plug-in library ("crs_*.so" in the program folder), looked up
// by these exact names. Plug-ins are built against this header; every entry point is optional
// except Init. Results of 0 mean success.

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*CRS_Init_t)(int workstation);
typedef int (*CRS_DeInit_t)(void);
typedef int (*CRS_ChangeReaderStatus_t)(int status);
// A zero-terminated text of at least 16 characters: character i is '1' when capability i is there.
typedef const char *(*CRS_GetFunctions_t)(void);

#ifdef __cplusplus
}
#endif

// The names of all entry points a plug-in may offer; this system calls Init, GetFunctions,
// ChangeReaderStatus and DeInit.
#define CRS_ENTRY_POINTS                                                                                               \
    "Init", "DeInit", "ChangeReaderStatus", "ReadMem", "WriteMem", "ChangePW", "CheckPIN", "ReadPIN", "ReadTarif",     \
        "ReadAssets", "WritePIN", "WriteTarif", "DebitAmount", "Auswurf", "Einzug", "Keep", "CheckStatus",             \
        "GetFunctions", "GetLastError"
